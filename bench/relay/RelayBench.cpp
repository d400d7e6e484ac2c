// Times a relay pass that finds nothing changed, on a store of 1,000 ready
// recordings (500 transcript segments each) and 200 conversations, against
// the fake contents API served from a thread of its own. Prints the pass's
// wall time and the CPU time it took on the main thread (what the user's
// views wait for), over several passes.
//
//   bench_relay [rounds]   (default 5)
#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelaySync.h"
#include "Core/CaptureTypes.h"
#include "Core/UserDefaults.h"
#include "Store/ChatLogEntry.h"
#include "Store/GitHubRelay.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "FakeContentsApi.h"
#include "FakeHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace ovik;

namespace {

constexpr int recordings = 1000;
constexpr int segmentsPerRecording = 500;
constexpr int conversations = 200;
constexpr int turnsPerConversation = 12;

// CPU time of the calling thread only. Time spent asleep in an event loop and work done on the
// server thread do not count, so both readings of a pair have to come from the main thread.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Starts one sync and blocks the caller until it has ended, while the main thread's event loop
// keeps running for the network replies.
void runPass(RelaySync& relay)
{
    QEventLoop loop;
    // The pointers are parameters rather than captures because a coroutine copies its parameters
    // into its own frame, while captures stay in the closure object.
    auto task = [](RelaySync* relay, QEventLoop* loop) -> QCoro::Task<> {
        co_await relay->syncNow();
        loop->quit();
    };
    task(&relay, &loop);
    // A sync that ends without suspending has already called quit(), which does nothing before
    // exec(). Entering the loop then would block forever, hence the test.
    if (relay.isSyncing())
        loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number. Raising that to 1 keeps the result vectors
    // non-empty for the median and back() below.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    // Set before the store and relay are created, so that XDG lookups of config and data lead into
    // the temporary folder and not the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));

    // The fake repository answers from its own thread.
    QThread serverThread;
    serverThread.start();
    test::FakeHttpServer* server = nullptr;
    test::FakeContentsApi* api = nullptr;
    // A functor passed to invokeMethod runs in the thread of its context object. The anchor exists
    // to be that object for the server thread.
    QObject anchor;
    anchor.moveToThread(&serverThread);
    // The blocking call returns only after the lambda has run, so the references it captures stay
    // valid and both pointers are set when the next lines use them.
    QMetaObject::invokeMethod(&anchor, [&] {
        server = new test::FakeHttpServer;
        server->listen();
        api = new test::FakeContentsApi(*server);
    }, Qt::BlockingQueuedConnection);
    const QString base = server->baseUrl();
    const QString token = api->token();
    const QString repo = api->repo();

    std::unique_ptr<ModelContainer> container = ModelContainer::open(dir.path() + "/store.sqlite");
    ModelContext& context = *container->mainContext();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::printf("filling the store: %d recordings x %d segments, %d conversations\n", recordings,
                segmentsPerRecording, conversations);
    for (int r = 0; r < recordings; ++r) {
        auto* session = new RecordingSession(QStringLiteral("Meeting %1").arg(r), SessionSource::macMeeting,
                                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                             now.addDays(-r));
        context.insert(session);
        session->setState(SessionState::ready);
        session->setDuration(3000);
        // Segments last 5 s and start 6 s apart. The last one, s = 499, runs from 2994 to 2999 and
        // so fits the duration of 3000.
        for (int s = 0; s < segmentsPerRecording; ++s)
            session->appendToSegments(new StoredSegment(
                QStringLiteral("Segment %1 of the meeting, with an ordinary sentence of speech in it.").arg(s), s * 6,
                s * 6 + 5, s % 2 ? CaptureChannel::microphone : CaptureChannel::systemAudio,
                QStringLiteral("Speaker %1").arg(s % 4), true));
        auto* note = new SessionNote(QStringLiteral("- notes"));
        note->setSummaryMarkdown(QStringLiteral("Summary of meeting %1.").arg(r));
        session->setNote(note);
        session->setUpdatedAt(now.addDays(-r).addSecs(3600));
    }
    // 2,400 entries. Conversations lie an hour apart and the 12 turns of one span 110 s, so no two
    // conversations overlap in time.
    for (int c = 0; c < conversations; ++c)
        for (int t = 0; t < turnsPerConversation; ++t)
            context.insert(new ChatLogEntry(t % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                            QStringLiteral("Turn %1").arg(t), QStringLiteral("conv-%1").arg(c),
                                            std::nullopt, std::nullopt, now.addSecs(-c * 3600 - t * 10)));
    context.save();

    RelaySync relay(nullptr);
    DevicePresence presence(nullptr);
    presence.setRelaySync(&relay);
    relay.setPresence(&presence);
    relay.setSettings(UserDefaults(dir.path() + "/relay.conf"));
    relay.setRelayFactory([=] { return std::optional<GitHubRelay>(GitHubRelay(token, repo, base)); });
    relay.start(&context);
    relay.stop();

    // Has to come before the measured rounds: it uploads the whole store, which leaves them
    // nothing to send.
    QElapsedTimer first;
    first.start();
    runPass(relay);
    std::printf("first pass (uploads everything): %.1f s, relay files: %lld\n", first.elapsed() / 1000.0,
                qlonglong(api->paths().size()));
    if (relay.lastError())
        std::printf("  error: %s\n", qPrintable(*relay.lastError()));

    // Baseline taken on the server's thread, so that commits of the first pass can be subtracted
    // later.
    int commitsBefore = 0;
    QMetaObject::invokeMethod(&anchor, [&] { commitsBefore = api->commitCount(); }, Qt::BlockingQueuedConnection);
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        runPass(relay);
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    // After sorting, size / 2 is the middle of an odd number of rounds (index 2 of 5) and the
    // upper of the two middle values of an even number.
    std::printf("pass with nothing changed (%d rounds): wall median %.1f ms; main-thread CPU median %.1f ms, max %.1f ms "
                "(target < 100 ms)\n",
                rounds, wall[wall.size() / 2], cpu[cpu.size() / 2], cpu.back());
    int commitsAfter = 0;
    QStringList messages;
    QMetaObject::invokeMethod(&anchor, [&] {
        commitsAfter = api->commitCount();
        // Skips as many messages as there were commits before the rounds. With 7 before and 9
        // after, the last two remain.
        messages = api->commitMessages().mid(commitsBefore);
    }, Qt::BlockingQueuedConnection);
    messages.removeDuplicates();
    std::printf("commits made by those passes: %d (%s)\n", commitsAfter - commitsBefore, qPrintable(messages.join(", ")));

    // Must run before quit(), since a blocking call needs the thread's event loop to answer. The
    // api goes first because it was built on the server.
    QMetaObject::invokeMethod(&anchor, [&] {
        delete api;
        delete server;
    }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    // Destroying a QThread that is still running aborts the program, so main waits for it to end.
    serverThread.wait();
    return 0;
}
