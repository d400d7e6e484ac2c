// The AI usage meter on files in a temporary home: the Codex session logs
// (by modification time), the program's usage log, the keys from the key
// store and the environment, and the texts of the pills.
#include "App/Notch/AIUsage.h"
#include "Core/OvikLanguageResolver.h"

#include "AwaitTask.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>

#include <map>

namespace ovik::test {
namespace {

// The fixed present of these tests. A window of seven days therefore begins at
// 2026-03-03T12:00:00Z, which the ages and timestamps below are chosen around.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Replaces everything the meter reads from outside (home folder, log path, key store, environment
// and clock) with members a test can change. The lambdas look at those members when called, so a
// change made in the middle of a test counts from the next read on.
class AIUsageTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Has to come first, because the paths below are built from home().
        TempHomeTest::SetUp();
        // The label texts depend on the language, so each test starts from a known one.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        sources.home = home().home();
        sources.usageLog = home().home() + QStringLiteral("/.local/share/OVIK/ai-usage.jsonl");
        // Three cases can be told apart here: a kind missing from the map or mapped to nullopt has
        // no stored key, one mapped to an empty string has an empty entry, and any other string is
        // a key.
        sources.storedKey = [this](ApiKeyKind kind) {
            const auto found = keys.find(kind);
            return found == keys.end() ? std::optional<QString>() : found->second;
        };
        // A name that is not in the hash gives a null byte array, which stands for an unset
        // variable.
        sources.environment = [this](const char* name) { return environment.value(QByteArray(name)); };
        sources.now = [] { return now; };
        // Hands over a pointer to a member, so it must be taken back before the fixture is
        // destroyed; TearDown does that first.
        AIUsage::setSourcesForTesting(&sources);
    }
    void TearDown() override
    {
        AIUsage::setSourcesForTesting(nullptr);
        TempHomeTest::TearDown();
    }
    // A file below the home folder, last modified `age` seconds before now.
    QString write(const QString& relative, const QByteArray& contents, qint64 age = 3600)
    {
        const QString path = home().writeFile(relative, contents);
        QFile file(path);
        // setFileTime works only on an open file. ReadWrite leaves the contents just written in
        // place, where WriteOnly alone would truncate them.
        file.open(QIODevice::ReadWrite);
        // With an age of 8 * 86400 the file dates from 2026-03-02T12:00Z, a day before the window
        // opens.
        file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime);
        return path;
    }
    QString sessions() { return home().home() + QStringLiteral("/.codex/sessions"); }

    AIUsage::Sources sources;
    std::map<ApiKeyKind, std::optional<QString>> keys;
    QHash<QByteArray, QByteArray> environment;
};

TEST_F(AIUsageTest, TokensOfOneLine)
{
    // nullopt means the line is not a usable JSON document, while 0 means it was read and held no
    // countable usage.
    struct Row {
        const char* line;
        std::optional<qint64> tokens;
    };
    // Without a total the parts are added: 100 + 20 + 80 = 200. With one, the total alone counts,
    // so 150 wins over that sum. Usage objects are found at any depth and added up, nested ones
    // too: 5 + 1 = 6. A number must be whole, so 12.0 and 1e1 count, but 12.5 is passed over and
    // the input count of 2 is used instead. Strings and numbers beyond 64 bits count as nothing. A
    // bare string or number, trailing text, an unclosed brace and single quotes all give nullopt.
    const QList<Row> rows{
        {R"({"usage":{"input_tokens":100,"output_tokens":20,"cached_input_tokens":80}})", 200},
        {R"({"usage":{"input_tokens":100,"output_tokens":20,"cached_input_tokens":80,"total_tokens":150}})", 150},
        {R"({"a":{"b":{"c":{"usage":{"total_tokens":7}}}}})", 7},
        {R"([{"usage":{"total_tokens":3}},{"usage":{"total_tokens":4}}])", 7},
        {R"({"usage":{"total_tokens":12.0}})", 12},
        {R"({"usage":{"total_tokens":12.5,"input_tokens":2}})", 2},
        {R"({"usage":{"total_tokens":"9","output_tokens":1e1}})", 10},
        {R"({"usage":{"usage":{"total_tokens":5},"total_tokens":1}})", 6},
        {R"({"usage":7,"x":[1,true,null,"s\"t\u00e9"]})", 0},
        {R"({"usage":{"total_tokens":99999999999999999999}})", 0},
        // No count below zero; sums stop at the 64-bit limit.
        {R"({"usage":{"total_tokens":-5}})", 0},
        {R"({"usage":{"input_tokens":-5,"output_tokens":3}})", 3},
        {R"([{"usage":{"total_tokens":9223372036854775807}},{"usage":{"total_tokens":1}}])", 9223372036854775807LL},
        {R"({"usage":{"input_tokens":9223372036854775807,"output_tokens":9223372036854775807}})", 9223372036854775807LL},
        {R"("just a string")", std::nullopt},
        {R"(42)", std::nullopt},
        {R"({"usage":{"total_tokens":3}} trailing)", std::nullopt},
        {R"({"usage":{"total_tokens":3})", std::nullopt},
        {R"({'usage':1})", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AIUsage::tokenCount(QByteArray(row.line)), row.tokens) << row.line;
}

TEST_F(AIUsageTest, SessionFilesCountByTheirModificationTime)
{
    // Worth 100 + 50 = 150. The blank line and the line that is not JSON must be skipped without
    // losing the lines around them.
    const QByteArray twoLines = "{\"usage\":{\"total_tokens\":100}}\n\n{\"usage\":{\"total_tokens\":50}}\nnot json\n";
    write(".codex/sessions/2026/03/10/recent.jsonl", twoLines, 3600);
    write(".codex/sessions/2026/03/02/old.jsonl", twoLines, 8 * 86400);
    // This file and the next are recent enough but do not end in .jsonl, so they must add nothing.
    write(".codex/sessions/2026/03/10/other.json", twoLines);
    write(".codex/sessions/2026/03/10/recent.jsonl.bak", twoLines);
    // Names starting with a dot are left out, whether it is a folder on the way, as here, or the
    // file itself, as in the next line.
    write(".codex/sessions/.hidden/secret.jsonl", twoLines);
    write(".codex/sessions/2026/.tmp.jsonl", twoLines);
    write(".codex/sessions/crlf.jsonl", "{\"usage\":{\"total_tokens\":1}}\r\n{\"usage\":{\"total_tokens\":2}}\r\n");
    // One invalid UTF-8 sequence discards the whole file, so even the well-formed 1000 on its
    // first line is missing from the sum.
    write(".codex/sessions/bad-utf8.jsonl", "{\"usage\":{\"total_tokens\":1000}}\n\xff\xfe\n");
    // A CR LF pair is one character that does not end a line: that file is
    // one piece holding two values, and adds nothing.
    EXPECT_EQ(AIUsage::sumSessionTokens(sessions(), now.addSecs(-AIUsage::windowSeconds)), 150);
    // A folder that does not exist is an ordinary case and gives 0.
    EXPECT_EQ(AIUsage::sumSessionTokens(home().home() + "/absent", now), 0);

    const AIUsage::CodexUsage codex = AIUsage::readCodexUsage(now);
    // Being signed in and having tokens are independent: the logs are counted although there is no
    // auth.json yet.
    EXPECT_FALSE(codex.signedIn);
    EXPECT_EQ(codex.tokens, 150);
    // An empty file is enough, so the sign-in depends on the file being there and not on what it
    // says.
    write(".codex/auth.json", "");
    EXPECT_TRUE(AIUsage::readCodexUsage(now).signedIn);
}

TEST_F(AIUsageTest, UsageLogSumsPerProviderWithinTheWeek)
{
    // The anthropic lines inside the window give 100 + 20 + 1 + 2 = 123. For openai, the zero
    // line, the string "12" and the fraction 3.5 add nothing, 40 counts, and of -30 and 2 only the
    // 2 does, which makes 42. A provider that is not a string or a line without a timestamp is
    // skipped. The last provider reaches the 64-bit limit within one line, and its next line must
    // not wrap the sum round.
    const QByteArray log =
        R"({"provider":"anthropic","timestamp":"2026-03-10T10:00:00Z","inputTokens":100,"outputTokens":20,"model":"m"})" "\n"
        R"({"provider":"anthropic","timestamp":"2026-03-04T09:00:00+09:00","inputTokens":1,"outputTokens":2})" "\n"
        R"({"provider":"anthropic","timestamp":"2026-03-03T11:59:59Z","inputTokens":1000,"outputTokens":0})" "\n"
        R"({"provider":"anthropic","timestamp":"2026-03-09T10:00:00.500Z","inputTokens":5000})" "\n"
        R"({"provider":"Anthropic","timestamp":"2026-03-09T10:00:00Z","inputTokens":7})" "\n"
        R"({"provider":"openai","timestamp":"2026-03-09T10:00:00Z","inputTokens":0,"outputTokens":0,"audioSeconds":30})" "\n"
        R"({"provider":"openai","timestamp":"2026-03-09T10:00:00Z","inputTokens":"12","outputTokens":3.5})" "\n"
        R"({"provider":"openai","timestamp":"2026-03-09T10:00:00Z","inputTokens":40})" "\n"
        R"({"provider":7,"timestamp":"2026-03-09T10:00:00Z","inputTokens":40})" "\n"
        R"({"provider":"openai","inputTokens":40})" "\n"
        R"({"provider":"openai","timestamp":"2026-03-09T10:00:00Z","inputTokens":-30,"outputTokens":2})" "\n"
        R"({"provider":"big","timestamp":"2026-03-09T10:00:00Z","inputTokens":9223372036854775807,"outputTokens":1})" "\n"
        R"({"provider":"big","timestamp":"2026-03-09T10:00:00Z","inputTokens":5})" "\n"
        R"(not json)" "\n";
    write(".local/share/OVIK/ai-usage.jsonl", log);
    const QHash<QString, qint64> totals =
        AIUsage::readUsageLog(sources.usageLog, now.addSecs(-AIUsage::windowSeconds));
    // 2026-03-04T09:00+09:00 is 2026-03-04T00:00Z: inside; the line one
    // second before the window and the fractional one are not.
    EXPECT_EQ(totals.value("anthropic"), 123);
    // Provider names are compared with their case, so this one has a total of its own.
    EXPECT_EQ(totals.value("Anthropic"), 7);
    // A count below zero adds nothing; a sum stops at the 64-bit limit.
    EXPECT_EQ(totals.value("openai"), 42);
    EXPECT_EQ(totals.value("big"), std::numeric_limits<qint64>::max());
    // The four are anthropic, Anthropic, openai and big; skipped lines must not leave an entry
    // behind.
    EXPECT_EQ(totals.size(), 4);
    EXPECT_TRUE(AIUsage::readUsageLog(home().home() + "/absent.jsonl", now).isEmpty());
}

TEST_F(AIUsageTest, TimestampForms)
{
    struct Row {
        const char* text;
        std::optional<qint64> seconds;
    };
    // The first three rows name the same instant with different offsets: 21:00 less 9 hours and
    // 07:30 plus 4:30 are both 12:00Z, and the offset may be written without its colon. The others
    // are refused for a fraction of a second, a space in place of the T, a day that does not
    // exist, and a missing offset.
    const QList<Row> rows{
        {"2026-03-10T12:00:00Z", 1773144000},
        {"2026-03-10T21:00:00+09:00", 1773144000},
        {"2026-03-10T07:30:00-0430", 1773144000},
        {"2026-03-10T12:00:00.5Z", std::nullopt},
        {"2026-03-10 12:00:00Z", std::nullopt},
        {"2026-02-30T12:00:00Z", std::nullopt},
        {"2026-03-10T12:00:00", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AIUsage::parseTimestamp(QByteArray(row.text)), row.seconds) << row.text;
}

TEST_F(AIUsageTest, KeysFromTheKeyStoreOrTheEnvironment)
{
    EXPECT_FALSE(AIUsage::hasApiKey(ApiKeyKind::anthropic, "ANTHROPIC_API_KEY"));
    // A variable that is set but empty counts as no key.
    environment["ANTHROPIC_API_KEY"] = "";
    EXPECT_FALSE(AIUsage::hasApiKey(ApiKeyKind::anthropic, "ANTHROPIC_API_KEY"));
    environment["ANTHROPIC_API_KEY"] = "sk-env";
    EXPECT_TRUE(AIUsage::hasApiKey(ApiKeyKind::anthropic, "ANTHROPIC_API_KEY"));
    // An empty entry in the key store is no key either, and no variable is set for this provider
    // to fall back on.
    keys[ApiKeyKind::openAI] = QString();
    EXPECT_FALSE(AIUsage::hasApiKey(ApiKeyKind::openAI, "OPENAI_API_KEY"));
    keys[ApiKeyKind::openAI] = QStringLiteral("sk-stored");
    EXPECT_TRUE(AIUsage::hasApiKey(ApiKeyKind::openAI, "OPENAI_API_KEY"));
}

TEST_F(AIUsageTest, TokenCountsAsText)
{
    // The unit is picked from the count before rounding: 999999 is below a million, so it stays
    // with "k" and 999.999 is rounded to 1000.0.
    const QList<QPair<qint64, QString>> rows{{0, "0"}, {999, "999"}, {1000, "1.0k"}, {12300, "12.3k"},
                                             {999999, "1000.0k"}, {1500000, "1.5M"}};
    for (const auto& [count, text] : rows)
        EXPECT_EQ(AIUsage::formatTokens(count), text) << count;
}

TEST_F(AIUsageTest, SnapshotTextsInBothLanguages)
{
    // weekly and connection list the labels in the order of the items: Codex, Claude, OpenAI.
    struct Row {
        OvikLanguageChoice language;
        bool withData;
        QStringList weekly;
        QStringList connection;
    };
    const QList<Row> rows{
        {OvikLanguageChoice::english, false,
         {"no local tokens / 7d", "no OVIK log / 7d", "no OVIK log / 7d"}, {"no auth", "no key", "no key"}},
        {OvikLanguageChoice::english, true, {"999 tok / 7d", "1.5M tok / 7d", "1.0k tok / 7d"}, {"auth", "API key", "no key"}},
        {OvikLanguageChoice::korean, true, {"999 토큰 / 7일", "1.5M 토큰 / 7일", "1.0k 토큰 / 7일"}, {"인증됨", "API 키", "키 없음"}},
    };
    // Files and variables stay from one row to the next, so the row without data has to be the
    // first.
    for (const Row& row : rows) {
        OvikLanguageResolver::setChoice(row.language);
        if (row.withData) {
            write(".codex/auth.json", "{}");
            write(".codex/sessions/s.jsonl", R"({"usage":{"total_tokens":999}})");
            write(".local/share/OVIK/ai-usage.jsonl",
                  R"({"provider":"anthropic","timestamp":"2026-03-10T10:00:00Z","inputTokens":1500000})" "\n"
                  R"({"provider":"openai","timestamp":"2026-03-10T10:00:00Z","outputTokens":1000})" "\n");
            // Only this key is set. The openai item then shows that a logged count and a missing
            // key go together: "1.0k tok / 7d" beside "no key".
            environment["ANTHROPIC_API_KEY"] = "sk";
        }
        // The labels are made while loading, so the language has to be chosen before this call.
        const AIUsageSnapshot snapshot = awaitTask(AIUsageSnapshot::load());
        ASSERT_EQ(snapshot.items.size(), 3);
        // The time comes from the injected clock, which makes an exact comparison possible.
        EXPECT_EQ(snapshot.updatedAt, now);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(snapshot.items[i].weeklyLabel, row.weekly[i]) << i;
            EXPECT_EQ(snapshot.items[i].connectionLabel, row.connection[i]) << i;
        }
        EXPECT_EQ(snapshot.items[0].id, "codex");
        EXPECT_EQ(snapshot.items[1].name, "Claude");
        EXPECT_EQ(snapshot.items[2].remainingLabel,
                  OvikLanguageResolver::pick("잔액은 API 연결 필요", "billing balance needs API"));
    }
    // The placeholder: two pills and no time.
    EXPECT_EQ(AIUsageSnapshot::loading().items.size(), 2);
    EXPECT_FALSE(AIUsageSnapshot::loading().updatedAt);
}

} // namespace
} // namespace ovik::test
