/*
 * Drives six Claude-backed generators against an in-process fake HTTP server and checks the
 * request body each one sends, the result it parses and the token usage it records. A test queues
 * canned replies, awaits a generator's task, then inspects the server's last request, the returned
 * value and the usage lines. Queued replies are consumed in order, so the order of reply() calls
 * has to match the order of awaited calls. Expected request bodies live in JSON fixtures, which
 * means a changed prompt or tool schema needs its fixture changed too. The language choice is
 * shared state that affects prompts, headings and some error texts.
 */
#include "Core/PromptData.h"
#include "Intelligence/Generators.h"
#include "Intelligence/LlmHttp.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"

#include "IntelligenceTestSupport.h"
#include "MarkdownParsers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

// Puts a text block ahead of the tool_use block, so a parser that only looked at the first content
// block would fail. The counts 100 and 20 are the ones the isUsage checks expect back.
QByteArray toolReply(const QJsonValue& input, bool withUsage = true)
{
    QJsonObject reply{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Sure."}},
                                             QJsonObject{{"type", "tool_use"}, {"name", "t"}, {"input", input}}}}};
    if (withUsage)
        reply.insert("usage", QJsonObject{{"input_tokens", 100}, {"output_tokens", 20}});
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A well-formed success reply with usage but no tool_use block: parsing must fail, yet the tokens
// were spent. Generators that record usage are expected to count it all the same.
const QByteArray textOnlyReply = R"({"content":[{"type":"text","text":"no tool"}],"usage":{"input_tokens":7,"output_tokens":1}})";

// Malformed JSON yields an empty object here instead of an error, so a typo in a literal shows up
// later as missing fields.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

class GeneratorsTest : public TempHomeTest {
protected:
    // The server must be listening before a test asks for url(). Some tests switch the language to
    // Korean, so it is put back to English before each test.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    QUrl url() const { return server.url("/v1/messages"); }
    // Queues one reply for one request. Tests that need the same answer repeatedly use server.on()
    // instead.
    void reply(const QByteArray& body, int status = 200)
    {
        server.enqueue("POST", "/v1/messages", HttpReply::json(body, status));
    }

    FakeHttpServer server;
};

} // namespace

// --- roster -------------------------------------------------------------------

TEST_F(GeneratorsTest, RosterRequestAndTrimmedNames)
{
    // Covers padding, an empty name and a duplicate: "  Alpha " becomes "Alpha", "" is dropped,
    // and the second "Beta" stays. The active speaker is passed through untrimmed, as " Beta ".
    reply(toolReply(obj(R"({"isVideoCall":true,"participants":["  Alpha ","","Beta","Beta"],"activeSpeaker":" Beta "})")));
    const MeetingRosterReader reader("sk", "claude-haiku-4-5-20251001", url());
    const MeetingRoster roster = awaitTask(reader.read(QByteArray("\xff\xd8jpeg"), "image/jpeg"));
    expectJsonBody(server.lastRequest().body, "roster-request.json");
    // Header order is part of the contract here, not just header presence: the three positions
    // must rise in the order listed.
    EXPECT_TRUE(strictlyIncreasing(headerPositions(server.lastRequest(), {"x-api-key", "anthropic-version", "Content-Type"})));
    EXPECT_EQ(roster.participants, (QList<QString>{"Alpha", "Beta", "Beta"}));
    EXPECT_EQ(roster.activeSpeaker, QString(" Beta "));
    ASSERT_EQ(usageLines().size(), 1);
    EXPECT_TRUE(isUsage(usageLines()[0], "anthropic", "claude-haiku-4-5-20251001", "roster", 100, 20));

    // When the model says the picture is not a video call, its participants and speaker are both
    // discarded and the result equals a default roster.
    EXPECT_EQ(MeetingRosterReader::roster({false, {"Alpha"}, QString("Alpha")}), MeetingRoster{});
    EXPECT_FALSE(MeetingRosterReader::roster({true, {"A"}, std::nullopt}).activeSpeaker);
    // An absent speaker must survive the JSON round trip, and it is written by leaving the key
    // out, not as a null.
    EXPECT_EQ(MeetingRoster::fromJson(MeetingRoster{{"A"}, std::nullopt}.toJson()), (MeetingRoster{{"A"}, std::nullopt}));
    EXPECT_FALSE((MeetingRoster{{"A"}, std::nullopt}).toJson().contains("activeSpeaker"));
}

TEST_F(GeneratorsTest, RosterFailures)
{
    const MeetingRosterReader reader("sk", "m", url());
    using Case = GeneratorError::Case;
    // The first tool_use block has no input and the second has a valid one. The expected noToolUse
    // shows that the reader settles on the first block and does not search further.
    reply(R"({"content":[{"type":"tool_use","name":"x"},{"type":"tool_use","input":{"isVideoCall":true,"participants":[]}}]})");
    // An input that is an array instead of an object also counts as no tool use.
    reply(R"({"content":[{"type":"tool_use","input":[1]}]})");
    reply(textOnlyReply);
    const QByteArray longBody = QByteArray(500, 'e');
    reply(longBody, 401);
    // Pairs the four expected kinds with the four queued replies, in order.
    for (const Case expected : {Case::noToolUse, Case::noToolUse, Case::noToolUse, Case::api}) {
        try {
            awaitTask(reader.read("x", "image/png"));
            // ADD_FAILURE lets the loop go on, whereas FAIL would return from the test and leave
            // the remaining cases unchecked.
            ADD_FAILURE() << "no error";
        } catch (const MeetingRosterReader::RosterError& e) {
            EXPECT_EQ(e.kind(), expected);
            // The error body is cut to 300 characters: 500 were sent, 300 are expected in the
            // message.
            EXPECT_EQ(e.message(), expected == Case::api ? "Roster read failed (HTTP 401): " + QString(300, 'e')
                                                         : QString("Couldn't parse the roster response"));
        }
    }
    // Here the input is an object but lacks isVideoCall, so the failure is a decoding error and
    // not a RosterError.
    reply(toolReply(obj(R"({"participants":["A"]})")));
    EXPECT_THROW(awaitTask(reader.read("x", "image/png")), llm::JsonDecodingError);
    // The first two replies carry no usage object and leave no line. The last one is counted
    // although decoding its input throws, so usage has to be recorded before the input is decoded.
    EXPECT_EQ(usageLines().size(), 2);  // the text-only reply and the last one; never the 401
}

// --- vision planner --------------------------------------------------------------

TEST_F(GeneratorsTest, VisionPlanRequestAndItems)
{
    QStringList logged;
    // The hook is a static member shared by all planners and captures a local by reference, which
    // is why it is reset once the plan has arrived.
    ClaudeVisionPlanner::debugLog = [&](const QString& line) { logged << line; };
    reply(toolReply(obj(R"({"title":"Invoice","insightMarkdown":"**Due** soon","offerLine":"I found 2 to-dos",
                              "actionItems":[{"text":"Pay invoice","assigneeName":"Minji"},{"text":"File receipt","assigneeName":null}]})")));
    const ClaudeVisionPlanner planner("sk", "claude-sonnet-5", url());
    // "\x89PNG" is four bytes, the size the first log line reports below.
    const CapturePlan plan = awaitTask(planner.plan(QByteArray("\x89PNG"), "image/png", QString("from Slack")));
    ClaudeVisionPlanner::debugLog = nullptr;

    expectJsonBody(server.lastRequest().body, "vision-request.json");
    EXPECT_TRUE(strictlyIncreasing(headerPositions(server.lastRequest(), {"x-api-key", "anthropic-version", "Content-Type"})));
    EXPECT_EQ(plan.title, "Invoice");
    EXPECT_EQ(plan.offerLine, "I found 2 to-dos");
    ASSERT_EQ(plan.actionItems.size(), 2);
    EXPECT_EQ(plan.actionItems[0].text, "Pay invoice");
    EXPECT_EQ(plan.actionItems[0].assigneeName, QString("Minji"));
    // A JSON null assignee becomes an unset optional, not an empty string.
    EXPECT_FALSE(plan.actionItems[1].assigneeName);
    // The model's items bring only text and assignee, so the other optional fields must stay unset
    // at this stage.
    EXPECT_FALSE(plan.actionItems[1].id || plan.actionItems[1].due || plan.actionItems[1].todoTaskUID);
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[0], "plan() entered, image=4 bytes");
    // The logged size must equal the number of body bytes the server received, which ties the log
    // to what was really sent.
    EXPECT_EQ(logged[1], QString("request built, body=%1 bytes; sending").arg(server.lastRequest().body.size()));
    EXPECT_TRUE(logged[2].startsWith("response received: "));
    EXPECT_TRUE(isUsage(usageLines().value(0), "anthropic", "claude-sonnet-5", "vision", 100, 20));

    // An empty context string gives the same instruction as no context at all.
    // DailyInsightGenerator::userText treats the two differently.
    EXPECT_EQ(ClaudeVisionPlanner::instruction(QString("")), ClaudeVisionPlanner::instruction(std::nullopt));
    const QJsonObject textBody = ClaudeVisionPlanner::textRequestBody("m", "Lunch at 12");
    // A text-only request holds a single content block with no image. The captured text comes
    // last, inside content tags and after the data notice.
    EXPECT_EQ(textBody["messages"][0]["content"].toArray().size(), 1);
    EXPECT_EQ(textBody["messages"][0]["content"][0]["text"].toString(),
              "Read the following content, figure out what it is, and create an actionable action plan. Write it in English. "
                  + PromptData::dataNotice() + "\n\n<content>\nLunch at 12\n</content>");
    EXPECT_EQ(textBody["tools"], QJsonArray{ClaudeVisionPlanner::tool()});
}

TEST_F(GeneratorsTest, VisionMediaTypesAndFileLimit)
{
    // The type is chosen from the extension, ignoring case. An unlisted extension such as tiff, or
    // none at all, falls back to image/png.
    const struct {
        const char* path;
        const char* type;
    } cases[] = {{"a/shot.JPG", "image/jpeg"}, {"b.jpeg", "image/jpeg"}, {"c.HEIC", "image/heic"}, {"d.gif", "image/gif"},
                 {"e.webp", "image/webp"}, {"f.tiff", "image/png"}, {"noext", "image/png"}};
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeVisionPlanner::mediaType(c.path), c.type) << c.path;

    const ClaudeVisionPlanner planner("sk", "m", url());
    // The limit is exclusive: a file of exactly imageFileLimit bytes is refused, while one byte
    // less is accepted further down.
    const QString big = home().writeFile("big.png", QByteArray(ClaudeVisionPlanner::imageFileLimit, 'x'));
    try {
        awaitTask(planner.plan(big, std::nullopt));
        FAIL() << "no error";
    } catch (const ClaudeVisionPlanner::VisionError& e) {
        EXPECT_EQ(e.kind(), GeneratorError::Case::imageTooLarge);
        EXPECT_EQ(e.message(), "Image is too large (5MB limit)");
    }
    // The size check has to come before the network, so a refused file costs no request.
    EXPECT_EQ(server.requestCount(), 0);

    // The content is plain 'x' bytes, so the image/jpeg expected in the request can only come from
    // the upper-case JPG extension.
    const QString fits = home().writeFile("fits.JPG", QByteArray(ClaudeVisionPlanner::imageFileLimit - 1, 'x'));
    server.on("POST", "/v1/messages", HttpReply::json(toolReply(obj(R"({"title":"t","insightMarkdown":"","offerLine":"","actionItems":[]})"))));
    EXPECT_EQ(awaitTask(planner.plan(fits, std::nullopt)).title, "t");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(parsedJson(server.lastRequest().body)["messages"][0]["content"][0]["source"]["media_type"], "image/jpeg");

    // A file that cannot be read surfaces as FileError, not as the planner's own VisionError.
    EXPECT_THROW(awaitTask(planner.plan(home().home() + "/missing.png", std::nullopt)), FileError);
}

TEST_F(GeneratorsTest, VisionFailures)
{
    const ClaudeVisionPlanner planner("sk", "m", url());
    reply(textOnlyReply);
    reply(QByteArray(400, 'o'), 529);
    // As with the roster, a first tool_use block without input is a parse failure even though a
    // later block has one.
    reply(R"({"content":[{"type":"tool_use"},{"type":"tool_use","input":{}}]})");
    for (const QString& expected : {QString("Couldn't parse the image analysis response"),
                                    "Image analysis failed (HTTP 529): " + QString(300, 'o'),
                                    QString("Couldn't parse the image analysis response")}) {
        try {
            awaitTask(planner.planText("x"));
            ADD_FAILURE() << "no error";
        } catch (const ClaudeVisionPlanner::VisionError& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
    EXPECT_EQ(usageLines().size(), 1);  // the text-only reply was counted
    // Leaves out offerLine, which is required even when there are no action items.
    reply(toolReply(obj(R"({"title":"t","insightMarkdown":"","actionItems":[]})")));
    EXPECT_THROW(awaitTask(planner.planText("x")), llm::JsonDecodingError);
    // One action item without text fails the whole plan. The memory extractor is more lenient and
    // drops such an entry.
    reply(toolReply(obj(R"({"title":"t","insightMarkdown":"","offerLine":"","actionItems":[{"assigneeName":"A"}]})")));
    EXPECT_THROW(awaitTask(planner.planText("x")), llm::JsonDecodingError);
}

// --- daily insight ---------------------------------------------------------------

TEST_F(GeneratorsTest, DailyInsightRequestAndResult)
{
    reply(toolReply(obj(R"({"headline":"Launch week","insights":["a","b"],"openLoops":[],"tomorrow":["c"]})")));
    const DailyInsightGenerator generator("sk", "claude-sonnet-5", url());
    const DailyInsight insight =
        awaitTask(generator.generate("  \n## Standup\nShipped the beta.\n ", "2026-03-05", QString("slept 5h")));
    expectJsonBody(server.lastRequest().body, "insight-request.json");
    EXPECT_EQ(insight, (DailyInsight{"Launch week", {"a", "b"}, {}, {"c"}}));
    // The empty openLoops list leaves out its whole section, heading included, and the items for
    // tomorrow are rendered as unchecked task boxes.
    EXPECT_EQ(insight.markdown(), "## What OVIK noticed\n\n**Launch week**\n\n- a\n- b\n\n### Into tomorrow\n- [ ] c\n");
    EXPECT_TRUE(isUsage(usageLines().value(0), "anthropic", "claude-sonnet-5", "daily-insight", 100, 20));

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The headings follow the language in force when markdown() is called. A headline of only
    // spaces produces no bold line.
    EXPECT_EQ((DailyInsight{" ", {}, {"x"}, {}}).markdown(),
              QString::fromUtf8("## OVIK가 본 오늘\n\n### 아직 안 닫힌 것\n- x\n"));
    EXPECT_TRUE(DailyInsightGenerator::userText("n", "d", std::nullopt).contains(QString::fromUtf8("Write everything in 한국어.")));
    // A headline alone does not count as content: isEmpty() is true while the three lists are
    // empty.
    EXPECT_TRUE((DailyInsight{"only a headline", {}, {}, {}}).isEmpty());
    // markdown() still prints the top heading for an empty insight, so callers who want no output
    // need to ask isEmpty() first.
    EXPECT_EQ((DailyInsight{"", {}, {}, {}}).markdown(), QString::fromUtf8("## OVIK가 본 오늘\n"));
}

// The daily note's words of the day, read by cmark: the model's lines show
// as it wrote them, emphasis applied, and open no HTML, image or block.
TEST_F(GeneratorsTest, DailyInsightShowsTheModelsLinesAsWritten)
{
    // Each field holds something Markdown would turn into structure: raw HTML, an image tag, a
    // heading mark, a rule, a quote and a numbered list. Only the emphasis marks may take effect.
    const DailyInsight insight{"<b>Launch</b> & **week**",
                               {"# big <img src=\"http://127.0.0.1:9/i.png\"> day", "**Ana** and *Bo* agree", "---"},
                               {"> R&D <launch>?"},
                               {"1. ship <q>it</q>"}};
    const MarkdownTree tree = commonMark(insight.markdown());
    ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
    EXPECT_EQ(tree.htmlCount() + tree.count("image") + tree.count("block_quote") + tree.count("thematic_break"), 0)
        << insight.markdown().toStdString();
    EXPECT_EQ(tree.count("heading"), 3);  // the note's own three
    QStringList items;
    for (const MarkdownNode& item : tree.all("item"))
        items << item.text;
    // The parser used here reads plain CommonMark, so the task box appears as the literal text "[
    // ]". The "1." after it must stay text and not open a nested list.
    EXPECT_EQ(items.join('|').toStdString(), "# big <img src=\"http://127.0.0.1:9/i.png\"> day|Ana and Bo agree|---|"
                                             "> R&D <launch>?|[ ] 1. ship <q>it</q>");
    EXPECT_EQ(tree.count("strong"), 3);  // the headline, its bold word, Ana
    EXPECT_EQ(tree.count("emph"), 1);
    const QList<MarkdownNode> paragraphs = tree.all("paragraph");
    ASSERT_FALSE(paragraphs.isEmpty());
    EXPECT_EQ(paragraphs.first().text, "<b>Launch</b> & week");
}

TEST_F(GeneratorsTest, DailyInsightLimitsAndFailures)
{
    // Notes are cut to their first 24000 characters: 30000 go in, and the check includes the
    // opening tag, so even one character more would fail it. Without context, the data notice
    // follows the instructions directly.
    const QString noContext = DailyInsightGenerator::userText(QString(30000, 'n'), "d", std::nullopt);
    EXPECT_TRUE(noContext.contains("summary of the summary.\n\n" + PromptData::dataNotice() + "\n\n<notes>\n"));
    EXPECT_TRUE(noContext.endsWith("<notes>\n" + QString(24000, 'n') + "\n</notes>"));
    // An empty but present context still gets its lead-in sentence, with nothing after the colon.
    EXPECT_TRUE(DailyInsightGenerator::userText("n", "d", QString(""))
                    .contains("summary.\n\nFor context on the user's state that day: \n\n" + PromptData::dataNotice()));

    const DailyInsightGenerator generator("sk", "m", url());
    for (const auto choice : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        OvikLanguageResolver::setChoice(choice);
        try {
            // Notes made only of whitespace are refused before a request is sent, which the
            // request count of 0 confirms after the loop. The message follows the chosen language.
            awaitTask(generator.generate(" \n\t", "d", std::nullopt));
            ADD_FAILURE() << "no error";
        } catch (const DailyInsightGenerator::InsightError& e) {
            EXPECT_EQ(e.kind(), GeneratorError::Case::nothingToRead);
            EXPECT_EQ(e.message(), choice == OvikLanguageChoice::korean ? QString::fromUtf8("정리할 기록이 없어요.")
                                                                        : QString("Nothing recorded to read back."));
        }
    }
    EXPECT_EQ(server.requestCount(), 0);

    reply(QByteArray(1000, 'z'), 529);
    reply(textOnlyReply);
    // The language is still Korean from the last pass of the loop above, yet these two messages
    // are expected in English, so they do not depend on the choice.
    for (const QString& expected : {"Daily insight failed (HTTP 529): " + QString(300, 'z'),
                                    QString("Couldn't parse the daily insight response")}) {
        try {
            awaitTask(generator.generate("notes", "d", std::nullopt));
            ADD_FAILURE() << "no error";
        } catch (const DailyInsightGenerator::InsightError& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
    // Only the text-only reply left a line; the 529 did not. The size is asserted first because
    // the next line indexes the list.
    ASSERT_EQ(usageLines().size(), 1);
    EXPECT_EQ(usageLines()[0]["source"], "daily-insight");
    // The insights key is missing. Lists are required, so an empty section has to arrive as an
    // empty array.
    reply(toolReply(obj(R"({"headline":"h","openLoops":[],"tomorrow":[]})")));
    EXPECT_THROW(awaitTask(generator.generate("notes", "d", std::nullopt)), llm::JsonDecodingError);
}

// --- day digest ------------------------------------------------------------------

TEST_F(GeneratorsTest, DayDigestRequestAndNote)
{
    reply(toolReply(obj(R"({"titleSuffix":"출시 준비","summaryMarkdown":"\n## 오늘 한 일\n- 빌드\n","unfinished":["리뷰 답장"],"progress":["베타 80%",""]})")));
    const DayDigestGenerator generator("sk", "claude-sonnet-5", url());
    const DayDigest digest = awaitTask(generator.generate("09:00 Xcode 2h", {QByteArray("one"), QByteArray("two")}));
    expectJsonBody(server.lastRequest().body, "digest-request.json");
    EXPECT_EQ(digest.titleSuffix, QString::fromUtf8("출시 준비"));
    EXPECT_EQ(digest.progress, (QList<QString>{QString::fromUtf8("베타 80%"), ""}));
    // The note joins summary, progress and unfinished items in that order, with a blank line
    // between sections. The summary is trimmed, while the empty progress entry is kept and shows
    // as a bare "- ".
    EXPECT_EQ(digest.noteMarkdown(), QString::fromUtf8("## 오늘 한 일\n- 빌드\n\n## 진행 메모\n- 베타 80%\n- \n\n## 미완료/확인 필요\n- 리뷰 답장"));
    EXPECT_TRUE(isUsage(usageLines().value(0), "anthropic", "claude-sonnet-5", "day-digest", 100, 20));

    // A summary of only whitespace is dropped completely, so the note starts with the next section
    // and no leading blank line.
    EXPECT_EQ((DayDigest{"", " \n", {"a", "b"}, {}}).noteMarkdown(), QString::fromUtf8("## 미완료/확인 필요\n- a\n- b"));
    EXPECT_EQ((DayDigest{"", " s ", {}, {}}).noteMarkdown(), "s");
    EXPECT_EQ((DayDigest{}).noteMarkdown(), "");
}

TEST_F(GeneratorsTest, DayDigestLimitsAndFailures)
{
    // Twelve screenshots go in and ten are sent: one text block plus ten images makes 11. The last
    // block decodes to "9", so the first ten are kept, in order.
    QList<QByteArray> shots;
    for (int i = 0; i < 12; ++i)
        shots << QByteArray::number(i);
    const QJsonArray content = DayDigestGenerator::requestBody("m", QString(15000, 't'), shots)["messages"][0]["content"].toArray();
    ASSERT_EQ(content.size(), 11);
    EXPECT_TRUE(content[0]["text"].toString().endsWith("<timeline>\n" + QString(12000, 't') + "\n</timeline>"));
    // Together with the check above this fixes the cut at exactly 12000 characters of timeline.
    EXPECT_FALSE(content[0]["text"].toString().contains(QString(12001, 't')));
    EXPECT_EQ(content[10]["source"]["data"], QString::fromLatin1(QByteArray("9").toBase64()));
    EXPECT_EQ(DayDigestGenerator::requestBody("m", "t", {})["messages"][0]["content"].toArray().size(), 1);

    const DayDigestGenerator generator("sk", "m", url());
    // These two bytes are not valid UTF-8. The expected message ends right after the status, so an
    // undecodable body adds nothing to it. The length is passed explicitly.
    reply(QByteArray("\xff\xfe", 2), 503);
    reply(textOnlyReply);
    for (const QString& expected : {QString("Day digest failed (HTTP 503): "), QString("Couldn't parse the day digest response")}) {
        try {
            awaitTask(generator.generate("t", {}));
            ADD_FAILURE() << "no error";
        } catch (const DayDigestGenerator::DigestError& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
    EXPECT_EQ(usageLines().size(), 1);
    // The progress key is missing, which is a decoding error and not a DigestError.
    reply(toolReply(obj(R"({"titleSuffix":"x","summaryMarkdown":"","unfinished":[]})")));
    EXPECT_THROW(awaitTask(generator.generate("t", {})), llm::JsonDecodingError);
}

// --- memory extractor ------------------------------------------------------------

TEST_F(GeneratorsTest, MemoryExtractorRequestAndFacts)
{
    // Five entries give three facts. Empty text and the number 5 as text are dropped, the unlisted
    // kind "hobby" is kept as sent, and a missing kind becomes "fact".
    reply(toolReply(obj(R"({"memories":[{"text":"Takes a pottery class","kind":"project"},{"text":"","kind":"fact"},
                                          {"text":"Likes hiking","kind":"hobby"},{"text":"Has a dog"},{"text":5,"kind":"fact"}]})")));
    const MemoryExtractor extractor("sk", "claude-sonnet-5", url());
    const auto facts = awaitTask(extractor.extract("user: I started a pottery class.", {"Lives in Seoul", "Has a cat"}));
    expectJsonBody(server.lastRequest().body, "memory-request.json");
    EXPECT_EQ(facts, (QList<MemoryExtractor::Extracted>{{"Takes a pottery class", "project"},
                                                        {"Likes hiking", "hobby"},
                                                        {"Has a dog", "fact"}}));
    // The reply does carry a usage object, but this generator is expected to record none.
    EXPECT_TRUE(usageLines().isEmpty());

    // With nothing known yet, the list shows a "(none)" placeholder instead of ending up blank.
    EXPECT_TRUE(MemoryExtractor::prompt("c", {}).contains("Already known:\n- (none)\n\n" + PromptData::dataNotice()
                                                           + "\n\nConversation:\n<conversation>\nc\n</conversation>"));
    // The conversation is cut to its first 6000 characters.
    EXPECT_TRUE(MemoryExtractor::prompt(QString(7000, 'c'), {}).endsWith("<conversation>\n" + QString(6000, 'c') + "\n</conversation>"));
}

TEST_F(GeneratorsTest, MemoryExtractorShapesAndFailures)
{
    // Counts the facts read from a whole reply document. Unexpected shapes give an empty list here
    // and do not throw.
    auto facts = [](const char* json) { return MemoryExtractor::facts(QJsonDocument::fromJson(json)).size(); };
    EXPECT_EQ(facts(R"({"content":[{"type":"tool_use","input":{"memories":[]}}]})"), 0);
    EXPECT_EQ(facts(R"({"content":[{"type":"text","text":"x"}]})"), 0);
    // A single non-object in the array voids the whole list: {"text":"a"} would be a valid fact,
    // but the "b" beside it brings the count to 0.
    EXPECT_EQ(facts(R"({"content":[{"type":"tool_use","input":{"memories":[{"text":"a"},"b"]}}]})"), 0);
    EXPECT_EQ(facts(R"({"content":[{"type":"tool_use","input":{"memories":"a"}}]})"), 0);
    EXPECT_EQ(facts(R"([])"), 0);
    EXPECT_EQ(facts(R"({"content":[{"type":"tool_use","input":{"memories":[{"text":"1"},{"text":"2"},{"text":"3"},{"text":"4"},{"text":"5"},{"text":"6"},{"text":"7"}]}}]})"), 7);

    const MemoryExtractor extractor("sk", "m", url());
    reply(R"({"error":{"message":"bad key"}})", 401);
    try {
        awaitTask(extractor.extract("c", {}));
        FAIL() << "no error";
    } catch (const MemoryExtractor::ExtractError& e) {
        EXPECT_EQ(e.kind(), GeneratorError::Case::api);
        EXPECT_EQ(e.status(), 401);
    }
    // A success status with a body that is not JSON does throw, unlike valid JSON of the wrong
    // shape, which simply yields no facts.
    reply("not json");
    EXPECT_THROW(awaitTask(extractor.extract("c", {})), llm::JsonDecodingError);
    EXPECT_TRUE(usageLines().isEmpty());
}

// --- wiki ----------------------------------------------------------------------

TEST_F(GeneratorsTest, WikiRequestAndMarkdown)
{
    // The times below sit close to midnight and are local. In Seoul, 00:30 on 5 March is 15:30 UTC
    // on 4 March, so the zone is pinned to keep the dates in the fixture the same on every
    // machine.
    ScopedEnvironment zone("TZ", "Asia/Seoul");
    reply(toolReply(obj(R"({"markdown":"\n\n# 민지\n## 프로필\n"})")));
    const WikiGenerator generator("sk", "claude-sonnet-5", url());
    const QString markdown = awaitTask(generator.generate(
        QString::fromUtf8("민지"),
        {{QString::fromUtf8("서울에 산다"), "fact", QDateTime(QDate(2026, 3, 5), QTime(0, 30))}},
        {{QString::fromUtf8("주간 회의"), QDateTime(QDate(2026, 3, 4), QTime(23, 59))}}));
    expectJsonBody(server.lastRequest().body, "wiki-request.json");
    // The page is returned exactly as the model wrote it, leading newlines included.
    EXPECT_EQ(markdown, QString::fromUtf8("\n\n# 민지\n## 프로필\n"));
    EXPECT_TRUE(isUsage(usageLines().value(0), "anthropic", "claude-sonnet-5", "wiki", 100, 20));

    // Empty lists print a placeholder and leave out the surrounding tags.
    EXPECT_TRUE(WikiGenerator::prompt("n", {}, {}).endsWith(QString::fromUtf8("기억:\n(없음)\n\n세션:\n(없음)")));
    QList<WikiGenerator::MemoryInput> memories;
    // Both lists are over their caps. Of 250 memories the first 200 appear, ending at m199, and of
    // 100 sessions the first 80, ending at s79.
    for (int i = 0; i < 250; ++i)
        memories.append({QString("m%1").arg(i), "fact", QDateTime(QDate(2026, 1, 1), QTime(12, 0))});
    QList<WikiGenerator::SessionInput> sessions;
    for (int i = 0; i < 100; ++i)
        sessions.append({QString("s%1").arg(i), QDateTime(QDate(2026, 1, 1), QTime(12, 0))});
    const QString prompt = WikiGenerator::prompt("n", memories, sessions);
    EXPECT_TRUE(prompt.contains("2026-01-01: m199\n</memories>\n\n"));
    EXPECT_FALSE(prompt.contains(": m200"));
    EXPECT_TRUE(prompt.endsWith(": s79\n</sessions>"));
}

TEST_F(GeneratorsTest, WikiFailures)
{
    const WikiGenerator generator("sk", "m", url());
    // Blank markdown and markdown that is not a string end in the same error. Its text is Korean
    // although the language is set to English.
    reply(toolReply(obj(R"({"markdown":" \n "})")));
    reply(toolReply(obj(R"({"markdown":5})")));
    reply(QByteArray(1000, 'w'), 500);
    const QString korean = QString::fromUtf8("OVIK가 위키 응답을 구조화하지 못했어요.");
    // The error body is cut to 240 characters here, shorter than the 300 used by the roster,
    // vision and daily insight errors.
    for (const QString& expected : {korean, korean, "Wiki generation failed (HTTP 500): " + QString(240, 'w')}) {
        try {
            awaitTask(generator.generate("n", {}, {}));
            ADD_FAILURE() << "no error";
        } catch (const WikiGenerator::WikiError& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
    // Both refused pages still count as usage, since their tokens were spent; the HTTP 500 does
    // not.
    EXPECT_EQ(usageLines().size(), 2);
    reply("{");
    EXPECT_THROW(awaitTask(generator.generate("n", {}, {})), llm::JsonDecodingError);
}

// --- every generator: a silent server is a transport error ------------------------

TEST_F(GeneratorsTest, SilentServerTimesOut)
{
    // The reply is held back for 3 seconds against a timeout of 0.2, a margin wide enough that a
    // slow machine should not let it arrive in time. It is registered with on() because six
    // requests will hit it.
    HttpReply slow = HttpReply::json(toolReply(QJsonObject{}));
    slow.delayMs = 3000;
    server.on("POST", "/v1/messages", slow);
    // Takes any task type, as the generators return different results. A timeout must reach the
    // caller as UrlError and not be wrapped in a generator's own error.
    auto expectTimeout = [](auto task) {
        try {
            awaitTask(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const UrlError& e) {
            EXPECT_EQ(e.urlCode(), UrlError::timedOut);
        }
    };
    MeetingRosterReader roster("k", "m", url());
    ClaudeVisionPlanner vision("k", "m", url());
    DailyInsightGenerator insight("k", "m", url());
    DayDigestGenerator digest("k", "m", url());
    MemoryExtractor memory("k", "m", url());
    WikiGenerator wiki("k", "m", url());
    // The timeout is a public field on each instance and has to be set before the call that starts
    // the request. The six waits run one after another, about 1.2 seconds in total.
    roster.timeoutSeconds = vision.timeoutSeconds = insight.timeoutSeconds = 0.2;
    digest.timeoutSeconds = memory.timeoutSeconds = wiki.timeoutSeconds = 0.2;
    expectTimeout(roster.read("x", "image/png"));
    expectTimeout(vision.planText("x"));
    expectTimeout(insight.generate("n", "d", std::nullopt));
    expectTimeout(digest.generate("t", {}));
    expectTimeout(memory.extract("c", {}));
    expectTimeout(wiki.generate("n", {}, {}));
}

// Builds each generator without an endpoint to check the defaults; no request is sent. The limits
// differ by generator, from 45 seconds for the roster to 120 for the daily insight.
TEST_F(GeneratorsTest, DefaultTimeOutsAndEndpoints)
{
    EXPECT_EQ(MeetingRosterReader("k", "m").timeoutSeconds, 45);
    EXPECT_EQ(ClaudeVisionPlanner("k", "m").timeoutSeconds, 60);
    EXPECT_EQ(DailyInsightGenerator("k", "m").timeoutSeconds, 120);
    EXPECT_EQ(DayDigestGenerator("k", "m").timeoutSeconds, 90);
    EXPECT_EQ(MemoryExtractor("k", "m").timeoutSeconds, 60);
    EXPECT_EQ(WikiGenerator("k", "m").timeoutSeconds, 90);
    EXPECT_EQ(WikiGenerator("k", "m").endpoint.path(), "/v1/messages");
}
