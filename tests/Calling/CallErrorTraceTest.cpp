/*
 * Pins the text that call errors and trace lines produce, which other code and tests compare word
 * for word. The trace tests change process-wide state, the on/off switch in one and standard
 * output in the other, and each puts it back before it checks the result.
 */
#include "Calling/CallError.h"
#include "Calling/CallTrace.h"

#include "CallTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace ovik;

TEST(CallError, TextualFormIsTheCaseNameWithItsQuotedText)
{
    EXPECT_EQ(CallError::transportFailed("bad relay port").textualForm(), "transportFailed(\"bad relay port\")");
    EXPECT_EQ(CallError::codecUnavailable("no encoder").textualForm(), "codecUnavailable(\"no encoder\")");
    EXPECT_EQ(CallError::audioFormatUnavailable().textualForm(), "audioFormatUnavailable");
    EXPECT_EQ(CallError::notConnected().textualForm(), "notConnected");
    EXPECT_EQ(describeCallError(CallError::signalingFailed("x")), "signalingFailed(\"x\")");
    // An exception that is not a CallError is described by its what() text alone.
    EXPECT_EQ(describeCallError(std::runtime_error("plain")), "plain");
}

TEST(CallTrace, IsLazyWhenOff)
{
    test::TraceCollector trace;
    int evaluated = 0;
    CallTrace::isEnabled = false;
    // The message is passed as a callable, and the counter shows whether it ran: with tracing off,
    // not even the text is built.
    CallTrace::log([&] {
        ++evaluated;
        return QStringLiteral("never");
    });
    CallTrace::isEnabled = true;
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(trace.lines().isEmpty());
    CallTrace::log([&] {
        ++evaluated;
        return QStringLiteral("transport: ready");
    });
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(trace.lines(), QStringList{"[ovik.call] transport: ready"});
}

// Lines go to standard output one write each: lines from many threads never
// interleave.
TEST(CallTrace, WritesWholeLinesToStandardOutput)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Keeps the real standard output so that it can be restored before any result is printed.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    std::vector<std::thread> writers;
    // Nothing reads the pipe until the writers have finished, so all the output must fit in it.
    // 200 lines of about 230 bytes are some 46 KB, below the usual 64 KB on Linux; many more would
    // block the writers for good.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                CallTrace::log([&] { return QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(200, 'x'); });
        });
    }
    for (auto& w : writers)
        w.join();
    ::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fds[1]);
    QByteArray out;
    char buf[4096];
    ssize_t n;
    // The read reaches end of file only because both write ends, fds[1] and the redirected
    // standard output, are closed by now.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(fds[0]);
    const QList<QByteArray> lines = out.split('\n');
    int count = 0;
    for (const QByteArray& line : lines) {
        // The split leaves an empty piece after the last newline.
        if (line.isEmpty())
            continue;
        ++count;
        EXPECT_TRUE(line.startsWith("[ovik.call] thread ")) << line.left(40).constData();
        EXPECT_TRUE(line.endsWith(QByteArray(200, 'x')));
    }
    EXPECT_EQ(count, 200);
}
