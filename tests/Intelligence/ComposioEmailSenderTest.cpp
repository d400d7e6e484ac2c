// The meeting-summary e-mail: the Composio transport against a fake server,
// the summary body against a fixture, recipients and results.
#include "Intelligence/ComposioEmailSender.h"

#include "ComposioTestSupport.h"

#include "Intelligence/ConnectorHub.h"

#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>

#include <variant>

using namespace ovik;
using namespace ovik::test;

namespace {

class ComposioEmailSenderTest : public ComposioTest {
protected:
    void saveConnections()
    {
        home().writeFile(".ovik/connections.json",
                         R"({"userId":"file-user","composioApiKey":"ck_file","connectedAccounts":{"GMAIL":"ca_g"}})");
    }
    const QString sendPath = "/api/v3/tools/execute/GMAIL_SEND_EMAIL";
};

TEST_F(ComposioEmailSenderTest, SendsThroughTheSavedGmailAccount)
{
    saveConnections();
    server.on("POST", sendPath, HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
    const auto sender = ComposioEmailSender::fromSavedConnections();
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->endpoint, QUrl(server.baseUrl() + sendPath));

    awaitTask(sender->send("lee@example.com", "📝 Weekly <sync>", "<p>Hello & bye</p>"));

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.path, sendPath);
    EXPECT_EQ(request.header("x-api-key"), "ck_file");
    EXPECT_TRUE(request.hasHeader("Content-Type"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    expectJsonBody(request.body, "composio-send-email-body.json");
}

TEST_F(ComposioEmailSenderTest, AnInviteSenderLeavesTheAccountToTheProxy)
{
    inviteOnly();
    server.on("POST", "/api/ovik/cloud/composio/tools/execute/GMAIL_SEND_EMAIL", HttpReply::json("{}"));
    const auto sender = ComposioEmailSender::fromSavedConnections();
    ASSERT_TRUE(sender);
    EXPECT_TRUE(sender->connectedAccountId.isEmpty());
    awaitTask(sender->send("lee@example.com", "📝 Weekly <sync>", "<p>Hello & bye</p>"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().header("x-api-key"), inviteCode);
    expectJsonBody(server.lastRequest().body, "composio-send-email-invite-body.json");
}

// No connections file: the Composio key and user id the connectors screen
// uses, and the Gmail account it lists, asked for at every e-mail; none
// listed is "not linked" and nothing is sent.
TEST_F(ComposioEmailSenderTest, WithoutAFileTheGmailAccountIsTheListedOne)
{
    ownKey(QStringLiteral("ak_screen_key"), QStringLiteral("screen-user"));
    server.on("POST", sendPath, HttpReply::json(R"({"successful":true})"));
    const auto sender = ComposioEmailSender::fromSavedConnections();
    ASSERT_TRUE(sender);
    EXPECT_TRUE(sender->connectedAccountId.isEmpty());

    server.enqueue("GET", "/api/v3/connected_accounts", HttpReply::json(R"({"items":[
        {"id":"ca_mail_old","status":"ACTIVE","toolkit":{"slug":"gmail"}},
        {"id":"ca_cal","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}},
        {"id":"ca_mail","status":"ACTIVE","toolkit":{"slug":"gmail"}}]})"));
    awaitTask(sender->send("lee@example.com", "s", "<p>b</p>"));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].path, "/api/v3/connected_accounts");
    EXPECT_EQ(server.requests()[0].query.queryItemValue("user_ids"), "screen-user");
    const HttpRequest sent = server.requests()[1];
    EXPECT_EQ(sent.path, sendPath);
    EXPECT_EQ(sent.header("x-api-key"), "ak_screen_key");
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value("connected_account_id").toString(), "ca_mail");
    EXPECT_EQ(body.value("user_id").toString(), "screen-user");
    EXPECT_EQ(body.value("arguments").toObject().value("recipient_email").toString(), "lee@example.com");

    // Gmail unlinked meanwhile: the next e-mail is not sent.
    server.clearRequests();
    server.enqueue("GET", "/api/v3/connected_accounts",
                   HttpReply::json(R"({"items":[{"id":"ca_mail","status":"EXPIRED","toolkit":{"slug":"gmail"}}]})"));
    try {
        awaitTask(sender->send("lee@example.com", "s", "<p>b</p>"));
        ADD_FAILURE() << "sent without a linked Gmail account";
    } catch (const ConnectorError& error) {
        EXPECT_TRUE(ConnectorError::isNotLinked(error));
        EXPECT_EQ(error.message(), "No Gmail account is linked at Composio yet. Connect it in Settings › Connectors.");
    }
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().method, "GET");
}

TEST_F(ComposioEmailSenderTest, WithoutAGmailConnectionThereIsNoSender)
{
    EXPECT_FALSE(ComposioEmailSender::fromSavedConnections());
    home().writeFile(".ovik/connections.json",
                     R"({"userId":"u","composioApiKey":"","connectedAccounts":{"GMAIL":"ca_g"}})");
    EXPECT_FALSE(ComposioEmailSender::fromSavedConnections());
}

struct ReplyCase {
    const char* name;
    int status;
    QByteArray body;
    const char* error;  // empty: sent
};

class EmailReplyTest : public ComposioEmailSenderTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(EmailReplyTest, ReadsTheReply)
{
    const ReplyCase c = GetParam();
    server.on("POST", sendPath, HttpReply::text(c.body, c.status));
    const ComposioEmailSender sender("ck", "u", "ca");
    const QString expected = QString::fromUtf8(c.error);
    try {
        awaitTask(sender.send("a@example.com", "s", "<p>b</p>"));
        EXPECT_TRUE(expected.isEmpty()) << "sent, expected " << c.error;
    } catch (const ComposioEmailSender::EmailError& e) {
        EXPECT_EQ(e.message(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, EmailReplyTest,
    ::testing::Values(
        // Kept as the service may answer: a 2xx that is not a JSON object is a sent e-mail.
        ReplyCase{"NotJson", 200, "queued", ""},
        ReplyCase{"JsonArray", 202, "[1]", ""},
        ReplyCase{"EmptyObject", 200, "{}", ""},
        ReplyCase{"SuccessfulTrue", 200, R"({"successful":true})", ""},
        ReplyCase{"SuccessfulNotABool", 200, R"({"successful":"no","error":"x"})", ""},
        ReplyCase{"FalseWithText", 200, R"({"successful":false,"error":"daily quota reached"})",
                  "Email send failed: daily quota reached"},
        ReplyCase{"ZeroWithMessage", 200, R"({"successful":0,"error":{"message":"bad recipient"}})",
                  "Email send failed: bad recipient"},
        ReplyCase{"FalseWithoutError", 200, R"({"successful":false})", "Email send failed: tool error"},
        ReplyCase{"Forbidden", 403, R"({"message":"forbidden"})", R"(Email send failed (HTTP 403): {"message":"forbidden"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposioEmailSenderTest, ALongErrorBodyIsCutTo300Characters)
{
    server.on("POST", sendPath, HttpReply::text(QByteArray(400, 'x'), 500));
    try {
        awaitTask(ComposioEmailSender("ck", "u", "").send("a@example.com", "s", "b"));
        FAIL() << "sent";
    } catch (const ComposioEmailSender::EmailError& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.message(), "Email send failed (HTTP 500): " + QString(300, 'x'));
    }
}

MeetingNotes fullNotes()
{
    MeetingNotes notes;
    notes.title = "Q3 <Plan> & Budget";
    notes.summaryMarkdown = "**Highlights**\n- Ship the beta\n• Hire two people\n-not a bullet\n"
                            "**one** and **two**\n****\n\n   \n\tCosts < 5% of \"revenue\"  ";
    notes.enhancedNotesMarkdown = "**Mine**\n- note one\n";
    notes.decisions = {"Go with A & B", "Delay <launch>"};
    MeetingNotes::ActionItem draft;
    draft.text = "Draft plan";
    draft.assigneeName = "Kim";
    MeetingNotes::ActionItem review;
    review.text = "Review";
    review.assigneeName = "";
    MeetingNotes::ActionItem room;
    room.text = "Book room";
    room.due = QDateTime(QDate(2025, 3, 7), QTime(9, 0), QTimeZone::utc());
    notes.actionItems = {draft, review, room};
    return notes;
}

TEST_F(ComposioEmailSenderTest, SummaryHtmlMatchesTheFixture)
{
    ScopedEnvironment zone("TZ", "Asia/Seoul");
    const QDateTime began(QDate(2025, 3, 5), QTime(14, 30), QTimeZone("Asia/Seoul"));
    QFile fixture(testDataDir() + "/Intelligence/composio-summary-email.html");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(ComposioEmailSender::summaryHTML("Q3 <Plan> & Budget", began, fullNotes()),
              QString::fromUtf8(fixture.readAll()));
}

TEST_F(ComposioEmailSenderTest, SummaryHtmlLeavesOutEmptySectionsButNeverTheSummaryHeading)
{
    ScopedEnvironment zone("TZ", "UTC");
    MeetingNotes notes;
    notes.enhancedNotesMarkdown = "";
    const QString html = ComposioEmailSender::summaryHTML(
        "Fallback", QDateTime(QDate(2024, 12, 31), QTime(23, 5), QTimeZone::utc()), notes);
    EXPECT_EQ(html,
              "<div style=\"font-family:-apple-system,sans-serif;max-width:640px\">\n"
              "<h2 style=\"margin-bottom:2px\">Fallback</h2>\n"
              "<p style=\"color:#777;margin-top:0\">Dec 31, 2024 (Tue) 23:05 · OVIK</p>\n"
              "<h3>Summary</h3>"
              "<p style=\"color:#aaa;font-size:12px\">This email was sent automatically by OVIK.</p></div>");
}

TEST_F(ComposioEmailSenderTest, SummaryToEachSendsOncePerDistinctRecipientAndGoesOnAfterAFailure)
{
    QList<QString> sentTo;
    QList<QString> subjects;
    QList<QString> bodies;
    const ComposioEmailSender sender([&](QString to, QString subject, QString html) -> QCoro::Task<> {
        sentTo << to;
        subjects << subject;
        bodies << html;
        if (to == "b@example.com")
            throw ComposioEmailSender::EmailError::makeTool("mailbox full");
        co_return;
    });
    MeetingNotes notes;
    notes.summaryMarkdown = "Done.";
    const QDateTime date(QDate(2025, 3, 5), QTime(14, 30), QTimeZone::utc());

    const QList<EmailSendResult> results = awaitTask(sender.sendSummaryToEach(
        {" A@Example.com ", "a@example.COM\n", "", "   ", "b@example.com", "c@example.com"}, "Retro", notes, date));

    EXPECT_EQ(sentTo, QList<QString>({"A@Example.com", "b@example.com", "c@example.com"}));
    EXPECT_EQ(results, (QList<EmailSendResult>{{"A@Example.com", true, std::nullopt},
                                               {"b@example.com", false, QString("Email send failed: mailbox full")},
                                               {"c@example.com", true, std::nullopt}}));
    EXPECT_EQ(subjects.value(0), "📝 Retro");
    EXPECT_TRUE(bodies.value(0).contains("<h2 style=\"margin-bottom:2px\">Retro</h2>"));

    sentTo.clear();
    EXPECT_TRUE(awaitTask(sender.sendSummaryToEach({"", " \n "}, "Retro", notes, date)).isEmpty());
    EXPECT_TRUE(sentTo.isEmpty());
}

TEST_F(ComposioEmailSenderTest, SummaryGoesToTheRecipientAsPassedWithTheNotesTitleFirst)
{
    server.on("POST", sendPath, HttpReply::json(R"({"successful":true})"));
    const ComposioEmailSender sender("ck", "u", "ca");
    MeetingNotes notes = fullNotes();
    awaitTask(sender.sendSummary(" lee@example.com ", "Recording title", notes, QDateTime::currentDateTimeUtc()));
    notes.title.clear();
    awaitTask(sender.sendSummary("lee@example.com", "Recording title", notes, QDateTime::currentDateTimeUtc()));

    ASSERT_EQ(server.requestCount(), 2);
    const QJsonObject first = parsedJson(server.requests()[0].body).object()["arguments"].toObject();
    EXPECT_EQ(first["recipient_email"].toString(), " lee@example.com ");
    EXPECT_EQ(first["subject"].toString(), "📝 Q3 <Plan> & Budget");
    const QJsonObject second = parsedJson(server.requests()[1].body).object()["arguments"].toObject();
    EXPECT_EQ(second["subject"].toString(), "📝 Recording title");
    EXPECT_TRUE(second["body"].toString().contains("<h2 style=\"margin-bottom:2px\">Recording title</h2>"));
}

TEST_F(ComposioEmailSenderTest, SummaryToEachTakesTitleAndDateFromTheRecording)
{
    ScopedEnvironment zone("TZ", "UTC");
    QString html;
    QString subject;
    const ComposioEmailSender sender([&](QString, QString s, QString h) -> QCoro::Task<> {
        subject = s;
        html = h;
        co_return;
    });
    RecordingSession session("Standup", SessionSource::macMeeting, "F00D",
                             QDateTime(QDate(2025, 3, 4), QTime(9, 15), QTimeZone::utc()));
    MeetingNotes notes;
    const auto results = awaitTask(sender.sendSummaryToEach({"x@example.com"}, session, notes));
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().success);
    EXPECT_EQ(subject, "📝 Standup");
    EXPECT_TRUE(html.contains("Mar 4, 2025 (Tue) 09:15 · OVIK")) << html.toStdString();
}

// Each subject as a mail program reads it back: python's `email` package
// puts it into a message's Subject header (it refuses a line break there),
// writes the message as it goes over SMTP and parses it again. The parsed
// subjects, or the error python printed.
std::variant<QStringList, QString> subjectsReadBack(const QStringList& subjects)
{
    static const char* script = R"(
import json, sys
from email import policy
from email.message import EmailMessage
from email.parser import BytesParser
out = []
for subject in json.load(sys.stdin):
    message = EmailMessage()
    message['Subject'] = subject
    message.set_content('body')
    wire = message.as_bytes(policy=policy.SMTP)
    out.append(str(BytesParser(policy=policy.default).parsebytes(wire)['Subject']))
json.dump(out, sys.stdout)
)";
    QProcess python;
    python.start("python3", {"-c", script});
    python.write(QJsonDocument(QJsonArray::fromStringList(subjects)).toJson());
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardError());
    QStringList parsed;
    for (const QJsonValue& v : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        parsed << v.toString();
    return parsed;
}

// The subject the fake service received is one line, whatever the title, and
// a mail parser reads it back unchanged.
TEST_F(ComposioEmailSenderTest, TheSubjectIsOneLineThatAMailParserReadsBack)
{
    struct Case {
        QString title;
        QString subject;
    };
    const QString english = QString("Quarterly planning ").repeated(16).left(300);
    const QString korean = QString::fromUtf8("분기계획회의").repeated(20);
    const QList<Case> cases{
        {english, "📝 " + english.trimmed()},
        {korean, "📝 " + korean},
        {"First line\n# Second line: not a heading\n---\nfoo: bar", "📝 First line # Second line: not a heading --- foo: bar"},
        {"R&D <launch> review", "📝 R&D <launch> review"},
        {"Weekly\r\nBcc: someone@example.com", "📝 Weekly Bcc: someone@example.com"},
        {" \n\t ", "📝 Recording title"},
    };
    server.on("POST", sendPath, HttpReply::json(R"({"successful":true})"));
    const ComposioEmailSender sender("ck", "u", "ca");
    MeetingNotes notes = fullNotes();
    for (const Case& c : cases) {
        notes.title = c.title;
        awaitTask(sender.sendSummary("lee@example.com", "Recording title", notes, QDateTime::currentDateTimeUtc()));
    }
    // A subject of the chat's or the inbound triage's own goes out as one line too.
    awaitTask(sender.send("lee@example.com", "Re: plan\nX-Injected: yes", "<p>hi</p>"));

    ASSERT_EQ(server.requestCount(), cases.size() + 1);
    QStringList received;
    for (const HttpRequest& request : server.requests())
        received << parsedJson(request.body).object()["arguments"].toObject()["subject"].toString();
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(received[i], cases[i].subject) << i;
    EXPECT_EQ(received.last(), "Re: plan X-Injected: yes");

    const auto readBack = subjectsReadBack(received);
    ASSERT_TRUE(std::holds_alternative<QStringList>(readBack)) << std::get<QString>(readBack).toStdString();
    EXPECT_EQ(std::get<QStringList>(readBack), received);
}

} // namespace
