// Speed of on-device transcription, pinned to one core:
//   file pass: a 5-minute espeak-ng recording through the file transcriber;
//   live: the same audio fed in 0.1 s buffers to one and to two live
//   transcribers at once, as fast as they take it.
// Prints audio seconds per processing second ("x real time") and the share
// of one core the live path needs at real-time speed.
//   bench_transcribe [work folder]

#include "Core/AudioBuffer.h"
#include "Platform/SpeechAudio.h"
#include "Platform/SpeechService.h"
#include "Transcribe/AppleFileTranscriber.h"
#include "Transcribe/AppleLiveTranscriber.h"
#include "Transcribe/LegacyTranscribers.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>
#include <time.h>

#include <cstdio>

using namespace ovik;

namespace {

// Reads a clock as seconds in a double. Only differences between two readings are used.
// CLOCK_MONOTONIC gives elapsed time that setting the system time does not disturb;
// CLOCK_PROCESS_CPUTIME_ID gives processor time summed over all threads of this process, but not
// that of child processes.
double now(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Runs a tool to its end and is true only for a normal exit with code 0. A tool that is not
// installed, crashes or takes longer than 600000 ms (10 minutes) gives false. The arguments go to
// the program without a shell, so the long speech text stays one argument with its spaces intact.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Five minutes of speech with short pauses between sentences, 16 kHz mono.
QString makeSpeech(const QDir& dir)
{
    const QStringList sentences = {
        "thank you for coming to the meeting today",
        "please send me the report tomorrow morning",
        "i think we should start the project next monday",
        "can you call me back later this afternoon",
        "we need to finish the work before friday",
        "the budget for next year is not ready yet",
        "let us talk about the new customer on thursday",
        "who will write the notes for this meeting",
    };
    // 12 rounds of 8 sentences make 96 sentences; the full stop after each one gives the voice its
    // pause.
    QString text;
    for (int i = 0; i < 12; ++i)
        text += sentences.join(". ") + ". ";
    // The espeak-ng output goes to sox three times as input, which sox joins end to end before
    // trimming. If either tool fails the function returns an empty path, which main takes as the
    // sign to stop.
    const QString raw = dir.filePath("raw.wav");
    const QString out = dir.filePath("speech-5min.wav");
    if (!run("espeak-ng", {"-v", "en-us", "-w", raw, text}))
        return {};
    // Repeat until long enough, then cut at exactly 300 s.
    if (!run("sox", {raw, raw, raw, "-r", "16000", "-c", "1", "-b", "16", out, "trim", "0", "300"}))
        return {};
    return out;
}

// Decodes the file to 16 kHz samples and scales them to floats. Dividing by 32768 maps -32768 to
// exactly -1.0 and 16384 to 0.5, so the largest value, 32767, stays just below 1.0.
std::vector<float> loadFloats(const QString& path)
{
    std::vector<float> all;
    decodeAudioFileForSpeech(path, 16000, [&](std::span<const int16_t> s) {
        for (int16_t v : s)
            all.push_back(v / 32768.0f);
        return true;
    });
    return all;
}

// Cuts the samples into a queue that is filled and finished before it is returned, so a
// transcriber never waits for audio to arrive. Each call makes a new queue, which lets two
// channels consume the same samples independently. 300 s of audio gives 4,800,000 samples, or 3000
// buffers.
std::shared_ptr<CapturedBufferQueue> buffersOf(const std::vector<float>& samples, CaptureChannel channel)
{
    auto queue = std::make_shared<CapturedBufferQueue>();
    double elapsed = 0;
    for (size_t i = 0; i < samples.size(); i += 1600) {
        // The last buffer may be shorter: 4000 samples become 1600, 1600 and 800.
        const size_t n = std::min<size_t>(1600, samples.size() - i);
        // The time passed along is the start of the buffer, in seconds (0, 0.1, 0.2 and so on), so
        // it must be advanced only after the push.
        queue->push(CapturedBuffer{channel, PcmBuffer::fromFloats(16000, 1, std::span<const float>(samples.data() + i, n)), elapsed});
        elapsed += n / 16000.0;
    }
    queue->finish();
    return queue;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Pins the calling thread to the core it is on now. Threads and child processes started later
    // inherit the mask, so this has to come before any transcriber is made. A failure does not
    // stop the run; it is only shown in the first printed line.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    const bool pinned = sched_setaffinity(0, sizeof one, &one) == 0;

    // With a work folder given, both WAV files stay there for listening; otherwise they go away
    // with the temporary folder.
    QTemporaryDir tmp;
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path());
    const QString speech = makeSpeech(dir);
    if (speech.isEmpty()) {
        std::fprintf(stderr, "could not make speech (espeak-ng and sox are needed)\n");
        return 1;
    }
    const std::vector<float> samples = loadFloats(speech);
    // Taken from the decoded samples, not assumed to be 300, so the rates below match the audio
    // really there.
    const double audio = samples.size() / 16000.0;
    std::printf("audio: %.1f s of espeak-ng speech; pinned to one core: %s\n", audio, pinned ? "yes" : "no");

    const SpeechLocale english{"en-US"};
    // Load the model once so that loading is not counted below.
    AppleFileTranscriber(english).transcribeBlocking(speech, CaptureChannel::microphone, {});

    {
        // Both clocks are read right around the blocking call. The printed rate uses wall time:
        // 300 s of audio in 20 s of wall time is 15.0x real time.
        const double w0 = now(CLOCK_MONOTONIC), c0 = now(CLOCK_PROCESS_CPUTIME_ID);
        const Transcript t = AppleFileTranscriber(english).transcribeBlocking(speech, CaptureChannel::microphone, {});
        const double wall = now(CLOCK_MONOTONIC) - w0, cpu = now(CLOCK_PROCESS_CPUTIME_ID) - c0;
        std::printf("file pass (on-device file transcriber): %.1f s wall, %.1f s cpu -> %.1fx real time, %lld segments\n",
                    wall, cpu, audio / wall, static_cast<long long>(t.segments.size()));
    }
    {
        // Same recording and same measure as the block above, so the two rates can be compared
        // directly.
        const double w0 = now(CLOCK_MONOTONIC), c0 = now(CLOCK_PROCESS_CPUTIME_ID);
        const Transcript t = LegacyFileTranscriber(english).transcribeBlocking(speech, CaptureChannel::microphone, {});
        const double wall = now(CLOCK_MONOTONIC) - w0, cpu = now(CLOCK_PROCESS_CPUTIME_ID) - c0;
        std::printf("file pass (legacy file transcriber):    %.1f s wall, %.1f s cpu -> %.1fx real time, %lld segments\n",
                    wall, cpu, audio / wall, static_cast<long long>(t.segments.size()));
    }
    for (int channels : {1, 2}) {
        AppleLiveTranscriber live;
        std::vector<std::shared_ptr<LiveSegmentStream>> streams;
        // The clocks start before the queues are built, so cutting the samples into buffers is
        // part of the measured cost.
        const double w0 = now(CLOCK_MONOTONIC), c0 = now(CLOCK_PROCESS_CPUTIME_ID);
        for (int c = 0; c < channels; ++c)
            streams.push_back(live.transcribe(buffersOf(samples, c == 0 ? CaptureChannel::microphone : CaptureChannel::systemAudio),
                                              c == 0 ? CaptureChannel::microphone : CaptureChannel::systemAudio, english));
        long long segments = 0;
        // Draining each stream until take() gives nothing is what waits for the work to end. The
        // clocks are read after the last stream has ended, so draining them one after the other
        // still covers both channels.
        for (auto& s : streams)
            while (s->take())
                ++segments;
        const double wall = now(CLOCK_MONOTONIC) - w0, cpu = now(CLOCK_PROCESS_CPUTIME_ID) - c0;
        // The share is processor time over the length of one channel, because two channels would
        // run side by side in real use: 30 s of cpu for 300 s of audio each is 10%, whether that
        // cpu served one channel or two.
        std::printf("live, %d channel%s in 0.1 s buffers: %.1f s wall, %.1f s cpu for %.0f s of audio each -> "
                    "%.0f%% of one core at real-time speed, %lld segments\n",
                    channels, channels == 1 ? "" : "s", wall, cpu, audio, 100.0 * cpu / audio, segments);
    }
    return 0;
}
