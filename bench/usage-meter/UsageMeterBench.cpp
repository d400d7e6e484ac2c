// The AI usage meter's speed target: `AIUsageSnapshot::load()` over a usage
// log of 100,000 lines and 50 Codex session files (all modified within the
// week) under 50 ms of wall time, with the work off the GUI thread.
// Usage: bench_usage_meter [lines] [files] [runs] — defaults 100000 50 5.
// Works in a temporary home of its own; prints the median and worst run.
#include "App/Notch/AIUsage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ovik;

namespace {

// Creates the parent folders first, since QFile does not, and replaces an existing file. A failed
// or short write is reported on stderr and the benchmark goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 50;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;

    QTemporaryDir dir;
    const QString home = dir.path();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // The usage log: lines as AIUsageLog writes them, spread over two weeks.
    QByteArray log;
    // About one line's length in bytes, so that appending seldom has to move the buffer. The cast
    // makes the product 64-bit, which matters from about 12.6 million lines on.
    log.reserve(qsizetype(lines) * 170);
    const char* providers[] = {"anthropic", "openai"};
    for (int i = 0; i < lines; ++i) {
        // Lines are 12 s apart with the newest first. At 100000 lines the last one is 1,199,988 s
        // old, about 13.9 days, so part of the log falls before the cutoff and has to be left out
        // of the totals. Another line count changes that span too.
        const QString at = now.addSecs(-qint64(i) * 12).toString(Qt::ISODate);
        log += QStringLiteral(R"({"audioSeconds":0,"inputTokens":%1,"model":"claude-sonnet-5","outputTokens":%2,)"
                              R"("provider":"%3","source":"chat","timestamp":"%4","totalTokens":%5})")
                   .arg(100 + i % 900).arg(20 + i % 50).arg(QLatin1String(providers[i % 2])).arg(at)
                   .arg(120 + i % 950)
                   .toUtf8();
        log += '\n';
    }
    writeFile(home + "/.local/share/OVIK/ai-usage.jsonl", log);

    // Codex sessions: event lines of a few kinds, a token count every tenth.
    for (int f = 0; f < files; ++f) {
        // Each file gets 400 lines: 40 token counts (0, 10, up to 390) among 360 messages that
        // carry no usage.
        QByteArray session;
        for (int i = 0; i < 400; ++i) {
            if (i % 10 == 0)
                session += R"({"timestamp":"2026-03-10T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1200,"cached_input_tokens":800,"output_tokens":90,"total_tokens":2090},"last_token_usage":{"input_tokens":100,"output_tokens":9}},"usage":{"input_tokens":100,"output_tokens":9,"cached_input_tokens":40}}})";
            else
                session += R"({"timestamp":"2026-03-10T10:00:00Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Reading the file and running the tests \u2014 all green so far."}]}})";
            session += '\n';
        }
        // Files are dealt out over seven day folders, while the file number keeps names unique:
        // file 8 becomes 2/rollout-8.jsonl.
        writeFile(home + QStringLiteral("/.codex/sessions/2026/03/%1/rollout-%2.jsonl").arg(f % 7 + 1).arg(f), session);
    }
    writeFile(home + "/.codex/auth.json", "{}");

    // Points every lookup at the temporary home and answers that no key is stored and no
    // environment variable is set, so the accounts of the machine running this do not affect the
    // result. The struct is handed over by address and stays alive until main returns, past the
    // last load.
    AIUsage::Sources sources;
    sources.home = home;
    sources.usageLog = home + "/.local/share/OVIK/ai-usage.jsonl";
    sources.storedKey = [](ApiKeyKind) { return std::optional<QString>(); };
    sources.environment = [](const char*) { return QByteArray(); };
    sources.now = [] { return QDateTime::currentDateTimeUtc(); };
    AIUsage::setSourcesForTesting(&sources);

    {
        // Times the two file readers directly on this thread, to show which one a slow load comes
        // from. As they run first, the timed loads below are not the first to read these files.
        QElapsedTimer t;
        t.start();
        const auto totals = AIUsage::readUsageLog(sources.usageLog, now.addSecs(-AIUsage::windowSeconds));
        const double logMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const qint64 codex = AIUsage::sumSessionTokens(home + "/.codex/sessions", now.addSecs(-AIUsage::windowSeconds));
        std::printf("  parts: usage log %.1f ms (%d providers), sessions %.1f ms (%lld tokens)\n", logMs,
                    int(totals.size()), double(t.nsecsElapsed()) / 1e6, static_cast<long long>(codex));
    }

    std::vector<double> times;
    qint64 longestStall = 0;
    // The coroutine reaches its captures through this lambda object, so the lambda must outlive
    // every suspension. As a named local of main it lasts until app.exec() has returned; a
    // temporary would not.
    auto run = [&]() -> QCoro::Task<> {
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer stallClock;
            stallClock.start();
            qint64 last = 0;
            QTimer ticker;
            ticker.setInterval(2);
            // Measures how long the GUI thread was kept from its event loop. Ticks are due every 2
            // ms, so if something blocks the thread for 30 ms the next tick sees a gap of about
            // that length. The maximum is kept over all runs and includes the normal interval.
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longestStall = std::max(longestStall, stallClock.elapsed() - last);
                last = stallClock.elapsed();
            });
            ticker.start();
            QElapsedTimer wall;
            // Started before load() is called, so the time covers both what the call does itself
            // and the wait for its result.
            wall.start();
            QCoro::Task<AIUsageSnapshot> loading = AIUsageSnapshot::load();
            const AIUsageSnapshot snapshot = co_await std::move(loading);
            times.push_back(double(wall.nsecsElapsed()) / 1e6);
            ticker.stop();
            // Printed once, and after the time has been stored, so the output is not measured.
            if (r == 0)
                for (const AIUsageItem& item : snapshot.items)
                    std::printf("  %s: %s, %s\n", qPrintable(item.name), qPrintable(item.connectionLabel),
                                qPrintable(item.weeklyLabel));
        }
        QCoreApplication::quit();
    };
    // Starts the runs from inside the event loop: the ticker needs it running, and a quit() issued
    // before exec() would have no effect.
    QTimer::singleShot(0, [&] { run(); });
    app.exec();

    std::sort(times.begin(), times.end());
    // With 5 runs this is the third fastest; with an even count it is the upper of the two middle
    // values.
    const double median = times[times.size() / 2];
    std::printf("usage meter: %d log lines (%.1f MB), %d session files: median %.1f ms, worst %.1f ms "
                "(target < 50 ms); longest GUI-thread stall %lld ms\n",
                lines, double(log.size()) / 1e6, files, median, times.back(), static_cast<long long>(longestStall));
    // The exit code rests on the median alone, and exactly 50 ms fails. The worst run and the
    // stall are only printed.
    return median < 50 ? 0 : 1;
}
