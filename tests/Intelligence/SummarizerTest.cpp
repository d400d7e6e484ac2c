#include "Core/PromptData.h"
#include "Intelligence/ClaudeSummarizer.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/OpenAISummarizer.h"

#include "Core/MeetingNotes.h"
#include "Core/TranscriptTypes.h"

#include "IntelligenceTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

AttributedTranscript meeting()
{
    AttributedTranscript t;
    t.turns = {
        {"owner", "Let's ship the D2C channel first.", 0, 12.5, CaptureChannel::microphone},
        {"systemAudio:S1", "Agreed; OEM talks are stuck.", 13, 61.2, CaptureChannel::systemAudio},
    };
    t.speakerNames = {{"owner", "Minji"}};
    return t;
}

QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 3, 5), QTime(10, 0));
}

QByteArray toolReply(const QJsonObject& input)
{
    const QJsonObject reply{
        {"id", "msg_1"},
        {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Here you go."}},
                               QJsonObject{{"type", "tool_use"}, {"id", "t"}, {"name", "record_meeting_notes"}, {"input", input}}}},
        {"usage", QJsonObject{{"input_tokens", 1200}, {"output_tokens", 300}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray openAIReply(const QString& text)
{
    return QJsonDocument(QJsonObject{
                             {"output", QJsonArray{QJsonObject{{"type", "message"},
                                                               {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", text}}}}}}},
                             {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}, {"total_tokens", 15}}},
                         })
        .toJson(QJsonDocument::Compact);
}

const QJsonObject richInput = QJsonDocument::fromJson(QString::fromUtf8(R"({
  "title": "미국 진출 전략: D2C 우선 결정",
  "tldr": "  D2C first.  ",
  "sections": [
    {"heading": "채널", "bullets": ["Minji: D2C 먼저", "S1: OEM 막힘"]},
    {"heading": "Empty", "bullets": []}
  ],
  "decisions": ["D2C first — OEM talks are stuck"],
  "actionItems": [
    {"text": "Draft the D2C plan", "assigneeName": "Minji", "due": "2026-03-06"},
    {"text": "Call the OEM", "assigneeName": "", "due": "next Friday"},
    {"text": "Book the venue", "assigneeName": null, "due": "2026-03-06T09:00:00+09:00"}
  ],
  "openQuestions": ["Which carrier?"],
  "enhancedNotesMarkdown": "should be dropped"
})").toUtf8()).object();

class SummarizerTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        llm::setClockForTesting(fixedNow);
    }
    void TearDown() override
    {
        llm::setClockForTesting({});
        TempHomeTest::TearDown();
    }

    ClaudeSummarizer claude()
    {
        return ClaudeSummarizer("sk-ant", "claude-sonnet-5", server.url("/v1/messages"));
    }
    OpenAISummarizer openAI(const QString& model = "gpt-5-mini")
    {
        return OpenAISummarizer("sk-oai", model, server.url("/v1/responses"));
    }

    FakeHttpServer server;
};

} // namespace

TEST_F(SummarizerTest, ClaudeSendsTheForcedToolRequestAndBuildsNotes)
{
    ScopedEnvironment zone("TZ", "America/Los_Angeles");
    server.on("POST", "/v1/messages", HttpReply::json(toolReply(richInput)));

    const MeetingNotes notes = awaitTask(claude().summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest& request = server.lastRequest();
    expectJsonBody(request.body, "claude-summary-request.json");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_TRUE(strictlyIncreasing(headerPositions(request, {"x-api-key", "anthropic-version", "content-type"})));
    EXPECT_FALSE(request.hasHeader("anthropic-beta"));

    EXPECT_EQ(notes.title, QString::fromUtf8("미국 진출 전략: D2C 우선 결정"));
    EXPECT_EQ(notes.summaryMarkdown,
              QString::fromUtf8("D2C first.\n\n**채널**\n- Minji: D2C 먼저\n- S1: OEM 막힘\n\n**미해결 질문**\n- Which carrier?"));
    EXPECT_EQ(notes.decisions, QList<QString>{"D2C first — OEM talks are stuck"});
    ASSERT_EQ(notes.actionItems.size(), 3);
    EXPECT_EQ(notes.actionItems[0].assigneeName, QString("Minji"));
    // A bare day is due at local midnight: 08:00 UTC in Los Angeles.
    EXPECT_EQ(notes.actionItems[0].due, QDateTime(QDate(2026, 3, 6), QTime(8, 0), Qt::UTC));
    EXPECT_FALSE(notes.actionItems[1].assigneeName);
    EXPECT_FALSE(notes.actionItems[1].due);
    EXPECT_FALSE(notes.actionItems[2].assigneeName);
    EXPECT_EQ(notes.actionItems[2].due, QDateTime(QDate(2026, 3, 6), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(notes.actionItems[0].id);
    EXPECT_FALSE(notes.enhancedNotesMarkdown);  // not asked for

    const QList<QJsonObject> usage = usageLines();
    ASSERT_EQ(usage.size(), 1);
    EXPECT_TRUE(isUsage(usage[0], "anthropic", "claude-sonnet-5", "summary", 1200, 300));
}

TEST_F(SummarizerTest, LongTranscriptTravelsThroughTheLargeBodyPath)
{
    AttributedTranscript t;
    for (int i = 0; i < 400; ++i)
        t.turns.append({"owner", QString(100, QChar('a' + i % 26)), double(i), double(i + 1), CaptureChannel::microphone});
    server.on("POST", "/v1/messages", HttpReply::json(toolReply(QJsonObject{{"title", "Long"}})));
    EXPECT_EQ(awaitTask(claude().summarize(t, std::nullopt, NoteStyle::actionItems)).title, "Long");
    const QByteArray sent = server.lastRequest().body;
    EXPECT_GT(sent.size(), 32768);
    EXPECT_EQ(parsedJson(sent)["messages"][0]["content"].toString(),
              ClaudeSummarizer::userText(t, std::nullopt, NoteStyle::actionItems, fixedNow()));
    EXPECT_EQ(server.lastRequest().header("x-api-key"), "sk-ant");
}

TEST_F(SummarizerTest, PromptsFollowTheStyle)
{
    EXPECT_EQ(ClaudeSummarizer::systemPrompt(NoteStyle::meetingSummary).toUtf8(),
              intelligenceData("summary-system-prompt.txt"));
    EXPECT_EQ(ClaudeSummarizer::systemPrompt(NoteStyle::actionItems).toUtf8(),
              intelligenceData("summary-system-prompt.txt"));
    EXPECT_EQ(ClaudeSummarizer::systemPrompt(NoteStyle::enhancedNotes).toUtf8(),
              intelligenceData("summary-system-prompt-enhanced.txt"));
    EXPECT_EQ(QJsonDocument(ClaudeSummarizer::tool(NoteStyle::actionItems)),
              parsedJson(intelligenceData("summary-tool.json")));
    EXPECT_EQ(QJsonDocument(ClaudeSummarizer::tool(NoteStyle::enhancedNotes)),
              parsedJson(intelligenceData("summary-tool-enhanced.json")));
}

TEST_F(SummarizerTest, UserTextMetaLineAndRoughNotes)
{
    const QDateTime now = fixedNow();
    AttributedTranscript empty;
    EXPECT_EQ(ClaudeSummarizer::userText(empty, QString(" \n "), NoteStyle::enhancedNotes, now),
              "Task: Enhance the user's rough notes using the transcript, and also produce the structured meeting report."
              "\n\nToday's date: 2026-03-05 (Thursday).\n\n" + PromptData::dataNotice()
                  + "\n\nTranscript:\n<transcript>\n\n</transcript>");

    const struct {
        double end;
        const char* meta;
    } cases[] = {
        {59.9, "Today's date: 2026-03-05 (Thursday)."},
        {60, "Today's date: 2026-03-05 (Thursday). Meeting duration: about 1 minutes."},
        {3599, "Today's date: 2026-03-05 (Thursday). Meeting duration: about 59 minutes."},
    };
    for (const auto& c : cases) {
        AttributedTranscript t;
        t.turns = {{"owner", "hi", 0, c.end, CaptureChannel::microphone}};
        EXPECT_EQ(ClaudeSummarizer::userText(t, std::nullopt, NoteStyle::actionItems, now),
                  QString("Task: Focus on extracting clear, assignable action items (plus the structured meeting report).\n\n")
                      + c.meta + "\n\n" + PromptData::dataNotice() + "\n\nTranscript:\n<transcript>\nowner: hi\n</transcript>")
            << c.end;
    }
}

TEST_F(SummarizerTest, SummaryRendering)
{
    using Input = ClaudeSummarizer::NotesToolInput;
    auto input = [](const char* json) { return Input::decode(QByteArray(json)); };
    const struct {
        const char* json;
        QString summary;
    } cases[] = {
        {R"({"title":"t","tldr":"  just this \n"})", "just this"},
        {R"({"title":"t"})", ""},
        {R"({"title":"t","tldr":" ","sections":[{"heading":"h","bullets":[]}],"summaryMarkdown":"  fallback  "})", "fallback"},
        {R"({"title":"t","sections":[{"heading":" A ","bullets":[" x "]}],"openQuestions":["q1","q2"]})",
         "** A **\n-  x \n\n**Open questions**\n- q1\n- q2"},
        {R"({"title":"t","openQuestions":["예산은?"]})", QString::fromUtf8("**미해결 질문**\n- 예산은?")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeSummarizer::renderSummary(input(c.json)), c.summary) << c.json;
}

TEST_F(SummarizerTest, EnhancedNotesOnlyForThatStyleWithRoughNotes)
{
    ClaudeSummarizer::NotesToolInput in;
    in.title = "t";
    in.enhancedNotesMarkdown = "better notes";
    EXPECT_EQ(ClaudeSummarizer::buildNotes(in, NoteStyle::enhancedNotes, QString("mine")).enhancedNotesMarkdown,
              QString("better notes"));
    EXPECT_FALSE(ClaudeSummarizer::buildNotes(in, NoteStyle::enhancedNotes, QString(" \n")).enhancedNotesMarkdown);
    EXPECT_FALSE(ClaudeSummarizer::buildNotes(in, NoteStyle::enhancedNotes, std::nullopt).enhancedNotesMarkdown);
    EXPECT_FALSE(ClaudeSummarizer::buildNotes(in, NoteStyle::actionItems, QString("mine")).enhancedNotesMarkdown);
}

TEST_F(SummarizerTest, ParseDueReadsDateTimesAndLocalDays)
{
    ScopedEnvironment zone("TZ", "Asia/Seoul");
    const struct {
        std::optional<QString> text;
        std::optional<QDateTime> due;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(""), std::nullopt},
        {QString("2026-03-06T09:00:00Z"), QDateTime(QDate(2026, 3, 6), QTime(9, 0), Qt::UTC)},
        {QString("2026-03-06T09:00:00-05:00"), QDateTime(QDate(2026, 3, 6), QTime(14, 0), Qt::UTC)},
        {QString("2026-03-06"), QDateTime(QDate(2026, 3, 5), QTime(15, 0), Qt::UTC)},  // Seoul midnight
        {QString("2026-03-06T09:00"), std::nullopt},
        {QString("next Friday"), std::nullopt},
        {QString("2026-02-30"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeSummarizer::parseDue(c.text), c.due) << c.text.value_or("<absent>").toStdString();
}

TEST_F(SummarizerTest, ClaudeErrorStatusesCarryTheProviderMessage)
{
    const struct {
        int status;
        QByteArray body;
        QString message;
    } cases[] = {
        {429, R"({"type":"error","error":{"type":"rate_limit_error","message":"Number of requests exceeded"}})",
         "Number of requests exceeded"},
        {529, "Overloaded, try later", "Overloaded, try later"},
        {400, R"({"error":{"message":""}})", R"({"error":{"message":""}})"},
        {500, "", "Unknown error."},
        {401, QByteArray("\xff\xfe bad", 6), "Unknown error."},
    };
    for (const auto& c : cases) {
        server.enqueue("POST", "/v1/messages", HttpReply::text(c.body, c.status));
        try {
            awaitTask(claude().summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));
            ADD_FAILURE() << "no error for " << c.status;
        } catch (const ClaudeSummarizerError& e) {
            EXPECT_EQ(e.kind(), ClaudeSummarizerError::Case::api);
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(e.message(), QString("Anthropic summarization failed (HTTP %1): ").arg(c.status) + c.message);
        }
    }
    EXPECT_TRUE(usageLines().isEmpty());
}

TEST_F(SummarizerTest, ClaudeMalformedReplies)
{
    using Case = ClaudeSummarizerError::Case;
    const QJsonObject noTitle{{"tldr", "x"}};
    const struct {
        QByteArray body;
        Case expected;
    } cases[] = {
        {"not json", Case::decoding},
        {R"({"content":[{"type":"text","text":"I would rather chat."}]})", Case::missingResult},
        {R"({"content":"nope"})", Case::missingResult},
        {R"([1,2])", Case::missingResult},
        {toolReply(noTitle), Case::decoding},
        {toolReply(QJsonObject{{"title", "t"}, {"sections", QJsonArray{QJsonObject{{"heading", "h"}}}}}), Case::decoding},
        {toolReply(QJsonObject{{"title", "t"}, {"actionItems", QJsonArray{QJsonObject{{"due", "2026-01-01"}}}}}), Case::decoding},
    };
    for (const auto& c : cases) {
        server.enqueue("POST", "/v1/messages", HttpReply::json(c.body));
        try {
            awaitTask(claude().summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));
            ADD_FAILURE() << "no error for " << c.body.toStdString();
        } catch (const ClaudeSummarizerError& e) {
            EXPECT_EQ(e.kind(), c.expected) << c.body.toStdString();
            if (c.expected == Case::missingResult) {
                EXPECT_EQ(e.message(), "Anthropic response did not contain the expected structured notes.");
            }
            if (c.expected == Case::decoding) {
                EXPECT_TRUE(e.message().startsWith("Could not parse the structured notes: ")) << e.message().toStdString();
            }
        }
    }

    // Replies with status 200 are counted before they are read: the three
    // tool replies that did not decode carried usage.
    EXPECT_EQ(usageLines().size(), 3);
    server.enqueue("POST", "/v1/messages",
                   HttpReply::json(R"({"content":[{"type":"text","text":"no tool"}],"usage":{"input_tokens":3,"output_tokens":4}})"));
    EXPECT_THROW(awaitTask(claude().summarize(meeting(), std::nullopt, NoteStyle::meetingSummary)), ClaudeSummarizerError);
    ASSERT_EQ(usageLines().size(), 4);
    EXPECT_TRUE(isUsage(usageLines()[3], "anthropic", "claude-sonnet-5", "summary", 3, 4));

    // A tool_use block with a non-object input is passed over for a later one.
    server.enqueue("POST", "/v1/messages",
                   HttpReply::json(R"({"content":[{"type":"tool_use","input":"x"},{"type":"tool_use","input":{"title":"Later"}}]})"));
    EXPECT_EQ(awaitTask(claude().summarize(meeting(), std::nullopt, NoteStyle::meetingSummary)).title, "Later");
}

TEST_F(SummarizerTest, ClaudeTimeOutIsATransportError)
{
    HttpReply slow = HttpReply::json(toolReply(richInput));
    slow.delayMs = 3000;
    server.on("POST", "/v1/messages", slow);
    ClaudeSummarizer s = claude();
    s.timeoutSeconds = 0.2;
    try {
        awaitTask(s.summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));
        FAIL() << "no error";
    } catch (const ClaudeSummarizerError& e) {
        EXPECT_EQ(e.kind(), ClaudeSummarizerError::Case::transport);
        EXPECT_TRUE(e.message().startsWith("Network error contacting Anthropic: ")) << e.message().toStdString();
        EXPECT_TRUE(e.underlying());
    }
}

TEST_F(SummarizerTest, OpenAISendsJsonModeAndReadsTheOutputText)
{
    server.on("POST", "/v1/responses",
              HttpReply::json(QJsonDocument(QJsonObject{
                                                {"output", QJsonArray{
                                                               QJsonObject{{"type", "reasoning"}, {"summary", QJsonArray{}}},
                                                               QJsonObject{{"type", "message"},
                                                                           {"content", QJsonArray{
                                                                                           QJsonObject{{"type", "output_text"}, {"text", R"({"title":"Plan","enhancedNotesMarkdown":"- D2C first",)"}},
                                                                                           QJsonObject{{"type", "refusal"}, {"refusal", "no"}},
                                                                                           QJsonObject{{"type", "output_text"}, {"text", R"("actionItems":[{"text":"Go","assigneeName":null,"due":null}]})"}},
                                                                                       }}},
                                                           }},
                                            })
                                  .toJson()));
    const MeetingNotes notes = awaitTask(openAI().summarize(meeting(), QString("  - D2C first?"), NoteStyle::enhancedNotes));
    expectJsonBody(server.lastRequest().body, "openai-summary-request.json");
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer sk-oai");
    EXPECT_TRUE(strictlyIncreasing(headerPositions(server.lastRequest(), {"Authorization", "content-type"})));
    EXPECT_EQ(notes.title, "Plan");
    EXPECT_EQ(notes.enhancedNotesMarkdown, QString("- D2C first"));
    ASSERT_EQ(notes.actionItems.size(), 1);
    EXPECT_FALSE(notes.actionItems[0].assigneeName);
    EXPECT_FALSE(notes.actionItems[0].due);
    EXPECT_EQ(notes.summaryMarkdown, "");
    EXPECT_TRUE(usageLines().isEmpty());  // that reply had no usage object
}

TEST_F(SummarizerTest, OpenAIReasoningOnlyForReasoningModels)
{
    const struct {
        const char* model;
        bool reasoning;
    } cases[] = {{"gpt-5-mini", true}, {"o3", true}, {"gpt-4o-mini", false}, {"chatgpt-4o", false}};
    for (const auto& c : cases) {
        const QJsonObject body = OpenAISummarizer::requestBody(c.model, 100, meeting(), std::nullopt,
                                                               NoteStyle::actionItems, fixedNow());
        EXPECT_EQ(body.contains("reasoning"), c.reasoning) << c.model;
        EXPECT_TRUE(body["input"][1]["content"][0]["text"].toString().endsWith(OpenAISummarizer::jsonContract()));
    }
}

TEST_F(SummarizerTest, OpenAIFailures)
{
    using Case = OpenAISummarizerError::Case;
    const struct {
        int status;
        QByteArray body;
        Case expected;
        QString message;
    } cases[] = {
        {200, R"({"output_text":"","output":[{"content":[{"type":"output_text","text":"{\"title\":\"x\"}"}]}]})",
         Case::decoding, ""},
        {200, R"({"output":[{"type":"reasoning"}]})", Case::missingResult,
         "OpenAI response did not contain structured notes JSON."},
        {200, R"([{"output_text":"{}"}])", Case::missingResult, "OpenAI response did not contain structured notes JSON."},
        {200, "<html>", Case::decoding, ""},
        {200, R"({"output_text":"{\"tldr\":\"no title\"}"})", Case::decoding, ""},
        {429, R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota"}})", Case::api,
         "OpenAI summarization failed (HTTP 429): You exceeded your current quota"},
        {503, "", Case::api, "OpenAI summarization failed (HTTP 503): Unknown error."},
    };
    for (const auto& c : cases) {
        server.enqueue("POST", "/v1/responses", HttpReply::json(c.body, c.status));
        try {
            awaitTask(openAI().summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));
            ADD_FAILURE() << "no error for " << c.body.toStdString();
        } catch (const OpenAISummarizerError& e) {
            EXPECT_EQ(e.kind(), c.expected) << c.body.toStdString();
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
            if (c.expected == Case::decoding) {
                EXPECT_TRUE(e.message().startsWith("Could not parse the OpenAI notes JSON: "));
            }
        }
    }
}

namespace {

// A summarizer that answers from a script and counts its calls.
class ScriptedSummarizer : public Summarizer {
public:
    explicit ScriptedSummarizer(std::optional<QString> title) : m_title(std::move(title)) {}
    mutable int calls = 0;
    QCoro::Task<MeetingNotes> summarize(AttributedTranscript, std::optional<QString>, NoteStyle) const override
    {
        ++calls;
        return answer(m_title);
    }

private:
    static QCoro::Task<MeetingNotes> answer(std::optional<QString> title)
    {
        if (!title)
            throw OvikError("Scripted", 7, "scripted failure");
        MeetingNotes notes;
        notes.title = *title;
        co_return notes;
    }
    std::optional<QString> m_title;
};

} // namespace

TEST_F(SummarizerTest, FallbackTriesTheSecondOnlyWhenTheFirstFails)
{
    auto ok = std::make_shared<ScriptedSummarizer>(QString("first"));
    auto second = std::make_shared<ScriptedSummarizer>(QString("second"));
    EXPECT_EQ(awaitTask(FallbackSummarizer(ok, second).summarize(meeting(), std::nullopt, NoteStyle::meetingSummary)).title,
              "first");
    EXPECT_EQ(second->calls, 0);

    auto failing = std::make_shared<ScriptedSummarizer>(std::nullopt);
    auto failing2 = std::make_shared<ScriptedSummarizer>(std::nullopt);
    EXPECT_THROW(awaitTask(FallbackSummarizer(failing, failing2).summarize(meeting(), std::nullopt, NoteStyle::meetingSummary)),
                 OvikError);
    EXPECT_EQ(failing2->calls, 1);

    // The usual pair: Anthropic overloaded, OpenAI answers.
    server.on("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"Overloaded"}})", 529));
    server.on("POST", "/v1/responses", HttpReply::json(openAIReply(R"({"title":"From OpenAI"})")));
    const FallbackSummarizer pair(std::make_shared<ClaudeSummarizer>(claude()), std::make_shared<OpenAISummarizer>(openAI()));
    const MeetingNotes fromOpenAI = awaitTask(pair.summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));
    EXPECT_EQ(fromOpenAI.title, "From OpenAI");
    ASSERT_EQ(usageLines().size(), 1);
    EXPECT_TRUE(isUsage(usageLines()[0], "openai", "gpt-5-mini", "summary", 10, 5));
    // The notes carry why the first service did not make them.
    try {
        ASSERT_TRUE(fromOpenAI.firstServiceFailure);
        std::rethrow_exception(fromOpenAI.firstServiceFailure);
    } catch (const ClaudeSummarizerError& e) {
        EXPECT_EQ(e.status(), 529);
    }
    EXPECT_FALSE(awaitTask(FallbackSummarizer(ok, second).summarize(meeting(), std::nullopt, NoteStyle::meetingSummary))
                     .firstServiceFailure);

    // Both fail: the caller sees both errors, the first one's first.
    server.on("POST", "/v1/responses", HttpReply::json(R"({"error":{"message":"bad key"}})", 401));
    try {
        awaitTask(pair.summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));
        FAIL() << "no error";
    } catch (const SummarizersFailedError& e) {
        EXPECT_EQ(e.message(), "Anthropic summarization failed (HTTP 529): Overloaded — asked instead: OpenAI "
                               "summarization failed (HTTP 401): bad key");
        EXPECT_THROW(std::rethrow_exception(e.first()), ClaudeSummarizerError);
        EXPECT_THROW(std::rethrow_exception(e.second()), OpenAISummarizerError);
    }
    // A refused key or used-up credit first, a failing service second: both
    // are told too, so waiting for the second is not given up.
    const struct {
        int status;
        const char* body;
    } firsts[] = {
        {401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"},
        {400, R"({"type":"error","error":{"message":"Your credit balance is too low to access the Anthropic API."}})"},
    };
    server.on("POST", "/v1/responses", HttpReply::json(R"({"error":{"message":"The server had an error"}})", 500));
    for (const auto& first : firsts) {
        SCOPED_TRACE(first.status);
        server.on("POST", "/v1/messages", HttpReply::json(first.body, first.status));
        try {
            awaitTask(pair.summarize(meeting(), std::nullopt, NoteStyle::meetingSummary));
            FAIL() << "no error";
        } catch (const SummarizersFailedError& e) {
            EXPECT_THROW(std::rethrow_exception(e.first()), ClaudeSummarizerError);
            EXPECT_THROW(std::rethrow_exception(e.second()), OpenAISummarizerError);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "only the first was told: " << e.what();
        }
    }
}
