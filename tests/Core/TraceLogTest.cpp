/*
 * Covers two things that depend on the user's data folder. The trace log appends one entry for
 * each call, a time in seconds, a blank and the message, and has to keep entries whole when
 * several threads write. The sessions directory is worked out from the id of the current account
 * in the settings, with a common folder for the default account and for ids that cannot be used.
 */
#include "Core/AccountStore.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

using namespace ovik;
using namespace ovik::test;

namespace {

class TraceLogTest : public TempHomeTest {
protected:
    // The log is reset once the new home is in place, and again before that home goes, so that
    // nothing it remembers reaches from one test into the next.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        TraceLog::resetForTesting();
    }
    void TearDown() override
    {
        TraceLog::resetForTesting();
        TempHomeTest::TearDown();
    }
    // A log that cannot be opened reads as empty, so a trace that was never written fails the
    // check on its text instead of stopping here.
    QByteArray contents() const
    {
        QFile file(TraceLog::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(TraceLogTest, FirstTraceCreatesTheFolderAndOneLine)
{
    const QString expected = home().dataHome() + QStringLiteral("/OvikVoice/trace.log");
    EXPECT_EQ(TraceLog::filePath(), expected);
    // Asking for the path must not create the folder; the first trace does that.
    EXPECT_FALSE(QDir(home().dataHome() + QStringLiteral("/OvikVoice")).exists());
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    trace(QStringLiteral("hello 세상"));
    const QByteArray text = contents();
    ASSERT_TRUE(text.endsWith(" hello 세상\n")) << text.constData();
    // The number ends at the first blank. The message may hold blanks of its own, so the last one
    // would not do.
    const QByteArray number = text.left(text.indexOf(' '));
    bool ok = false;
    const double seconds = number.toDouble(&ok);
    EXPECT_TRUE(ok);
    // The time is written in plain digits, with neither an exponent nor a comma.
    EXPECT_FALSE(number.contains('e'));
    EXPECT_FALSE(number.contains(','));
    // A second of slack below and a minute above, so that rounding or a slow machine does not fail
    // the test.
    EXPECT_GE(seconds, before - 1);
    EXPECT_LE(seconds, before + 60);
}

TEST_F(TraceLogTest, LinesAreAppendedAndMessagesKeptAsTheyAre)
{
    trace(QStringLiteral("first"));
    trace(QString());
    // A line feed inside a message is not escaped, so these three traces make four lines, and the
    // fourth has no time in front of it.
    trace(QStringLiteral("multi\nline"));
    const QList<QByteArray> lines = contents().split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and the empty rest after the last line feed
    EXPECT_TRUE(lines[0].endsWith(" first"));
    EXPECT_TRUE(lines[1].endsWith(' ')); // number, blank, nothing
    EXPECT_EQ(lines[1].count(' '), 1);
    EXPECT_TRUE(lines[2].endsWith(" multi"));
    EXPECT_EQ(lines[3], QByteArray("line"));
}

TEST(TraceLogLine, NumberIsTheShortestDecimalThatReadsBack)
{
    EXPECT_EQ(TraceLog::line(1765797890.25, QStringLiteral("m")), QByteArray("1765797890.25 m\n"));
    EXPECT_EQ(TraceLog::line(1765797890.0, QString()), QByteArray("1765797890 \n"));
    // The digits written must lead back to exactly this double, which is why the comparison has no
    // tolerance.
    const double odd = 1765797890.123456;
    const QByteArray line = TraceLog::line(odd, QStringLiteral("x"));
    EXPECT_EQ(line.left(line.indexOf(' ')).toDouble(), odd);
}

TEST_F(TraceLogTest, ConcurrentTracesStayWholeLines)
{
    // Each message is longer than 200 bytes and ends in 200 times "x". If two threads mixed their
    // output, a line would end early or in something else.
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < 50; ++i)
                trace(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(200, QLatin1Char('x')));
        }));
        threads.back()->start();
    }
    // All threads have to be done before the file is read, and before the vector deletes the
    // thread objects.
    for (auto& thread : threads)
        thread->wait();
    const QList<QByteArray> lines = contents().split('\n');
    // 4 threads with 50 lines each, and the empty rest after the last line feed.
    ASSERT_EQ(lines.size(), 201);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(lines[i].endsWith(QByteArray(200, 'x'))) << lines[i].constData();
}

class SessionsDirectoryTest : public TempHomeTest {};

TEST_F(SessionsDirectoryTest, FollowsTheCurrentAccount)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Nothing is stored yet, and the result is the same folder as for "default" and for an empty
    // id.
    EXPECT_EQ(sessionsDirectory(), data + QStringLiteral("/OvikVoiceBeta/sessions"));
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("default"), QStringLiteral("/OvikVoiceBeta/sessions")},
        {QString(), QStringLiteral("/OvikVoiceBeta/sessions")},
        {QStringLiteral("3f9a01bc"), QStringLiteral("/OvikVoiceBeta/accounts/3f9a01bc/sessions")},
    };
    UserDefaults defaults = UserDefaults::standard();
    for (const auto& [id, path] : cases) {
        // The id is tried both ways, passed in directly and stored as the current account, and
        // both must lead to the same folder.
        EXPECT_EQ(sessionsDirectory(id), data + path);
        ASSERT_TRUE(defaults.setString(QString::fromLatin1(AccountStore::currentAccountKey), id));
        EXPECT_EQ(sessionsDirectory(), data + path) << id.toStdString();
    }
    // A stored id that cannot name a folder never becomes one.
    ASSERT_TRUE(defaults.setString(QString::fromLatin1(AccountStore::currentAccountKey), QStringLiteral("../../x")));
    EXPECT_EQ(sessionsDirectory(), data + QStringLiteral("/OvikVoiceBeta/sessions"));
    EXPECT_FALSE(QDir(data + QStringLiteral("/OvikVoiceBeta")).exists()); // nothing created
}
