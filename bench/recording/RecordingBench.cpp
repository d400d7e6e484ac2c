// Speed of the pass after a meeting, on two cores:
//   a 30-minute two-channel meeting (espeak-ng speech taking turns on the
//   microphone and the system audio, AAC files as the capture writes them,
//   made once and cached) is handed to the final pass as the stop hands it:
//   a stored recording in state processing with its live segments and rough
//   notes, the on-device engine, the summarizer and the Composio mail
//   service on fake servers on this machine, and a vault for the note.
// Measured: the time from the hand-over until the notes are stored and sent
// out, as a multiple of the meeting's length, and the longest gap between
// the ticks of a 5 ms timer on the main (GUI) thread while the pass runs.
// Each long gap is split, from the kernel's account of the GUI thread
// (/proc/thread-self/schedstat), into the time the thread ran (work of the
// pass on the GUI thread) and the time it was ready but waited for a core
// (the machine's load, or the pass's own threads taking the core).
//   bench_recording [cache folder]

#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/RosterNameMapper.h"
#include "Capture/AacFileEncoder.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SessionsDirectory.h"
#include "Core/UserDefaults.h"
#include "Platform/SpeechPocketSphinx.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"
#include "Transcribe/AppleFileTranscriber.h"
#include "Transcribe/AudioFiles.h"

#include "FakeHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace ovik;
using ovik::test::FakeHttpServer;
using ovik::test::HttpReply;

namespace {

constexpr double kMeetingSeconds = 30 * 60;
constexpr int kFileRate = 48000;  // a desktop sound server's usual rate
constexpr const char* kCacheVersion = "meeting-30min-v1";

// The calling thread's time on a core and time waiting for one, in ns, as
// the scheduler counts them.
struct ThreadTimes {
    qint64 ran = 0;
    qint64 waited = 0;
};

class SchedStat {
public:
    SchedStat() : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~SchedStat()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SchedStat(const SchedStat&) = delete;
    SchedStat& operator=(const SchedStat&) = delete;

    ThreadTimes read() const
    {
        char text[128];
        const ssize_t n = m_fd >= 0 ? ::pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (n <= 0)
            return {};
        text[n] = 0;
        long long ran = 0, waited = 0;
        if (std::sscanf(text, "%lld %lld", &ran, &waited) != 2)
            return {};
        return {ran, waited};
    }

private:
    int m_fd;
};

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(1800000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The resident memory of this process, in MB.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The machine's load averages over 1, 5 and 15 minutes, as uptime prints them.
QByteArray loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ", " + fields[1] + ", " + fields[2] : QByteArray("unknown");
}

double seconds(const QString& wav)
{
    QProcess p;
    p.start(QStringLiteral("soxi"), {QStringLiteral("-D"), wav});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

// One turn of speech: the speaker's sentences, and as long a silence for
// the other side.
struct Turn {
    QString speech;
    QString silence;
};

Turn makeTurn(const QDir& dir, const QString& name, const QString& text)
{
    const QString raw = dir.filePath(name + "-raw.wav");
    const QString speech = dir.filePath(name + ".wav");
    const QString silence = dir.filePath(name + "-quiet.wav");
    if (!run("espeak-ng", {"-v", "en-us", "-w", raw, text})
        || !run("sox", {raw, "-r", QString::number(kFileRate), "-c", "2", speech, "pad", "0", "0.6"}))
        return {};
    if (!run("sox", {"-n", "-r", QString::number(kFileRate), "-c", "2", silence, "trim", "0",
                     QString::number(seconds(speech))}))
        return {};
    return {speech, silence};
}

// Encodes a WAV file as the capture writes a channel: AAC in fragmented M4A.
bool encode(const QString& wav, const QString& m4a)
{
    try {
        AudioFileReader reader(wav);
        AacFileEncoder encoder(m4a, reader.sampleRate(), reader.channelCount(), 2 * 40000);
        const int channels = reader.channelCount();
        while (!reader.atEnd()) {
            const std::vector<float> interleaved = reader.read(4096);
            const int frames = int(interleaved.size()) / channels;
            if (frames == 0)
                break;
            std::vector<std::vector<float>> planes(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    planes[size_t(c)][size_t(f)] = interleaved[size_t(f * channels + c)];
            std::vector<const float*> pointers;
            for (const auto& plane : planes)
                pointers.push_back(plane.data());
            if (!encoder.write(pointers.data(), frames))
                return false;
        }
        return encoder.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encoding %s failed: %s\n", qPrintable(wav), e.what());
        return false;
    }
}

// The meeting's two channel files, made once: two minutes of turns repeated
// to 30 minutes.
bool makeMeeting(const QDir& cache)
{
    const QString mic = cache.filePath("microphone.m4a");
    const QString system = cache.filePath("systemAudio.m4a");
    if (QFile::exists(mic) && QFile::exists(system))
        return true;
    std::printf("making the 30-minute meeting once (espeak-ng, sox, AAC) in %s …\n", qPrintable(cache.path()));
    QTemporaryDir work;
    const QDir dir(work.path());
    const QStringList owner = {
        "thank you for coming to the meeting today. we need to finish the project before the end of the month.",
        "good morning everyone. i think the budget for next year is not ready yet.",
        "can you call me back later this afternoon. let us talk about the new customer on thursday.",
        "who will write the notes for this meeting. please send me the report tomorrow morning.",
    };
    const QStringList other = {
        "i think we should hire two more people. we will ship the new product next week.",
        "can you send the budget to the team by friday. the sales numbers are up this quarter.",
        "i will call the customer this afternoon. we need more time for the design work.",
        "the launch plan is ready. marketing will start in two weeks.",
    };
    QStringList micParts, systemParts;
    for (int i = 0; i < owner.size(); ++i) {
        const Turn o = makeTurn(dir, QStringLiteral("owner%1").arg(i), owner[i]);
        const Turn t = makeTurn(dir, QStringLiteral("other%1").arg(i), other[i]);
        if (o.speech.isEmpty() || t.speech.isEmpty())
            return false;
        micParts << o.speech << t.silence;
        systemParts << o.silence << t.speech;
    }
    const QString micCycle = dir.filePath("mic-cycle.wav");
    const QString systemCycle = dir.filePath("system-cycle.wav");
    if (!run("sox", micParts << micCycle) || !run("sox", systemParts << systemCycle))
        return false;
    const double cycle = seconds(micCycle);
    const int repeats = int(std::ceil(kMeetingSeconds / cycle));
    const QString micWav = dir.filePath("mic.wav");
    const QString systemWav = dir.filePath("system.wav");
    for (const auto& [in, out] : {std::pair{micCycle, micWav}, std::pair{systemCycle, systemWav}})
        if (!run("sox", {in, out, "repeat", QString::number(repeats - 1), "trim", "0", QString::number(kMeetingSeconds)}))
            return false;
    QDir().mkpath(cache.path());
    return encode(micWav, mic + ".part") && encode(systemWav, system + ".part") && QFile::rename(mic + ".part", mic)
        && QFile::rename(system + ".part", system);
}

QByteArray notesReply()
{
    QJsonArray actions;
    for (int i = 0; i < 6; ++i)
        actions.append(QJsonObject{{"text", QStringLiteral("Follow up %1").arg(i)}, {"assigneeName", "Ana"}});
    const QJsonObject input{{"title", "Weekly planning"},
                            {"tldr", "The launch moves forward; two hires approved."},
                            {"decisions", QJsonArray{"Hire two more people", "Ship next week"}},
                            {"actionItems", actions}};
    return QJsonDocument(QJsonObject{
                             {"id", "msg_bench"},
                             {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"},
                                                                {"name", "record_meeting_notes"}, {"input", input}}}},
                             {"usage", QJsonObject{{"input_tokens", 9000}, {"output_tokens", 800}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// A fresh home for the program's files, as the tests give each case.
void useHome(const QString& root)
{
    for (const auto& [name, sub] : {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "data"},
                                    std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                    std::pair{"XDG_RUNTIME_DIR", "run"}}) {
        const QString path = root + "/" + sub;
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const QString cacheRoot = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                       : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                             + "/ovik-bench/recording";
    const QDir cache(cacheRoot + "/" + kCacheVersion);

    // Two cores, as on CI.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t two;
    CPU_ZERO(&two);
    int picked = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && picked < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++picked;
        }
    const bool pinned = picked == 2 && sched_setaffinity(0, sizeof two, &two) == 0;

    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a file
    QCoreApplication app(argc, argv);
    if (!makeMeeting(cache)) {
        std::fprintf(stderr, "could not make the meeting (espeak-ng and sox are needed)\n");
        return 1;
    }

    QTemporaryDir home;
    useHome(home.path());
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    UserDefaults::standard().setString("transcribeLocale", QStringLiteral("en-US"));
    FakeHttpServer anthropic;
    if (!anthropic.listen())
        return 1;
    anthropic.on("POST", "/v1/messages", HttpReply::json(notesReply()));
    UserDefaults::standard().setString("anthropicHost", anthropic.baseUrl());
    QDir().mkpath(home.path() + "/home/.ovik");
    QFile keys(home.path() + "/home/.ovik/voice-keys.json");
    if (!keys.open(QIODevice::WriteOnly))
        return 1;
    keys.write(R"({"anthropic": "sk-ant-bench"})");
    keys.close();
    FakeHttpServer composio;
    if (!composio.listen())
        return 1;
    composio.on("POST", "/api/v3/tools/execute/GMAIL_SEND_EMAIL",
                HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
    UserDefaults::standard().setString("composioHost", composio.baseUrl());
    QFile connections(home.path() + "/home/.ovik/connections.json");
    if (!connections.open(QIODevice::WriteOnly))
        return 1;
    connections.write(R"({"userId":"bench","composioApiKey":"ck_bench","connectedAccounts":{"GMAIL":"ca_bench"}})");
    connections.close();
    UserDefaults::standard().setString("summaryEmailRecipient", QStringLiteral("lee@example.com"));
    const QString vault = home.path() + "/home/Vault";
    QDir().mkpath(vault);
    UserDefaults::standard().setString("obsidianVaultPath", vault);

    // The recording as the stop saves it.
    const QString folder = QStringLiteral("BENCH-0000-4000-8000-000000000030");
    QDir().mkpath(sessionsDirectory() + "/" + folder);
    QHash<CaptureChannel, QString> files;
    for (CaptureChannel channel : {CaptureChannel::microphone, CaptureChannel::systemAudio}) {
        const QString target = sessionsDirectory() + "/" + folder + "/" + audioFileName(channel);
        QFile::copy(cache.filePath(audioFileName(channel)), target);
        files.insert(channel, target);
    }
    QDir().mkpath(home.path() + "/data/OvikVoiceBeta");
    auto container = ModelContainer::open(home.path() + "/data/OvikVoiceBeta/ovik-beta.store");
    const QDateTime startedAt = QDateTime::currentDateTimeUtc().addSecs(-qint64(kMeetingSeconds));
    auto* session = new RecordingSession(FinalPassRunner::recordingTitle(startedAt), SessionSource::macMeeting, folder,
                                         QDateTime::currentDateTimeUtc());
    session->setDuration(kMeetingSeconds);
    session->setState(SessionState::processing);
    session->setQualityPassPending(true);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        session->appendToAudioAssets(new AudioAsset(it.key(), folder + "/" + audioFileName(it.key()), kMeetingSeconds));
    for (int i = 0; i < int(kMeetingSeconds / 5); ++i)
        session->appendToSegments(new StoredSegment("live words of the meeting", i * 5.0, i * 5.0 + 4,
                                                    i % 2 ? CaptureChannel::systemAudio : CaptureChannel::microphone,
                                                    std::nullopt, false));
    const QString rough = QStringLiteral("- launch timing\n- hiring");
    session->setNote(new SessionNote(rough));
    container->mainContext()->insert(session);
    container->mainContext()->save();

    const double idleMB = residentMB();
    // The recognizer's model is loaded while the meeting is recorded; so here.
    const QString warmUp = home.path() + "/warm-up.wav";
    run("sox", {"-n", "-r", "16000", "-c", "1", warmUp, "synth", "1", "sine", "440"});
    AppleFileTranscriber(SpeechLocale{"en-US"}).transcribeBlocking(warmUp, CaptureChannel::microphone, {});

    const std::optional<ProcessingPipeline> pipeline = FinalPassRunner::makePipeline();
    if (!pipeline || !pipeline->summarizer()) {
        std::fprintf(stderr, "no pipeline with a summarizer\n");
        return 1;
    }

    // The GUI thread's responsiveness: the largest gap between 5 ms ticks.
    QElapsedTimer sinceTick;
    QElapsedTimer wall;
    qint64 longestGap = 0;
    qint64 longestRun = 0;  // ns the GUI thread ran between two ticks
    struct Gap {
        qint64 length;  // ms
        qint64 endedAt;  // ms into the pass
        ThreadTimes during;  // ns
    };
    QList<Gap> gaps;  // above 20 ms
    const SchedStat schedStat;
    ThreadTimes lastTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const ThreadTimes now = schedStat.read();
        longestGap = std::max(longestGap, gap);
        longestRun = std::max(longestRun, now.ran - lastTick.ran);
        if (gap > 20)
            gaps.append({gap, wall.elapsed(), {now.ran - lastTick.ran, now.waited - lastTick.waited}});
        lastTick = now;
    });
    qint64 summaryAskedAt = -1;
    QObject::connect(&anthropic, &FakeHttpServer::requestReceived, [&] { summaryAskedAt = wall.elapsed(); });

    std::printf("meeting: %.0f s on two channels; pinned to two cores: %s; load average at the start: %s\n",
                kMeetingSeconds, pinned ? "yes" : "no", loadAverages().constData());
    const std::clock_t cpu0 = std::clock();
    wall.start();
    sinceTick.start();
    lastTick = schedStat.read();
    ticker.start(5);
    FinalPassRunner::runPass(session, {}, QStringLiteral("Jiwoo"), *pipeline, files, {QStringLiteral("en")}, rough,
                             startedAt);
    // Done when the notes are stored, e-mailed and in the vault.
    const auto vaultNotes = [&] { return QDir(vault + "/OVIK").entryList({"*.md"}, QDir::Files).size(); };
    const auto finished = [&] {
        return !session->qualityPassPending() && session->note() && session->note()->summaryMarkdown()
               && composio.requestCount() > 0 && vaultNotes() > 0;
    };
    // The event loop sleeps between events (a timed processEvents() would
    // return at once and spin a core the pass needs); the end is looked for
    // every 50 ms.
    QEventLoop waiting;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (finished() || session->processingError())
            waiting.quit();
    });
    poll.start(50);
    if (!finished())
        waiting.exec();
    poll.stop();
    if (session->processingError()) {
        std::fprintf(stderr, "the pass failed: %s\n", qPrintable(*session->processingError()));
        return 1;
    }
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    ticker.stop();

    std::printf("load average at the end: %s\n", loadAverages().constData());
    std::printf("stop to notes stored and sent: %.1f s for %.0f s of meeting -> %.3fx the meeting's length (target < 0.25)\n",
                elapsed, kMeetingSeconds, elapsed / kMeetingSeconds);
    std::printf("longest GUI-thread gap between 5 ms ticks during the pass: %lld ms (target <= 50)\n",
                static_cast<long long>(longestGap));
    std::printf("longest GUI-thread work between two ticks: %.1f ms\n", longestRun / 1e6);
    std::printf("transcription done (summary asked) at %.1f s; process CPU during the pass: %.1f s "
                "(%.3fx the meeting's length on two otherwise idle cores)\n",
                summaryAskedAt / 1000.0, cpu, cpu / 2 / kMeetingSeconds);
    std::printf("gaps above 20 ms: %lld\n", static_cast<long long>(gaps.size()));
    std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.length > b.length; });
    for (qsizetype i = 0; i < std::min<qsizetype>(8, gaps.size()); ++i)
        std::printf("  gap of %lld ms ending %.1f s into the pass: the GUI thread ran %.1f ms of it and waited "
                    "%.1f ms for a core\n",
                    static_cast<long long>(gaps[i].length), gaps[i].endedAt / 1000.0, gaps[i].during.ran / 1e6,
                    gaps[i].during.waited / 1e6);
    std::printf("final segments: %lld, summarizer requests: %d, e-mails: %d, vault notes: %lld\n",
                static_cast<long long>(session->segments().size()), anthropic.requestCount(), composio.requestCount(),
                static_cast<long long>(vaultNotes()));

    // Memory: the pass's decoders stay loaded for their idle lifetime, then
    // are freed; the wait sleeps in the event loop.
    const double afterPassMB = residentMB();
    QElapsedTimer idle;
    idle.start();
    QEventLoop freeing;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &freeing, [&] {
        if (PocketSphinxSpeechService::idleDecoderCount() == 0 || idle.elapsed() > 120000)
            freeing.quit();
    });
    look.start(250);
    freeing.exec();
    // The pool's threads and the allocator settle a moment after the last free.
    QTimer::singleShot(1000, &freeing, &QEventLoop::quit);
    freeing.exec();
    const double settledMB = residentMB();
    std::printf("resident memory: %.0f MB before the model was loaded, %.0f MB when the notes were sent, "
                "%.0f MB %.0f s later with the idle decoders freed (%d left) -> %+.0f MB (target <= +50)\n",
                idleMB, afterPassMB, settledMB, idle.elapsed() / 1000.0, PocketSphinxSpeechService::idleDecoderCount(),
                settledMB - idleMB);
    return 0;
}
