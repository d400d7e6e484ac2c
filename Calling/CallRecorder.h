#pragma once

#include <QHash>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace ovik {

class AacFileEncoder;

// Writes the two sides of a call into two mono AAC files (fragmented MP4,
// 48 kHz, 64 kbit/s) in one folder: "me.m4a" with this end's microphone and
// "them.m4a" with the peer's decoded audio. Appends return at once; the
// encoding and the disk writes happen on the recorder's own thread.
class CallRecorder {
public:
    enum class Track { me, them };
    static QString rawValue(Track track) { return track == Track::me ? QStringLiteral("me") : QStringLiteral("them"); }

    struct Result {
        QString directory;
        // Exactly the keys "me" and "them".
        QHash<QString, QString> trackURLs;
        // The longer track's frames / 48000.
        double duration = 0;
    };

    // Creates the folder (with missing parents) and both files. Throws
    // std::runtime_error with the reason when either cannot be made.
    explicit CallRecorder(const QString& directory, double sampleRate = 48000.0);
    ~CallRecorder(); // finishes
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    void append(std::span<const float> samples, Track track);
    void appendSilence(int frames, Track track);

    // Writes everything appended before it, closes both files and returns
    // the folder, the two files and the duration; later appends are dropped
    // and a second call returns the same figures.
    Result finish();

    const QString& directory() const { return m_directory; }

private:
    struct Job {
        Track track;
        std::vector<float> samples;
    };
    void run();
    void write(const Job& job);

    const QString m_directory;
    const double m_sampleRate;
    std::unique_ptr<AacFileEncoder> m_writers[2];
    int64_t m_frameCounts[2] = {0, 0};
    bool m_isFinished = false; // on the writer thread

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Job> m_queue;
    bool m_finishRequested = false;
    bool m_closed = false; // the writer thread has closed the files
    bool m_accepting = true;
    std::thread m_thread;
};

} // namespace ovik
