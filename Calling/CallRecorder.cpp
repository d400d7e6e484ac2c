/*
 * Writes the two tracks of a call to separate mono m4a files on a worker thread. append() and
 * appendSilence() queue jobs, run() takes them in order and write() passes them to the track's
 * encoder. finish() refuses further audio and waits until the queue is written and both encoders
 * are closed; the worker itself ends in the destructor. m_mutex guards the queue and the flags,
 * while the encoders belong to the worker once it runs.
 */
#include "Calling/CallRecorder.h"

#include "Calling/CallTrace.h"
#include "Capture/AacFileEncoder.h"

#include <QDir>

#include <pthread.h>
#include <stdexcept>

namespace ovik {

namespace {
constexpr int64_t kBitRate = 64000;
int slot(CallRecorder::Track t)
{
    return t == CallRecorder::Track::me ? 0 : 1;
}
} // namespace

CallRecorder::CallRecorder(const QString& directory, double sampleRate)
    : m_directory(directory), m_sampleRate(sampleRate)
{
    if (!QDir().mkpath(directory))
        throw std::runtime_error("cannot create the call folder " + directory.toStdString());
    for (Track t : {Track::me, Track::them}) {
        const QString path = QDir(directory).filePath(rawValue(t) + QStringLiteral(".m4a"));
        try {
            m_writers[slot(t)] = std::make_unique<AacFileEncoder>(path, int(sampleRate), 1, kBitRate);
        } catch (const AacFileEncoder::OpenError& e) {
            throw std::runtime_error(std::string("cannot create ") + path.toStdString() + ": " + e.what());
        }
    }
    // Started last: the worker uses the writers, and a throw after this point would destroy a
    // joinable std::thread, which terminates the program.
    m_thread = std::thread([this] { run(); });
    CallTrace::log([&] { return QStringLiteral("recorder: writing to ") + QDir(directory).dirName(); });
}

CallRecorder::~CallRecorder()
{
    finish();
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CallRecorder::append(std::span<const float> samples, Track track)
{
    // Copied before locking, so the caller may reuse its buffer and the lock is held only for a
    // move.
    Job job{track, std::vector<float>(samples.begin(), samples.end())};
    {
        std::lock_guard lock(m_mutex);
        if (!m_accepting)
            return;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CallRecorder::appendSilence(int frames, Track track)
{
    // A negative count would become a huge size in the cast below.
    if (frames <= 0)
        return;
    Job job{track, std::vector<float>(std::size_t(frames), 0.0f)};
    {
        std::lock_guard lock(m_mutex);
        if (!m_accepting)
            return;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CallRecorder::run()
{
    pthread_setname_np(pthread_self(), "ovik.call.rec");
    std::unique_lock lock(m_mutex);
    while (true) {
        // The !m_isFinished part lets the worker sleep between finish() and destruction instead of
        // spinning.
        m_wake.wait(lock, [this] { return !m_queue.empty() || (m_finishRequested && !m_isFinished) || m_closed; });
        while (!m_queue.empty()) {
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            // Encoding runs unlocked so that append() does not have to wait for it.
            lock.unlock();
            write(job);
            lock.lock();
        }
        // The queue is empty here and m_accepting is false, so no job can slip in while the lock
        // is released to close the files.
        if (m_finishRequested && !m_isFinished) {
            lock.unlock();
            // Closing completes both files.
            for (auto& w : m_writers) {
                if (w)
                    w->finish();
                w.reset();
            }
            lock.lock();
            m_isFinished = true;
            m_drained.notify_all();
        }
        if (m_closed && m_queue.empty())
            return;
    }
}

void CallRecorder::write(const Job& job)
{
    if (m_isFinished)
        return;
    auto& writer = m_writers[slot(job.track)];
    if (!writer)
        return;
    const float* planes[1] = {job.samples.data()};
    // Only frames the encoder took count towards the duration; after a failed job, later ones are
    // still tried.
    if (writer->write(planes, int(job.samples.size())))
        m_frameCounts[slot(job.track)] += int64_t(job.samples.size());
    else
        CallTrace::log([&] {
            return QStringLiteral("recorder: write failed on ") + rawValue(job.track)
                + QStringLiteral(" — the encoder could not write the audio");
        });
}

// Must not be called on the worker thread, which would then wait for itself.
CallRecorder::Result CallRecorder::finish()
{
    bool first = false;
    {
        std::unique_lock lock(m_mutex);
        first = m_finishRequested == false;
        m_accepting = false;
        m_finishRequested = true;
        m_wake.notify_all();
        // Everything appended before is written, then both files are closed;
        // a second finish finds them closed and reports the same figures.
        m_drained.wait(lock, [this] { return m_isFinished || !m_thread.joinable(); });
    }
    Result r;
    r.directory = m_directory;
    r.trackURLs.insert(QStringLiteral("me"), QDir(m_directory).filePath(QStringLiteral("me.m4a")));
    r.trackURLs.insert(QStringLiteral("them"), QDir(m_directory).filePath(QStringLiteral("them.m4a")));
    // The worker changes no count once m_isFinished is set, so these are read without the lock.
    // The longer track sets the duration: 480000 and 432000 frames at 48000 Hz give 10.0 s.
    const int64_t longest = std::max(m_frameCounts[0], m_frameCounts[1]);
    r.duration = double(longest) / m_sampleRate;
    const double duration = r.duration;
    if (first)
        CallTrace::log([duration] { return QString::asprintf("recorder: finished, %.1fs", duration); });
    return r;
}

} // namespace ovik
