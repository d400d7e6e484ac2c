#include "ChatTestSupport.h"

#include "App/Chat/ChatToolbox.h"
#include "App/Inbound/CalendarEventCreator.h"
#include "Core/OvikCloud.h"
#include "Intelligence/ClaudeAgent.h"
#include "Store/ActionProposal.h"
#include "Store/ReplyProposal.h"
#include "Store/TaskTypes.h"
#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsFormat.h"

#include "AwaitTask.h"
#include "Intelligence/ActionDrafts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <vector>

using namespace ovik;
using namespace ovik::test;

namespace {

using ChatSessionTest = ChatTest;

QString textOf(const ChatMessage& message)
{
    QStringList texts;
    for (const ChatMessage::Part& part : message.parts)
        if (part.kind == ChatMessage::Part::Kind::text)
            texts.append(part.text.value_or(QString()));
    return texts.join(QLatin1Char('|'));
}

// The parts as "kind:text[:tool:status]" lines.
QStringList partsOf(const ChatMessage& message)
{
    QStringList out;
    for (const ChatMessage::Part& part : message.parts) {
        switch (part.kind) {
        case ChatMessage::Part::Kind::text:
            out.append("text:" + part.text.value_or(QString()));
            break;
        case ChatMessage::Part::Kind::thought:
            out.append("thought:" + part.text.value_or(QString()));
            break;
        case ChatMessage::Part::Kind::image:
            out.append("image:" + part.mediaType.value_or(QString()));
            break;
        case ChatMessage::Part::Kind::tool: {
            const char* status = !part.toolStatus ? "none"
                                 : *part.toolStatus == ChatMessage::Part::ToolStatus::running ? "running"
                                 : *part.toolStatus == ChatMessage::Part::ToolStatus::done    ? "done"
                                                                                              : "failed";
            out.append("tool:" + part.toolName.value_or(QString()) + ":" + part.text.value_or(QString()) + ":" + status);
            break;
        }
        }
    }
    return out;
}

} // namespace

// ---- sending, restoring, screen questions -------------------------------------------

TEST_F(ChatSessionTest, BlankDraftsAndSendsDuringAReplyChangeNothing)
{
    auto chat = ChatSession::make("c1");
    chat->setDraftText(" \n\t ");
    chat->send();
    EXPECT_EQ(chat->draftText(), " \n\t ");
    EXPECT_TRUE(chat->messages().isEmpty());
    EXPECT_TRUE(chatLog().isEmpty());

    // A reply that does not end while the test looks.
    setAnthropicKey();
    HttpReply slow = streamed(textBlock(0, "slow") + stop("end_turn"));
    slow.delayMs = 1500;
    anthropic.on("POST", "/v1/messages", slow);
    chat->setDraftText("first");
    chat->send();
    ASSERT_TRUE(chat->isThinking());
    chat->setDraftText("second");
    chat->send();
    EXPECT_EQ(chat->draftText(), "second");
    EXPECT_EQ(chat->messages().size(), 2);  // the user's turn and the pending reply
    ASSERT_TRUE(waitForReply(*chat));
}

TEST_F(ChatSessionTest, RestoreMapsRolesImagesAndEmptyRows)
{
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-100);
    const struct {
        QString role;
        QString text;
        std::optional<QByteArray> image;
        ChatMessage::Role expectedRole;
        QStringList expectedParts;
    } rows[] = {
        {"user", "hello", std::nullopt, ChatMessage::Role::user, {"text:hello"}},
        {"User", "caps", std::nullopt, ChatMessage::Role::assistant, {"text:caps"}},
        {"assistant", "", QByteArray("jpegbytes"), ChatMessage::Role::assistant, {"image:image/jpeg"}},
        {"user", "", std::nullopt, ChatMessage::Role::user, {"text: "}},
        {"user", "look", QByteArray("png"), ChatMessage::Role::user, {"image:image/jpeg", "text:look"}},
    };
    QList<ChatLogEntry*> entries;
    int i = 0;
    for (const auto& row : rows)
        entries.append(new ChatLogEntry(row.role, row.text, "c1", std::nullopt, row.image, t0.addSecs(i++)));
    auto chat = ChatSession::make("c1");
    chat->setDraftText("typed");
    chat->restore(entries);
    ASSERT_EQ(chat->messages().size(), std::size(rows));
    for (qsizetype k = 0; k < chat->messages().size(); ++k) {
        EXPECT_EQ(chat->messages()[k].role, rows[k].expectedRole) << k;
        EXPECT_EQ(partsOf(chat->messages()[k]), rows[k].expectedParts) << k;
        EXPECT_FALSE(chat->messages()[k].isPending);
    }
    EXPECT_EQ(chat->draftText(), "");
    EXPECT_FALSE(chat->hasNewTurns());
    qDeleteAll(entries);
}

TEST_F(ChatSessionTest, RestoreFromLogTakesOnlyItsConversationInOrder)
{
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-100);
    context().insert(new ChatLogEntry("assistant", "second", "window-x", std::nullopt, std::nullopt, t0.addSecs(2)));
    context().insert(new ChatLogEntry("user", "other", "meeting-y", std::nullopt, std::nullopt, t0.addSecs(1)));
    context().insert(new ChatLogEntry("user", "first", "window-x", std::nullopt, std::nullopt, t0.addSecs(1)));
    context().save();
    auto chat = ChatSession::make("window-x");
    ASSERT_TRUE(chat->restoreFromLog());
    ASSERT_EQ(chat->messages().size(), 2);
    EXPECT_EQ(textOf(chat->messages()[0]), "first");
    EXPECT_EQ(textOf(chat->messages()[1]), "second");
    EXPECT_FALSE(ChatSession::make("window-none")->restoreFromLog());
}

TEST_F(ChatSessionTest, ScreenQuestionStartsOverAndLogsTheShortText)
{
    auto chat = ChatSession::make("notch-1");
    chat->setDraftText("old");
    chat->send();  // no key: the user's turn and the key message
    ASSERT_EQ(chat->messages().size(), 2);

    chat->askAboutScreen("IMG", "image/png", std::nullopt);
    ASSERT_GE(chat->messages().size(), 1);
    EXPECT_EQ(partsOf(chat->messages()[0]),
              (QStringList{"image:image/png",
                           "text:I'm looking at this screen. Tell me what you see and what I should do. I'll ask "
                           "follow-up questions after this."}));
    const QList<ChatLogEntry*> log = chatLog();
    ChatLogEntry* asked = nullptr;
    for (ChatLogEntry* row : log)
        if (row->imageData())
            asked = row;
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->text(), "Asked about this screen");
    EXPECT_EQ(*asked->imageData(), "IMG");

    auto again = ChatSession::make("notch-1");
    ASSERT_TRUE(again->restoreFromLog());
    bool found = false;
    for (const ChatMessage& m : again->messages())
        found = found || partsOf(m) == QStringList{"image:image/jpeg", "text:Asked about this screen"};
    EXPECT_TRUE(found);
}

// ---- the reply pipeline ---------------------------------------------------------------

TEST_F(ChatSessionTest, WithoutAnyKeyTheKeyMessageIsAddedAndNothingIsSent)
{
    for (auto [choice, expected] : {std::pair{OvikLanguageChoice::english,
                                              QString::fromUtf8("An OpenAI or Anthropic key is required — add one in Settings.")},
                                    std::pair{OvikLanguageChoice::korean,
                                              QString::fromUtf8("OpenAI 또는 Anthropic 키가 필요해요 — 설정에서 추가해 주세요.")}}) {
        OvikLanguageResolver::setChoice(choice);
        auto chat = ChatSession::make("k");
        chat->setDraftText("hi");
        chat->send();
        ASSERT_EQ(chat->messages().size(), 2);
        EXPECT_EQ(textOf(chat->messages()[1]), expected);
        EXPECT_FALSE(chat->messages()[1].isPending);
        EXPECT_FALSE(chat->isThinking());
    }
    EXPECT_EQ(anthropic.requestCount(), 0);
    EXPECT_EQ(openAI.requestCount(), 0);
    EXPECT_EQ(progress->count(CompanionProgress::Event::chatTurn), 0);
}

// The user sends; the agent searches the memories; the next request carries
// the tool result made from the stored memories; the answer streams into
// the message (thought, finished step, text); both turns are stored.
TEST_F(ChatSessionTest, AgentReplyWithAMemorySearchEndToEnd)
{
    const struct {
        OvikLanguageChoice language;
        QString question;
        QString answer;
        QString summary;
    } cases[] = {
        {OvikLanguageChoice::english, "What do I drink?", "You drink flat whites.", "1 memories"},
        {OvikLanguageChoice::korean, QString::fromUtf8("나 뭐 마셔?"), QString::fromUtf8("플랫화이트를 마셔요."),
         QString::fromUtf8("기억 1개")},
    };
    setAnthropicKey();
    addFact("Drinks flat whites every morning", "preference", QDateTime::currentDateTimeUtc().addDays(-2));
    addFact("Works on the Q3 plan", "project", QDateTime::currentDateTimeUtc().addDays(-1));
    int conversation = 0;
    for (const auto& c : cases) {
        OvikLanguageResolver::setChoice(c.language);
        anthropic.clearRequests();
        anthropic.enqueue("POST", "/v1/messages",
                          streamed(thinkingBlock(0, "Check memory.")
                                   + toolBlock(1, "toolu_1", "search_memory", R"({"query":"whites"})")
                                   + stop("tool_use")));
        anthropic.enqueue("POST", "/v1/messages", streamed(textBlock(0, c.answer) + stop("end_turn")));
        const QString id = "c" + QString::number(conversation++);
        auto chat = ChatSession::make(id);
        chat->setDraftText(c.question);
        chat->send();
        ASSERT_TRUE(chat->isThinking());
        ASSERT_TRUE(waitForReply(*chat));

        ASSERT_EQ(anthropic.requestCount(), 2);
        const QJsonObject first = jsonOf(anthropic.requests()[0].body);
        EXPECT_TRUE(first.value("system").toString().contains("- Works on the Q3 plan")) << "memory block";
        EXPECT_EQ(first.value("tools").toArray().size(), 8);  // seven chat tools and web search
        const QJsonArray second = jsonOf(anthropic.requests()[1].body).value("messages").toArray();
        const QJsonObject result = second.last().toObject().value("content").toArray().first().toObject();
        EXPECT_EQ(result.value("type").toString(), "tool_result");
        EXPECT_EQ(result.value("tool_use_id").toString(), "toolu_1");
        EXPECT_TRUE(result.value("content").toString().contains("- [preference] Drinks flat whites every morning")
                    || QJsonDocument(result).toJson().contains("- [preference] Drinks flat whites every morning"));

        ASSERT_EQ(chat->messages().size(), 2);
        EXPECT_EQ(partsOf(chat->messages()[1]),
                  (QStringList{"thought:Check memory.", "tool:search_memory:" + c.summary + ":done",
                               "text:" + c.answer}));
        EXPECT_FALSE(chat->messages()[1].isPending);

        QStringList stored;
        for (ChatLogEntry* row : chatLog())
            if (row->conversationId() == id)
                stored.append(row->roleRaw() + ":" + row->text());
        EXPECT_EQ(stored, (QStringList{"user:" + c.question, "assistant:" + c.answer}));
    }
    EXPECT_EQ(progress->count(CompanionProgress::Event::chatTurn), 2);
    EXPECT_EQ(pushes, (QList<double>{3, 3, 3, 3}));
}

TEST_F(ChatSessionTest, AgentFailureWithoutOpenAIKeyShowsTheErrorText)
{
    setAnthropicKey();
    const struct {
        HttpReply reply;
    } cases[] = {
        {HttpReply::json(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", 401)},
        {HttpReply::json(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", 529)},
    };
    for (const auto& c : cases) {
        anthropic.on("POST", "/v1/messages", c.reply);
        auto chat = ChatSession::make("e");
        chat->setDraftText("hi");
        chat->send();
        ASSERT_TRUE(waitForReply(*chat));
        ASSERT_EQ(chat->messages().size(), 2);
        const QString shown = textOf(chat->messages()[1]);
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_NE(shown, "(No response)");
        EXPECT_FALSE(chat->messages()[1].isPending);
        // Only why no answer came: nothing to save as a note.
        EXPECT_TRUE(chat->messages()[1].isFailure);
        EXPECT_TRUE(chat->messageAt(1).value(QStringLiteral("isFailure")).toBool());
    }
    EXPECT_EQ(openAI.requestCount(), 0);
    EXPECT_EQ(progress->count(CompanionProgress::Event::chatTurn), 2);
}

// A reply that told why no answer came stays one when its conversation is
// reopened (from the sidebar, the chat window, the notch): nothing offers to
// save it as a note, while the answer that came after it is a reply.
TEST_F(ChatSessionTest, AFailureReplyStaysOneWhenItsConversationIsReopened)
{
    setAnthropicKey();
    anthropic.enqueue("POST", "/v1/messages",
                      HttpReply::json(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", 529));
    auto chat = ChatSession::make("reopened");
    chat->setDraftText("hi");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    anthropic.on("POST", "/v1/messages",
                 HttpReply::text("data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\","
                                 "\"text\":\"\"}}\n\n"
                                 "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
                                 "\"text\":\"Here it is.\"}}\n\n"
                                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n\n",
                                 200, "text/event-stream"));
    chat->setDraftText("again");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    ASSERT_EQ(chat->messages().size(), 4);
    ASSERT_TRUE(chat->messages()[1].isFailure);
    ASSERT_FALSE(chat->messages()[3].isFailure);
    EXPECT_EQ(textOf(chat->messages()[3]), "Here it is.");

    auto reopened = ChatSession::make("reopened");
    ASSERT_TRUE(reopened->restoreFromLog());
    ASSERT_EQ(reopened->messages().size(), 4);
    const bool expected[] = {false, true, false, false};
    for (qsizetype k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reopened->messages()[k].isFailure, expected[k]);
        EXPECT_EQ(reopened->messageAt(int(k)).value(QStringLiteral("isFailure")).toBool(), expected[k]);
        EXPECT_EQ(textOf(reopened->messages()[k]), textOf(chat->messages()[k]));
    }
}

// A reply that fails says, in the user's language, what happened and what
// to do: the service's own words never make the sentence, and nothing
// promises a try that will not come (used-up credit is not told to wait).
TEST_F(ChatSessionTest, AFailedReplySaysWhatHappenedAndWhatToDoInTheUsersLanguage)
{
    const QString overloadedEn = "The AI provider is overloaded. Try again in a few minutes.";
    const QString overloadedKo = QString::fromUtf8("AI 서버가 잠시 과부하예요. 몇 분 뒤 다시 시도해 주세요.");
    const struct {
        const char* name;
        bool anthropic;  // the Anthropic key alone; otherwise the OpenAI key alone
        HttpReply reply;
        QString english;
        QString korean;
    } cases[] = {
        {"anthropicKeyRefused", true,
         HttpReply::json(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", 401),
         "The Anthropic key is invalid or revoked. Paste it again in Settings › AI keys.",
         QString::fromUtf8("Anthropic 키가 잘못됐거나 폐기됐어요. 설정 › AI 키에서 키를 다시 붙여 넣어 주세요.")},
        {"anthropicOverloaded", true,
         HttpReply::json(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", 529),
         overloadedEn, overloadedKo},
        {"openAIKeyRefused", false,
         HttpReply::json(R"({"error":{"message":"Incorrect API key provided: sk-test***1234.","type":"invalid_request_error","code":"invalid_api_key"}})", 401),
         "The OpenAI key is invalid. Paste it again in Settings › AI keys.",
         QString::fromUtf8("OpenAI 키가 잘못됐어요. 설정 › AI 키에서 키를 다시 붙여 넣어 주세요.")},
        {"openAIUnavailable", false,
         HttpReply::json(R"({"error":{"message":"The server is overloaded or not ready yet.","type":"server_error","code":null}})", 503),
         overloadedEn, overloadedKo},
        {"openAIQuota", false,
         HttpReply::json(R"({"error":{"message":"You exceeded your current quota, please check your plan and billing details.","type":"insufficient_quota","code":"insufficient_quota"}})", 429),
         "Your OpenAI credit is used up. Top up at https://platform.openai.com › Billing, or enter another OpenAI key "
         "in Settings › AI keys.",
         QString::fromUtf8("OpenAI 크레딧이 다 떨어졌어요. https://platform.openai.com › Billing에서 충전하거나, 설정 › "
                           "AI 키에 다른 OpenAI 키를 넣어주세요.")},
        // A whole reply that is no event stream (a plain message) came
        // whole: it could not be read, it was not cut.
        {"anthropicUnreadable", true,
         HttpReply::json(R"({"id":"msg_1","type":"message","content":[{"type":"text","text":"Hi"}]})"),
         "The reply came but couldn't be read. Try again.",
         QString::fromUtf8("응답은 왔지만 읽을 수 없었어요. 다시 시도해 주세요.")},
        {"openAIUnreadable", false, HttpReply::text("<html><body>Gateway</body></html>", 200, "text/html"),
         "The reply came but couldn't be read. Try again.",
         QString::fromUtf8("응답은 왔지만 읽을 수 없었어요. 다시 시도해 주세요.")},
    };
    for (const auto& c : cases) {
        for (const bool korean : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (korean ? " in Korean" : " in English"));
            OvikLanguageResolver::setChoice(korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
            KeychainStore::remove(ApiKeyKind::anthropic);
            KeychainStore::remove(ApiKeyKind::openAI);
            if (c.anthropic) {
                setAnthropicKey();
                anthropic.on("POST", "/v1/messages", c.reply);
            } else {
                setOpenAIKey();
                openAI.on("POST", "/v1/responses", c.reply);
            }
            auto chat = ChatSession::make(QString::fromUtf8(c.name) + (korean ? "-ko" : "-en"));
            chat->setDraftText("hi");
            chat->send();
            ASSERT_TRUE(waitForReply(*chat));
            ASSERT_EQ(chat->messages().size(), 2);
            EXPECT_EQ(textOf(chat->messages()[1]), korean ? c.korean : c.english);
            EXPECT_FALSE(chat->messages()[1].isPending);
        }
    }
}

// A chat turn whose only kept key is no key of its service (an Anthropic
// key kept as OpenAI's, an invite code) sends nothing and says so, as a key
// problem in the user's language, never as the network.
TEST_F(ChatSessionTest, AKeptKeyThatIsNotTheServicesKeyIsNeverSentWithAChatTurn)
{
    const struct {
        const char* kept;
        QString english;
        QString korean;
    } cases[] = {
        {"sk-ant-api03-kept-as-openai",
         "The key kept as the OpenAI key is an Anthropic key (sk-ant-…), so nothing was sent to OpenAI. Put the OpenAI "
         "key in Settings › API Keys.",
         QString::fromUtf8("OpenAI 키로 저장된 게 Anthropic 키(sk-ant-…)라서 OpenAI에 보내지 않았어요. 설정 › API 키에 "
                           "OpenAI 키를 넣어 주세요.")},
        {"jane@example.com.1766140000.abcdefghijklmnopqrstuvwxyz",
         "The key kept as the OpenAI key is an invite code, not a key, so nothing was sent to OpenAI. Put the OpenAI "
         "key in Settings › API Keys.",
         QString::fromUtf8("OpenAI 키로 저장된 건 키가 아니라 초대 코드라서 OpenAI에 보내지 않았어요. 설정 › API 키에 "
                           "OpenAI 키를 넣어 주세요.")},
    };
    openAI.on("POST", "/v1/responses", HttpReply::json(R"({"output_text":"Sent anyway."})"));
    for (const auto& c : cases) {
        for (const bool korean : {false, true}) {
            SCOPED_TRACE(std::string(c.kept) + (korean ? " in Korean" : " in English"));
            OvikLanguageResolver::setChoice(korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
            KeychainStore::remove(ApiKeyKind::anthropic);
            KeychainStore::save(QString::fromLatin1(c.kept), ApiKeyKind::openAI);
            auto chat = ChatSession::make(QStringLiteral("kept-") + (korean ? "ko" : "en"));
            chat->setDraftText("hi");
            chat->send();
            ASSERT_TRUE(waitForReply(*chat));
            ASSERT_EQ(chat->messages().size(), 2);
            EXPECT_EQ(textOf(chat->messages()[1]), korean ? c.korean : c.english);
        }
    }
    EXPECT_EQ(openAI.requestCount(), 0);
    EXPECT_EQ(anthropic.requestCount(), 0);
}

// The agent fails and the OpenAI chat asked instead fails too: the reply
// tells what each service did in the user's language, as a recording's
// pass does; a refused or unsendable Anthropic key is named with the way to
// it, and the services' own words stay out.
TEST_F(ChatSessionTest, BothServicesFailingAreToldInTheUsersLanguageNamingARefusedKey)
{
    const HttpReply refused =
        HttpReply::json(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", 401);
    const HttpReply overloaded =
        HttpReply::json(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", 529);
    const HttpReply failing = HttpReply::json(R"({"error":{"message":"Internal server error","type":"server_error"}})", 500);
    const struct {
        const char* name;
        const char* anthropicKey;
        HttpReply anthropicReply;
        QString english;
        QString korean;
    } cases[] = {
        {"refused", "sk-ant-api03-chat-refused", refused,
         "Anthropic refused the API key. Check the Anthropic key in Settings › API Keys. The OpenAI service, asked "
         "instead, is busy or failing right now.",
         QString::fromUtf8("Anthropic이 API 키를 거절했어요. 설정 › API 키에서 Anthropic 키를 확인해 주세요. 대신 물어본 "
                           "OpenAI 서버는 지금 바쁘거나 오류를 냈어요.")},
        {"unsendable", "sk-proj-kept-as-anthropic", refused,
         "The key kept as the Anthropic key is an OpenAI key (sk-…), so nothing was sent to Anthropic. Put the "
         "Anthropic key in Settings › API Keys. The OpenAI service, asked instead, is busy or failing right now.",
         QString::fromUtf8("Anthropic 키로 저장된 게 OpenAI 키(sk-…)라서 Anthropic에 보내지 않았어요. 설정 › API 키에 "
                           "Anthropic 키를 넣어 주세요. 대신 물어본 OpenAI 서버는 지금 바쁘거나 오류를 냈어요.")},
        {"overloaded", "sk-ant-api03-chat-busy", overloaded,
         "The Anthropic service is busy or failing right now. The OpenAI service, asked instead, is busy or failing "
         "too.",
         QString::fromUtf8("Anthropic 서버가 지금 바쁘거나 오류를 냈어요. 대신 물어본 OpenAI 서버도 바쁘거나 오류를 "
                           "냈어요.")},
        // A whole reply the chat cannot read is not a connection cut.
        {"unreadable", "sk-ant-api03-chat-unreadable",
         HttpReply::json(R"({"id":"msg_1","type":"message","content":[{"type":"text","text":"Hi"}]})"),
         "The reply from Anthropic couldn't be read. The OpenAI service, asked instead, is busy or failing right now.",
         QString::fromUtf8("Anthropic의 응답을 읽을 수 없었어요. 대신 물어본 OpenAI 서버는 지금 바쁘거나 오류를 "
                           "냈어요.")},
    };
    setOpenAIKey();
    openAI.on("POST", "/v1/responses", failing);
    for (const auto& c : cases) {
        for (const bool korean : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (korean ? " in Korean" : " in English"));
            OvikLanguageResolver::setChoice(korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
            KeychainStore::save(QString::fromLatin1(c.anthropicKey), ApiKeyKind::anthropic);
            anthropic.on("POST", "/v1/messages", c.anthropicReply);
            anthropic.clearRequests();
            const int openAIBefore = openAI.requestCount();
            auto chat = ChatSession::make(QStringLiteral("both-") + c.name + (korean ? "-ko" : "-en"));
            chat->setDraftText("hi");
            chat->send();
            ASSERT_TRUE(waitForReply(*chat));
            ASSERT_EQ(chat->messages().size(), 2);
            EXPECT_EQ(textOf(chat->messages()[1]), korean ? c.korean : c.english);
            EXPECT_EQ(openAI.requestCount(), openAIBefore + 1);
            if (QByteArray(c.name) == "unsendable") {
                EXPECT_EQ(anthropic.requestCount(), 0) << "the kept key was sent";
            }
        }
    }
}

TEST_F(ChatSessionTest, AgentFailureFallsBackToTheOpenAIChatWithThePromptAlone)
{
    setAnthropicKey();
    setOpenAIKey();
    addFact("Secret fact for the memory block", "fact", QDateTime::currentDateTimeUtc());
    anthropic.on("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"bad key"}})", 401));
    openAI.on("POST", "/v1/responses", HttpReply::json(R"({"output_text":"From OpenAI."})"));
    auto chat = ChatSession::make("f");
    chat->setContextBlock(QStringLiteral("MEETING CONTEXT"));
    chat->setDraftText("hi");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    ASSERT_EQ(openAI.requestCount(), 1);
    const QJsonObject body = jsonOf(openAI.lastRequest().body);
    EXPECT_EQ(body.value("model").toString(), "gpt-4o-mini");
    EXPECT_EQ(body.value("max_output_tokens").toInt(), 1500);
    const QByteArray raw = openAI.lastRequest().body;
    EXPECT_FALSE(raw.contains("Secret fact")) << "no memory";
    EXPECT_FALSE(raw.contains("Right now it is")) << "no time";
    EXPECT_FALSE(raw.contains("MEETING CONTEXT")) << "no context";
    EXPECT_EQ(textOf(chat->messages().last()), "From OpenAI.");
    // An answer, though the first service failed: it can be kept.
    EXPECT_FALSE(chat->messages().last().isFailure);
}

TEST_F(ChatSessionTest, OnlyAnOpenAIKeyAsksTheOpenAIChat)
{
    setOpenAIKey();
    openAI.on("POST", "/v1/responses", HttpReply::json(R"({"output_text":"[BROWSER: find a flight]"})"));
    auto chat = ChatSession::make("o");
    chat->setDraftText("book me a flight");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    EXPECT_EQ(anthropic.requestCount(), 0);
    EXPECT_EQ(textOf(chat->messages().last()), "(No response)");
    EXPECT_EQ(chat->proposedBrowserTask(), std::optional<QString>("find a flight"));
}

TEST_F(ChatSessionTest, CalendarAndEmailTagsActInOrderAndTheDraftBecomesAProposal)
{
    setAnthropicKey();
    CalendarEventCreator::setCalendarFilePathForTesting(home().home() + "/calendar.ics");
    UserDefaults::standard().setInteger(QStringLiteral("autonomyLevel"), qint64(AutonomyLevel::draftComms));
    const QString reply = QString::fromUtf8(
        "Done.\n"
        "[CALENDAR: {\"title\":\"Design review\",\"start\":\"2026-03-06T15:00\"}]\n"
        "[EMAIL: {\"to\":\"mina@example.com\",\"subject\":\"Notes\",\"body\":\"Hi Mina\"}]");
    anthropic.on("POST", "/v1/messages", streamed(textBlock(0, reply) + stop("end_turn")));
    auto chat = ChatSession::make("t");
    chat->setDraftText("schedule and mail");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    ASSERT_EQ(chat->messages().size(), 4);
    EXPECT_EQ(textOf(chat->messages()[1]), "Done.");
    EXPECT_TRUE(textOf(chat->messages()[2]).startsWith(QString::fromUtf8("✅ 캘린더에 추가했어요 — Design review, ")))
        << textOf(chat->messages()[2]).toStdString();
    EXPECT_EQ(textOf(chat->messages()[3]),
              QString::fromUtf8("✉️ 초안을 준비했어요 — mina@example.com, \"Notes\". 투두 레일의 답장 대기에서 한 번에 "
                                "승인하면 발송돼요. (자율도를 '루틴 처리+발송'으로 올리면 바로 보냅니다.)"));
    QFile ics(home().home() + "/calendar.ics");
    ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
    const QByteArray calendar = ics.readAll();
    EXPECT_TRUE(calendar.contains("Design review"));
    const QList<ReplyProposal*> proposals = context().fetch(FetchDescriptor<ReplyProposal>());
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0]->sourceRaw(), "gmail");
    EXPECT_EQ(proposals[0]->channel(), "mina@example.com");
    EXPECT_EQ(proposals[0]->draft(), "Hi Mina");
    CalendarEventCreator::setCalendarFilePathForTesting(QString());
}

// At level off a calendar tag writes no event: it waits in the bell as a
// calendar proposal that the user accepts there.
TEST_F(ChatSessionTest, AtLevelOffACalendarTagBecomesAProposalInTheBell)
{
    setAnthropicKey();
    CalendarEventCreator::setCalendarFilePathForTesting(home().home() + "/calendar.ics");
    UserDefaults::standard().setInteger(QStringLiteral("autonomyLevel"), qint64(AutonomyLevel::off));
    const QString reply = QString::fromUtf8(
        "Sure.\n[CALENDAR: {\"title\":\"Design review\",\"start\":\"2026-03-06T15:00\",\"location\":\"Room 4\"}]");
    anthropic.on("POST", "/v1/messages", streamed(textBlock(0, reply) + stop("end_turn")));
    auto chat = ChatSession::make("cal-off");
    chat->setDraftText("add the review");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    ASSERT_EQ(chat->messages().size(), 3);
    EXPECT_TRUE(textOf(chat->messages()[2]).startsWith(QString::fromUtf8("📅 일정을 제안했어요 — Design review, ")))
        << textOf(chat->messages()[2]).toStdString();
    EXPECT_FALSE(QFile::exists(home().home() + "/calendar.ics"));
    const QList<ActionProposal*> proposals = context().fetch(FetchDescriptor<ActionProposal>());
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0]->kindRaw(), "calendar");
    EXPECT_EQ(proposals[0]->stateRaw(), "proposed");
    EXPECT_EQ(proposals[0]->sourceRaw(), "chat");
    const QJsonObject payload = QJsonDocument::fromJson(proposals[0]->payloadJSON().toUtf8()).object();
    EXPECT_EQ(payload.value("title").toString(), "Design review");
    EXPECT_EQ(payload.value("start").toString(), "2026-03-06T15:00");
    EXPECT_EQ(payload.value("durationMinutes").toInt(), 60);
    EXPECT_EQ(payload.value("location").toString(), "Room 4");
    EXPECT_FALSE(proposals[0]->question().isEmpty());
    CalendarEventCreator::setCalendarFilePathForTesting(QString());
}

TEST_F(ChatSessionTest, UnreadableCalendarStartAndMissingGmailSayWhy)
{
    setAnthropicKey();
    UserDefaults::standard().setInteger(QStringLiteral("autonomyLevel"), qint64(AutonomyLevel::sendRoutine));
    const QString reply = QString::fromUtf8(
        "[CALENDAR: {\"title\":\"A\",\"start\":\"next Tuesday\"}]\n"
        "[EMAIL: {\"to\":\"a@example.com\",\"subject\":\"S\",\"body\":\"B\"}]");
    anthropic.on("POST", "/v1/messages", streamed(textBlock(0, reply) + stop("end_turn")));
    auto chat = ChatSession::make("t2");
    chat->setDraftText("go");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    // A calendar payload whose start is no date still reaches the action,
    // which says why no event was made, before the e-mail's reason.
    ASSERT_EQ(chat->messages().size(), 4);
    EXPECT_EQ(textOf(chat->messages()[1]), "(No response)");
    EXPECT_EQ(textOf(chat->messages()[2]),
              QString::fromUtf8("⚠️ 캘린더 등록 실패: 시작 시간을 해석하지 못했어요 (next Tuesday)"));
    EXPECT_EQ(textOf(chat->messages()[3]),
              QString::fromUtf8("⚠️ Gmail 연결이 없어 보낼 수 없었어요 — 커넥터에서 Gmail을 연결해 주세요."));
    CalendarEventDraft draft;
    draft.title = "A";
    draft.start = "next Tuesday";
    awaitTask(chat->addCalendarEvent(draft));
    EXPECT_EQ(textOf(chat->messages().last()), QString::fromUtf8("⚠️ 캘린더 등록 실패: 시작 시간을 해석하지 못했어요 (next Tuesday)"));
}

// At "routine + send" an e-mail tag goes out at once through the saved Gmail
// connection, and no proposal waits; a refused send says why.
TEST_F(ChatSessionTest, AtSendRoutineAnEmailTagIsSentThroughGmail)
{
    FakeHttpServer composio;
    ASSERT_TRUE(composio.listen());
    UserDefaults::standard().setString(OvikCloud::composioHostKey, composio.baseUrl());
    home().writeFile(QStringLiteral(".ovik/connections.json"),
                     R"({"userId":"u1","composioApiKey":"ck_file","connectedAccounts":{"GMAIL":"ca_g"}})");
    setAnthropicKey();
    UserDefaults::standard().setInteger(QStringLiteral("autonomyLevel"), qint64(AutonomyLevel::sendRoutine));
    const QString sendPath = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
    const QString reply =
        QString::fromUtf8("[EMAIL: {\"to\":\"mina@example.com\",\"subject\":\"Notes\",\"body\":\"Hi Mina\"}]");
    anthropic.on("POST", "/v1/messages", streamed(textBlock(0, reply) + stop("end_turn")));

    composio.on("POST", sendPath, HttpReply::json(R"({"successful":true,"data":{}})"));
    auto chat = ChatSession::make("send");
    chat->setDraftText("mail mina");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    EXPECT_EQ(textOf(chat->messages().last()), QString::fromUtf8("📤 보냈어요 — mina@example.com, \"Notes\""));
    ASSERT_EQ(composio.requestCount(), 1);
    const QJsonObject arguments =
        QJsonDocument::fromJson(composio.lastRequest().body).object().value("arguments").toObject();
    EXPECT_EQ(arguments.value("recipient_email").toString(), "mina@example.com");
    EXPECT_EQ(arguments.value("subject").toString(), "Notes");
    EXPECT_TRUE(arguments.value("body").toString().contains("Hi Mina"));
    EXPECT_TRUE(context().fetch(FetchDescriptor<ReplyProposal>()).isEmpty());

    composio.on("POST", sendPath, HttpReply::json(R"({"successful":false,"error":"quota exceeded"})"));
    auto refused = ChatSession::make("refused");
    refused->setDraftText("mail mina again");
    refused->send();
    ASSERT_TRUE(waitForReply(*refused));
    EXPECT_TRUE(textOf(refused->messages().last()).startsWith(QString::fromUtf8("⚠️ 이메일 발송 실패: ")))
        << textOf(refused->messages().last()).toStdString();
    EXPECT_EQ(composio.requestCount(), 2);
}

// Tool steps close by their own tool-use id: two calls of one tool in a
// round keep their own summaries; a step that already finished stays.
TEST_F(ChatSessionTest, ToolStepsCloseByTheirOwnId)
{
    auto chat = ChatSession::make("ids");
    chat->setDraftText("x");
    chat->send();  // no key: two plain messages
    chat->appendAssistantMessage("holder");
    const QUuid id = chat->messages().last().id();
    chat->applyAgentEvent(ClaudeAgentEvent::thinking("a"), id);
    chat->applyAgentEvent(ClaudeAgentEvent::thinking("b"), id);
    chat->applyAgentEvent(ClaudeAgentEvent::toolStarted("t1", "search_memory", ""), id);
    chat->applyAgentEvent(ClaudeAgentEvent::toolStarted("t2", "search_memory", ""), id);
    chat->relabelToolStep(id, "search_memory", R"({"query":"first"})");
    chat->applyAgentEvent(ClaudeAgentEvent::toolFinished("t1", "search_memory", "one", true), id);
    chat->applyAgentEvent(ClaudeAgentEvent::toolFinished("t1", "search_memory", "again", false), id);
    chat->relabelToolStep(id, "search_memory", R"({"query":"second"})");
    chat->applyAgentEvent(ClaudeAgentEvent::webSearch(""), id);
    chat->applyAgentEvent(ClaudeAgentEvent::thinking("c"), id);
    EXPECT_EQ(partsOf(chat->messages().last()),
              (QStringList{"text:holder", "thought:ab", "tool:search_memory:one:done",
                           "tool:search_memory:Searching memory: second:running", "tool:web_search:Web search: :done",
                           "thought:c"}));
    chat->applyAgentEvent(ClaudeAgentEvent::toolFinished("t2", "search_memory", "two", false), id);
    EXPECT_EQ(partsOf(chat->messages().last())[3], "tool:search_memory:two:failed");
    // A message that is gone takes nothing.
    chat->applyAgentEvent(ClaudeAgentEvent::text("lost"), QUuid::createUuid());
    EXPECT_EQ(partsOf(chat->messages().last()).size(), 6);
}

TEST_F(ChatSessionTest, FinishingAwardsTheDoneStepsOnly)
{
    auto chat = ChatSession::make("aw");
    chat->appendAssistantMessage("pending stand-in");
    const QUuid id = chat->messages().last().id();
    chat->applyAgentEvent(ClaudeAgentEvent::toolStarted("a", "save_note", ""), id);
    chat->applyAgentEvent(ClaudeAgentEvent::toolFinished("a", "save_note", "Saved", true), id);
    chat->applyAgentEvent(ClaudeAgentEvent::toolStarted("b", "run_browser_task", ""), id);
    chat->applyAgentEvent(ClaudeAgentEvent::toolFinished("b", "run_browser_task", "No agent", false), id);
    chat->finishReply(id, "final");
    EXPECT_EQ(progress->count(CompanionProgress::Event::chatTurn), 1);
    EXPECT_EQ(progress->count(CompanionProgress::Event::noteSaved), 1);
    EXPECT_EQ(progress->count(CompanionProgress::Event::browserTask), 0);
    EXPECT_EQ(partsOf(chat->messages().last()).last(), "text:final");
    // Gone: appended as a new message, no reward.
    chat->finishReply(QUuid::createUuid(), "late");
    EXPECT_EQ(textOf(chat->messages().last()), "late");
    EXPECT_EQ(progress->count(CompanionProgress::Event::chatTurn), 1);
}

// A session dropped by its surface mid-reply still finishes and logs it.
// A browser task the model asks for below the broad level waits on its step
// for the user's Run; Cancel, or the surface going, answers the model no.
TEST_F(ChatSessionTest, BrowserTaskWaitsOnItsStepForTheUsersRun)
{
    setAnthropicKey();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    installScript(".superset/bin/codex", "printf '%s\\n' \"$*\" >> \"$HOME/codex-ran\"\necho booked\n");
    const auto codexRan = [this] {
        QFile file(home().home() + "/codex-ran");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The step of the pending message that carries a question, once it shows.
    const auto waitForQuestion = [this](ChatSession& chat) -> std::optional<ChatMessage::Part> {
        std::optional<ChatMessage::Part> found;
        waitUntil([&] {
            for (const ChatMessage& message : chat.messages())
                for (const ChatMessage::Part& part : message.parts)
                    if (part.consentId)
                        found = part;
            return found.has_value();
        }, 30000);
        return found;
    };
    const QString task = "book a table at Mimi for two";

    const struct {
        const char* name;
        int answer;  // 1 Run, 0 Cancel, -1 the surface goes
        QString step;
        bool ran;
    } cases[] = {
        {"run", 1, "Browser task finished", true},
        {"cancel", 0, "Cancelled", false},
        {"surface closed", -1, "Cancelled", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home().home() + "/codex-ran");
        anthropic.clearRequests();
        anthropic.enqueue("POST", "/v1/messages",
                          streamed(toolBlock(0, "toolu_b", "run_browser_task", R"({"task":")" + task.toUtf8() + R"("})")
                                   + stop("tool_use")));
        anthropic.enqueue("POST", "/v1/messages", streamed(textBlock(0, "All right.") + stop("end_turn")));
        auto handle = std::make_unique<ChatSessionHandle>();
        handle->startNew();
        const std::shared_ptr<ChatSession> chat = handle->sharedSession();
        chat->setDraftText("book it");
        chat->send();

        const std::optional<ChatMessage::Part> step = waitForQuestion(*chat);
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(step->toolName, "run_browser_task");
        EXPECT_EQ(step->confirmation, "Hand this task to the browser agent?\n" + task);
        const QVariantMap shown = chat->messageAt(1).value("parts").toList().first().toMap();
        EXPECT_EQ(shown.value("consentId").toString(), *step->consentId);
        // Nothing has run while the question waits.
        EXPECT_EQ(anthropic.requestCount(), 1);
        EXPECT_TRUE(codexRan().isEmpty());

        if (c.answer >= 0)
            ChatSession::answerConsent(*step->consentId, c.answer == 1);
        else
            handle.reset();
        ASSERT_TRUE(waitForReply(*chat));
        ASSERT_EQ(anthropic.requestCount(), 2);
        const QJsonArray second = jsonOf(anthropic.requests()[1].body).value("messages").toArray();
        const QByteArray result = QJsonDocument(second.last().toObject()).toJson();
        EXPECT_EQ(result.contains("The user did not allow this action"), !c.ran) << result.toStdString();
        EXPECT_EQ(codexRan().contains(task.toUtf8()), c.ran);
        const QStringList parts = partsOf(chat->messages()[1]);
        ASSERT_FALSE(parts.isEmpty());
        EXPECT_EQ(parts.first(), QString("tool:run_browser_task:") + c.step + (c.ran ? ":done" : ":failed"));
        EXPECT_FALSE(chat->messages()[1].parts.first().consentId.has_value());
        // A late answer to a question already closed changes nothing.
        ChatSession::answerConsent(*step->consentId, true);
    }
}

TEST_F(ChatSessionTest, DroppingTheSurfaceMidReplyIsSafe)
{
    setAnthropicKey();
    anthropic.on("POST", "/v1/messages", streamed(textBlock(0, "Still here.") + stop("end_turn")));
    {
        auto chat = ChatSession::make("drop");
        chat->setDraftText("hello");
        chat->send();
    }
    ASSERT_TRUE(waitUntil([&] { return chatLog().size() == 2; }, 30000));
    EXPECT_EQ(chatLog().last()->text(), "Still here.");
}

// ---- memory extraction ----------------------------------------------------------------

TEST_F(ChatSessionTest, ExtractionIsSentOnceAndStoresChatFacts)
{
    setAnthropicKey();
    anthropic.on("POST", "/v1/messages",
                 HttpReply::json(R"({"content":[{"type":"tool_use","id":"x","name":"record_memories",
                     "input":{"memories":[{"text":"Likes tea","kind":"preference"}]}}],
                     "usage":{"input_tokens":1,"output_tokens":1}})"));
    auto chat = ChatSession::make("m");
    // Fewer than two messages: not sent, and the flag stays down.
    chat->askAboutScreen("I", "image/png", QStringLiteral("q"));
    ASSERT_TRUE(waitForReply(*chat));
    anthropic.clearRequests();
    chat->restore({});
    chat->extractMemoriesIfNeeded();
    EXPECT_FALSE(chat->memoriesExtracted()) << "no new turns after a restore";

    ChatSession& s = *chat;
    s.setDraftText("I like tea");
    s.send();
    ASSERT_TRUE(waitForReply(s));
    anthropic.clearRequests();
    QSignalSpy ended(chat.get(), &ChatSession::extractionEnded);
    chat->extractMemoriesIfNeeded();
    chat->extractMemoriesIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 30000));
    EXPECT_EQ(anthropic.requestCount(), 1);
    EXPECT_TRUE(anthropic.lastRequest().body.contains("User: I like tea"));
    const QList<MemoryFact*> facts = context().fetch(FetchDescriptor<MemoryFact>());
    ASSERT_EQ(facts.size(), 1);
    EXPECT_EQ(facts[0]->text(), "Likes tea");
    EXPECT_EQ(facts[0]->sourceRaw(), "chat");
    EXPECT_EQ(facts[0]->kindRaw(), "preference");
}

TEST_F(ChatSessionTest, ExtractionNeedsTwoMessages)
{
    setAnthropicKey();
    auto chat = ChatSession::make("few");
    chat->appendAssistantMessage("only one");
    chat->extractMemoriesIfNeeded();
    EXPECT_FALSE(chat->memoriesExtracted());
    EXPECT_EQ(anthropic.requestCount(), 0);
}

// ---- browser tasks --------------------------------------------------------------------

TEST_F(ChatSessionTest, ProposedBrowserTaskRunsThroughCodex)
{
    setOpenAIKey();
    installScript(".superset/bin/codex", "printf '%s\\0' \"$@\" > \"$HOME/codex-args\"\nhead -c 5000 /dev/zero | tr '\\0' 'x'\n");
    openAI.on("POST", "/v1/responses", HttpReply::json(R"({"output_text":"Sure.\n[BROWSER: -rf fill the form]"})"));
    auto chat = ChatSession::make("b");
    chat->setDraftText("fill it");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    ASSERT_EQ(chat->proposedBrowserTask(), std::optional<QString>("-rf fill the form"));
    chat->runProposedBrowserTask();
    EXPECT_TRUE(chat->codexRunning());
    EXPECT_FALSE(chat->proposedBrowserTask());
    const qsizetype count = chat->messages().size();
    chat->runProposedBrowserTask();  // refused while one runs
    EXPECT_EQ(chat->messages().size(), count);
    ASSERT_TRUE(waitUntil([&] { return !chat->codexRunning(); }, 30000));
    EXPECT_EQ(textOf(chat->messages()[count - 2]), QString::fromUtf8("🌐 I'll run this in the browser: -rf fill the form"));
    EXPECT_EQ(textOf(chat->messages().last()), QString(1200, 'x'));
    EXPECT_FALSE(chat->messages().last().isPending);
    QFile args(home().home() + "/codex-args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    QList<QByteArray> given = args.readAll().split('\0');
    given.removeLast();
    EXPECT_EQ(given, (QList<QByteArray>{"exec", "--dangerously-bypass-approvals-and-sandbox", "-c", "use_case=chrome", "--",
                                        "-rf fill the form"}));
}

TEST_F(ChatSessionTest, SilentBrowserTaskEndsWithDone)
{
    setOpenAIKey();
    installScript(".superset/bin/codex", "exit 3\n");
    openAI.on("POST", "/v1/responses", HttpReply::json(R"({"output_text":"[BROWSER: quiet]"})"));
    auto chat = ChatSession::make("b2");
    chat->setDraftText("go");
    chat->send();
    ASSERT_TRUE(waitForReply(*chat));
    chat->runProposedBrowserTask();
    ASSERT_TRUE(waitUntil([&] { return !chat->codexRunning(); }, 30000));
    EXPECT_EQ(textOf(chat->messages().last()), "Done.");
}

// ---- the meal tag and the vitals block ------------------------------------------------

namespace {

MealEntry storedMeal(const QString& label, const QDateTime& at, double calories)
{
    MealEntry meal;
    meal.id = QUuid::createUuid();
    meal.at = at;
    meal.label = label;
    meal.calories = calories;
    meal.loggedBy = "iphone";
    return meal;
}

} // namespace

// A reply with a calendar tag and a meal tag: the calendar message comes
// first, then the meal message; the meal joins the day of its time next to
// what the phone had stored there, the engine reloads it, and the relay is
// asked for a push only while vitals are shared.
TEST_F(ChatSessionTest, MealTagIsLoggedInItsDayAfterTheCalendarMessage)
{
    setAnthropicKey();
    CalendarEventCreator::setCalendarFilePathForTesting(home().home() + "/calendar.ics");
    const struct {
        bool share;
        QList<double> vitalsPushes;
    } cases[] = {{true, {3}}, {false, {}}};
    const QString reply = QString::fromUtf8(
        "Noted, about 520 kcal.\n"
        "[CALENDAR: {\"title\":\"Walk\",\"start\":\"2026-03-06T18:00\"}]\n"
        "[MEAL: {\"label\":\"김치찌개\",\"calories\":520,\"proteinGrams\":22,\"at\":\"12:30\",\"note\":\"estimate\"}]");
    anthropic.on("POST", "/v1/messages", streamed(textBlock(0, reply) + stop("end_turn")));
    int conversation = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share ? "shared" : "not shared");
        ASSERT_TRUE(UserDefaults::standard().setBool(QString::fromLatin1(VitalsEngine::shareToRelayKey), c.share));
        vitals->reloadSettings();
        vitalsPushes.clear();
        const QDateTime now = QDateTime::currentDateTime();
        const QString key = VitalsFormat::dayKey(now, vitals->calendar());
        // The phone's measures and breakfast are already in the day.
        DailyVitals phone = VitalsDayFiles::emptyDay(key, now.addSecs(-600));
        phone.device = "iphone";
        phone.metrics.restingHeartRate = 58;
        phone.meals.append(storedMeal("Toast", QDateTime(now.date(), QTime(0, 0)), 210));
        vitals->dayFiles().saveDay(phone);

        const QString id = "meal" + QString::number(conversation++);
        auto chat = ChatSession::make(id);
        chat->setDraftText("had kimchi stew for lunch");
        chat->send();
        ASSERT_TRUE(waitForReply(*chat));

        ASSERT_EQ(chat->messages().size(), 4);
        EXPECT_EQ(textOf(chat->messages()[1]), "Noted, about 520 kcal.");
        EXPECT_TRUE(textOf(chat->messages()[2]).startsWith(QString::fromUtf8("✅ 캘린더에 추가했어요 — Walk, ")))
            << textOf(chat->messages()[2]).toStdString();
        EXPECT_EQ(textOf(chat->messages()[3]),
                  QString::fromUtf8("🍽 기록했어요 — 애플 건강에는 아이폰이 다음 동기화에 반영합니다."));

        const std::optional<DailyVitals> day = vitals->dayFiles().loadDay(key);
        ASSERT_TRUE(day);
        ASSERT_EQ(day->meals.size(), 2);
        EXPECT_EQ(day->meals[0].label, "Toast");
        const MealEntry& meal = day->meals[1];
        EXPECT_EQ(meal.label, QString::fromUtf8("김치찌개"));
        EXPECT_EQ(meal.calories, 520);
        EXPECT_EQ(meal.proteinGrams, std::optional<double>(22));
        EXPECT_FALSE(meal.carbsGrams);
        EXPECT_EQ(meal.note, std::optional<QString>("estimate"));
        EXPECT_EQ(meal.at, QDateTime(now.date(), QTime(12, 30)));
        EXPECT_EQ(meal.loggedBy, "mac");
        EXPECT_FALSE(meal.writtenToHealth);
        EXPECT_FALSE(meal.id.isNull());
        EXPECT_EQ(day->metrics.restingHeartRate, std::optional<double>(58)) << "the phone's measure stays";
        EXPECT_EQ(day->device, "mac");
        ASSERT_TRUE(vitals->today());
        EXPECT_EQ(vitals->today()->meals.size(), 2) << "the engine reloaded the day";
        // As std::vector: Qt 6.4 compares an emptied list with a never-filled
        // one by memcmp() on a null pointer.
        EXPECT_EQ(std::vector<double>(vitalsPushes.cbegin(), vitalsPushes.cend()),
                  std::vector<double>(c.vitalsPushes.cbegin(), c.vitalsPushes.cend()));

        QStringList stored;
        for (ChatLogEntry* row : chatLog())
            if (row->conversationId() == id)
                stored.append(row->roleRaw());
        EXPECT_EQ(stored, (QStringList{"user", "assistant", "assistant", "assistant"}));
        EXPECT_EQ(chatLog().last()->text(), QString::fromUtf8("🍽 기록했어요 — 애플 건강에는 아이폰이 다음 동기화에 반영합니다."));
    }
    CalendarEventCreator::setCalendarFilePathForTesting(QString());
}

// A meal without calories or nutrients, or without a name, stores nothing
// and says nothing in the chat; the vitals status line tells why.
TEST_F(ChatSessionTest, MealWithNothingToLogOnlySetsTheVitalsStatus)
{
    const struct {
        OvikLanguageChoice language;
        QString label;
        double calories;
        QString status;
    } cases[] = {
        {OvikLanguageChoice::english, "Water", 0, "There were no calories or nutrition details to log."},
        {OvikLanguageChoice::korean, "  ", 300, QString::fromUtf8("기록할 칼로리나 영양 정보가 없었어요.")},
    };
    for (const auto& c : cases) {
        OvikLanguageResolver::setChoice(c.language);
        vitals->setStatusMessage(std::nullopt);
        auto chat = ChatSession::make("nothing");
        MealActionDraft draft;
        draft.label = c.label;
        draft.calories = c.calories;
        awaitTask(chat->logMeal(draft));
        EXPECT_EQ(vitals->statusMessage(), std::optional<QString>(c.status));
        EXPECT_TRUE(chat->messages().isEmpty());
    }
    EXPECT_TRUE(QDir(vitals->dayFiles().folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(vitalsPushes.isEmpty());
    EXPECT_TRUE(chatLog().isEmpty());
}

// The system text carries today's vitals after the memory block (and after
// the surface's own context block) when the engine holds a measured day;
// no day, or a day with meals alone, adds nothing.
TEST_F(ChatSessionTest, SystemTextCarriesTodaysVitalsAfterTheMemories)
{
    setAnthropicKey();
    addFact("Works on the Q3 plan", "project", QDateTime::currentDateTimeUtc());
    anthropic.on("POST", "/v1/messages", streamed(textBlock(0, "Ok.") + stop("end_turn")));
    const QDateTime now = QDateTime::currentDateTime();
    const QString key = VitalsFormat::dayKey(now, vitals->calendar());
    DailyVitals measured = VitalsDayFiles::emptyDay(key, now);
    measured.scores.readiness = 71;
    measured.metrics.restingHeartRate = 58;
    DailyVitals mealsOnly = VitalsDayFiles::emptyDay(key, now);
    mealsOnly.meals.append(storedMeal("Toast", now, 210));
    const struct {
        const char* name;
        std::optional<DailyVitals> day;
        bool block;
    } cases[] = {{"no day", std::nullopt, false}, {"meals alone", mealsOnly, false}, {"measured", measured, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QDir(vitals->dayFiles().folder()).filePath(key + ".json"));
        if (c.day)
            vitals->dayFiles().saveDay(*c.day);
        vitals->reloadHistory(now);
        anthropic.clearRequests();
        auto chat = ChatSession::make(QString::fromLatin1(c.name));
        chat->setContextBlock(QStringLiteral("MEETING CONTEXT"));
        chat->setDraftText("how am I doing?");
        chat->send();
        ASSERT_TRUE(waitForReply(*chat));
        ASSERT_EQ(anthropic.requestCount(), 1);
        const QString system = jsonOf(anthropic.lastRequest().body).value("system").toString();
        const qsizetype context = system.indexOf("\n\nMEETING CONTEXT");
        const qsizetype memory = system.indexOf("- Works on the Q3 plan");
        const qsizetype readiness = system.indexOf(QString::fromUtf8("- 몰입 준비도 71/100 ("));
        EXPECT_GE(context, 0);
        EXPECT_GT(memory, context);
        EXPECT_FALSE(system.contains(QString::fromUtf8("오늘 식사"))) << "never a block of meals alone";
        if (c.block) {
            EXPECT_GT(readiness, memory) << system.toStdString();
            EXPECT_TRUE(system.contains(QString::fromUtf8("- 안정심박 58bpm")));
        } else {
            EXPECT_LT(readiness, 0) << system.toStdString();
        }
    }
}

