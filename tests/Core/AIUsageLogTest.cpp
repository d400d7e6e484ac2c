/*
 * Checks how token counts are read from a reply body, which calls write to the usage log and what
 * each JSON line holds. The tests call the static functions of AIUsageLog and read the file back
 * from a temporary home. The record() form that takes a reply body writes nothing if the usage is
 * missing or all zero, while the form that takes counts writes zeros too. The last test appends
 * from several threads at once.
 */
#include "Core/AIUsageLog.h"

#include "Core/CanonicalJson.h"
#include "TempHome.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace ovik;

namespace {

class AIUsageLogTest : public ovik::test::TempHomeTest {
protected:
    // Returns the lines without their line feeds, or an empty list if the file cannot be opened.
    // Splitting "a\nb\n" gives "a", "b" and an empty piece, so the last piece must be empty and is
    // dropped.
    static QList<QByteArray> lines()
    {
        QFile file(AIUsageLog::fileURL());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> result = file.readAll().split('\n');
        EXPECT_TRUE(result.last().isEmpty()) << "the file ends with a line feed";
        result.removeLast();
        return result;
    }
    // Gives an empty object when there is no line, so the caller's field checks fail normally
    // instead of reading past the list.
    static QJsonObject onlyRecord()
    {
        const auto all = lines();
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(all.first()).object();
    }
};

} // namespace

TEST_F(AIUsageLogTest, FileLivesInTheDataFolder)
{
    EXPECT_EQ(AIUsageLog::fileURL(), home().dataHome() + "/OVIK/ai-usage.jsonl");
}

TEST_F(AIUsageLogTest, ParseUsage)
{
    using Usage = AIUsageLog::Usage;
    struct Case {
        const char* body;
        std::optional<Usage> usage;
    };
    // Usage holds input, output and total. Cache counts are added to the input, as in 1 + 2 + 3 +
    // 4 = 10, and the total is input plus output, 10 + 5 = 15, unless total_tokens gives it, as in
    // 3, 4, 9. Strings and fractions count as 0. An empty usage object gives zeros, whereas a
    // missing one gives no value.
    const Case cases[] = {
        {"not json", std::nullopt},
        {"[1,2]", std::nullopt},
        {R"({"id":"x"})", std::nullopt},
        {R"({"usage":5})", std::nullopt},
        {R"({"usage":{}})", Usage{0, 0, 0}},
        {R"({"usage":{"input_tokens":10,"cache_read_input_tokens":90,"output_tokens":5}})", Usage{100, 5, 105}},
        {R"({"usage":{"input_tokens":1,"cache_creation_input_tokens":2,"cache_read_input_tokens":3,"cached_input_tokens":4,"output_tokens":5}})",
         Usage{10, 5, 15}},
        {R"({"usage":{"input_tokens":3,"output_tokens":4,"total_tokens":9}})", Usage{3, 4, 9}},
        {R"({"usage":{"total_tokens":7}})", Usage{0, 0, 7}},
        {R"({"usage":{"input_tokens":"12","output_tokens":2.5}})", Usage{0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIUsageLog::parseUsage(c.body), c.usage) << c.body;
}

TEST_F(AIUsageLogTest, RecordFromReplyBody)
{
    for (const char* nothing : {"oops", "[]", R"({"usage":{}})", R"({"usage":{"input_tokens":0,"output_tokens":0}})"})
        AIUsageLog::record("anthropic", "m", "chat", QByteArray(nothing));
    // Not even an empty file may be left behind by replies without usage.
    EXPECT_FALSE(QFile::exists(AIUsageLog::fileURL()));

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    AIUsageLog::record("anthropic", "claude-x", "summary",
                       QByteArray(R"({"usage":{"input_tokens":10,"cache_read_input_tokens":90,"output_tokens":5}})"));
    const QJsonObject record = onlyRecord();
    // Seven fields: the provider, model, source, timestamp and three counts checked below. The
    // size check catches an added one.
    EXPECT_EQ(record.size(), 7);
    EXPECT_EQ(record["provider"].toString(), "anthropic");
    EXPECT_EQ(record["model"].toString(), "claude-x");
    EXPECT_EQ(record["source"].toString(), "summary");
    EXPECT_EQ(record["inputTokens"].toInteger(), 100);
    EXPECT_EQ(record["outputTokens"].toInteger(), 5);
    EXPECT_EQ(record["totalTokens"].toInteger(), 105);
    const auto stamp = CanonicalJson::parseIso8601(record["timestamp"].toString());
    ASSERT_TRUE(stamp) << record["timestamp"].toString().toStdString();
    // Cutting the milliseconds from the bound lets a timestamp written in whole seconds pass.
    EXPECT_GE(*stamp, before.addMSecs(-before.time().msec()));
    EXPECT_LE(*stamp, QDateTime::currentDateTimeUtc());
}

TEST_F(AIUsageLogTest, TotalOnlyUsageWritesSumOfCounts)
{
    // parseUsage gives 0, 0, 7 here, which is not all zero, so a record is written. Its total is
    // the sum of the two counts, 0, and not the 7 of the reply.
    AIUsageLog::record("openai", "gpt", "chat", QByteArray(R"({"usage":{"total_tokens":7}})"));
    const QJsonObject record = onlyRecord();
    EXPECT_EQ(record["inputTokens"].toInteger(), 0);
    EXPECT_EQ(record["totalTokens"].toInteger(), 0);
}

TEST_F(AIUsageLogTest, CountsAlwaysRecorded)
{
    AIUsageLog::record("openai", "gpt", "chat", 0, 0);
    EXPECT_EQ(onlyRecord()["totalTokens"].toInteger(), 0);
}

TEST_F(AIUsageLogTest, AudioRecords)
{
    for (const double nothing : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::nan("")})
        AIUsageLog::recordAudio("openai", "whisper", "transcribe-microphone", nothing);
    EXPECT_TRUE(lines().isEmpty());
    // Seconds are written with two decimals, so 61.237 becomes 61.24. The 0.004 is above zero and
    // is recorded, although it rounds to 0.
    const std::pair<double, double> cases[] = {{61.237, 61.24}, {12.345, 12.35}, {0.004, 0.0}, {3.0, 3.0}};
    for (const auto& [seconds, written] : cases)
        AIUsageLog::recordAudio("openai", "whisper", "transcribe-systemAudio", seconds);
    const auto all = lines();
    ASSERT_EQ(all.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject record = QJsonDocument::fromJson(all[i]).object();
        EXPECT_EQ(record.size(), 8);
        EXPECT_EQ(record["audioSeconds"].toDouble(), cases[i].second) << all[i].constData();
        EXPECT_EQ(record["totalTokens"].toInteger(), 0);
        EXPECT_EQ(record["source"].toString(), "transcribe-systemAudio");
    }
}

TEST_F(AIUsageLogTest, ConcurrentAppendsStayWholeLines)
{
    // Long texts make every line far larger than one small write, so a
    // split or interleaved write would show as a line that does not parse.
    const QString filler(3000, QLatin1Char('x'));
    constexpr int threads = 8;
    constexpr int perThread = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop goes on changing it. filler is shared by reference, which
        // holds because the workers are joined before it goes out of scope.
        workers.emplace_back([t, &filler] {
            for (int i = 0; i < perThread; ++i)
                AIUsageLog::record(QStringLiteral("p%1").arg(t), filler, QString::number(i), t, i);
        });
    }
    for (auto& worker : workers)
        worker.join();
    const auto all = lines();
    ASSERT_EQ(all.size(), threads * perThread);
    QHash<QString, int> perProvider;
    for (const QByteArray& line : all) {
        QJsonParseError error;
        const QJsonObject record = QJsonDocument::fromJson(line, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.left(80).constData();
        EXPECT_EQ(record["model"].toString(), filler);
        ++perProvider[record["provider"].toString()];
    }
    // The total of 8 * 50 = 400 lines could hide a lost line behind a doubled one; the count for
    // each provider, one per thread, would show it.
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(perProvider.value(QStringLiteral("p%1").arg(t)), perThread);
}
