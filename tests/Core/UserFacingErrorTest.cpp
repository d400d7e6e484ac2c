#include "Core/UserFacingError.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"
#include "Core/UserDefaults.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>
#include <unistd.h>

using namespace ovik;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class UserFacingErrorTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }
    static void korean() { OvikLanguageResolver::setChoice(OvikLanguageChoice::korean); }
};

const QString kOffline = "OVIK is offline or the network is blocked. Check your connection and try again.";
// The service was reached; its reply stopped before its end.
const QString kCutOff = "The connection was cut while the reply was coming in. Try again.";
const QString kTimedOut = "The AI request timed out. Check your connection and try again.";
const QString kSecure = "OVIK could not make a secure connection. Check your network settings (VPN/proxy).";
const QString kFile =
    "OVIK needs permission to read or write this file. Choose the file again or allow access in Settings.";
const QString kRate = "Too many requests right now. Try again in a moment.";

} // namespace

TEST_F(UserFacingErrorTest, TransportErrors)
{
    struct Case {
        UrlError::Code code;
        QString message;
    };
    const Case cases[] = {
        {UrlError::notConnectedToInternet, kOffline}, {UrlError::networkConnectionLost, kCutOff},
        {UrlError::cannotConnectToHost, kOffline},    {UrlError::cannotFindHost, kOffline},
        {UrlError::dnsLookupFailed, kOffline},        {UrlError::timedOut, kTimedOut},
        {UrlError::secureConnectionFailed, kSecure},  {UrlError::serverCertificateUntrusted, kSecure},
        {UrlError::serverCertificateHasBadDate, kSecure}, {UrlError::serverCertificateNotYetValid, kSecure},
        {UrlError::cancelled, "cancelled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFacingError::message(UrlError(c.code)), c.message) << int(c.code);
    // The same domain and code raised as a plain OvikError reads the same.
    EXPECT_EQ(UserFacingError::message(OvikError(UrlError::domainName(), UrlError::cannotFindHost)), kOffline);
    // The curl path's errors.
    EXPECT_EQ(UserFacingError::message(UrlError(UrlError::timedOut, "curl exit 28")), kTimedOut);
    EXPECT_EQ(UserFacingError::message(UrlError(UrlError::cannotConnectToHost, "curl exit 7")), kOffline);
    // Other URL errors show their own description, without the text rules.
    EXPECT_EQ(UserFacingError::message(UrlError(UrlError::badServerResponse, "rate_limit")), "rate_limit");

    korean();
    EXPECT_EQ(UserFacingError::message(UrlError(UrlError::timedOut)),
              QString::fromUtf8("AI 요청이 시간 초과됐어요. 연결을 확인하고 다시 시도해 주세요."));
}

TEST_F(UserFacingErrorTest, FilePermissions)
{
    EXPECT_EQ(UserFacingError::message(FileError(FileError::fileWriteNoPermission, "x")), kFile);
    EXPECT_EQ(UserFacingError::message(FileError(FileError::fileReadNoPermission, "x")), kFile);
    // Permission denied as a system error goes through the text rules.
    const PosixError denied(13, "open /x");
    EXPECT_EQ(UserFacingError::message(denied), denied.message());
    EXPECT_EQ(UserFacingError::message(FileError(FileError::fileReadNoSuchFile, "The file is missing.")),
              "The file is missing.");
}

TEST_F(UserFacingErrorTest, TextRules)
{
    UserDefaults::standard().setString(UserFacingError::anthropicConsoleKey, QStringLiteral("https://console.test"));
    struct Case {
        const char* text;
        QString message;
    };
    const Case cases[] = {
        {"Your credit balance is too low to access the API",
         "Your Anthropic credit is used up. Top up at https://console.test › Plans & Billing, or enter another "
         "Anthropic key in Settings › AI keys."},
        {"credit balance is too low; rate_limit",
         "Your Anthropic credit is used up. Top up at https://console.test › Plans & Billing, or enter another "
         "Anthropic key in Settings › AI keys."},
        {"HTTP 401 {\"type\":\"authentication_error\"}",
         "The Anthropic key is invalid or revoked. Paste it again in Settings › AI keys."},
        {"invalid X-API-Key", "The Anthropic key is invalid or revoked. Paste it again in Settings › AI keys."},
        {"permission_error", "This Anthropic key can't use that model. Pick another model in Settings or use a different key."},
        {"FAILED WITH HTTP 429", kRate},
        {"rate_limit_error", kRate},
        {"Overloaded", "The AI provider is overloaded. Try again in a few minutes."},
        {"http 503", "The AI provider is overloaded. Try again in a few minutes."},
        {"not_found_error: model: claude-9", "Anthropic doesn't recognize the selected model. Pick another in Settings › Model."},
        {"not_found_error", "not_found_error"},
        {"You exceeded your current quota",
         "Your OpenAI credit is used up. Top up at https://platform.openai.com › Billing, or enter another OpenAI key "
         "in Settings › AI keys."},
        // A used-up quota answers HTTP 429 as a rate limit does: credit wins.
        {"OpenAI chat failed (HTTP 429): {\"error\":{\"message\":\"You exceeded your current quota\",\"type\":"
         "\"insufficient_quota\",\"code\":\"insufficient_quota\"}}",
         "Your OpenAI credit is used up. Top up at https://platform.openai.com › Billing, or enter another OpenAI key "
         "in Settings › AI keys."},
        {"Incorrect API key provided", "The OpenAI key is invalid. Paste it again in Settings › AI keys."},
        {"Composio request failed: 401", "The Composio key isn't accepted. Check it in Settings › Connectors."},
        {"composio", "composio"},
        {"401", "401"},
        {"No active connection for gmail", "That app isn't connected yet. Connect it in Settings › Connectors."},
        {"Connected account not found", "That app isn't connected yet. Connect it in Settings › Connectors."},
        {"connected account", "connected account"},
        {"Anthropic key is required", "No AI key yet. Add an Anthropic or OpenAI key in Settings › AI keys."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFacingError::messageForErrorText(QString::fromUtf8(c.text)), c.message) << c.text;
    // An error's description takes the same road.
    EXPECT_EQ(UserFacingError::message(std::runtime_error("HTTP 429")), kRate);
    EXPECT_EQ(UserFacingError::message(OvikError("Relay", 2, "Relay failed (HTTP 429): slow down")), kRate);
}

TEST_F(UserFacingErrorTest, OpenAICreditInKoreanIsSpelledRight)
{
    korean();
    const QString text = UserFacingError::messageForErrorText("insufficient_quota");
    EXPECT_EQ(text, QString::fromUtf8("OpenAI 크레딧이 다 떨어졌어요. https://platform.openai.com › Billing에서 충전하거나, "
                                      "설정 › AI 키에 다른 OpenAI 키를 넣어주세요."));
    EXPECT_FALSE(text.contains(QString::fromUtf8("떨어졋")));
}

TEST_F(UserFacingErrorTest, UnrecognisedTextIsReducedAndCut)
{
    struct Case {
        QString text;
        QString message;
    };
    const Case cases[] = {
        {"HTTP 400: {\"type\":\"error\",\"error\":{\"message\":\"max_tokens is too large\"}}",
         "HTTP 400: max_tokens is too large"},
        {"plain failure", "plain failure"},
        {"\"message\":\"only this\" and more", "only this"},
        {"before \"message\":\"inside\" after {brace}", "before \"message\":\"inside\" after inside"},
        {"\"message\":\"unterminated {", "\"message\":\"unterminated {"},
        {"\"message\" : \"spaced\" {", "\"message\" : \"spaced\" {"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFacingError::messageForErrorText(c.text), c.message) << c.text.toStdString();

    const QString flags = QString::fromUtf8("🇰🇷").repeated(230);
    const QString cut = UserFacingError::messageForErrorText(flags);
    EXPECT_EQ(cut, QString::fromUtf8("🇰🇷").repeated(220));
    const QString longMessage = "x {\"message\":\"" + QString(300, 'a') + "\"}";
    EXPECT_EQ(UserFacingError::messageForErrorText(longMessage), "x " + QString(218, 'a'));
}

TEST_F(UserFacingErrorTest, FailedFileOpensMapToFileErrors)
{
    QFile missing(home().root() + "/missing.txt");
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    const FileError notThere = FileError::fromFailedOpen(missing, false);
    EXPECT_EQ(notThere.code(), FileError::fileReadNoSuchFile);
    EXPECT_EQ(UserFacingError::message(notThere), notThere.message());
    QFile nowhere(home().root() + "/no/such/folder/x.txt");
    ASSERT_FALSE(nowhere.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileError::fromFailedOpen(nowhere, true).code(), FileError::fileNoSuchFile);

    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QString locked = home().root() + "/locked.txt";
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(locked, QFile::Permissions());
    QFile reading(locked);
    ASSERT_FALSE(reading.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileError::fromFailedOpen(reading, false).code(), FileError::fileReadNoPermission);
    EXPECT_EQ(UserFacingError::message(FileError::fromFailedOpen(reading, false)), kFile);
    QFile writing(locked);
    ASSERT_FALSE(writing.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileError::fromFailedOpen(writing, true).code(), FileError::fileWriteNoPermission);
}

// What a failed service call means for the user, from the descriptions the
// transcription and summary clients really give (the pass wraps a channel's
// failure as "Transcription failed on every channel: …").
TEST_F(UserFacingErrorTest, TheTroubleOfAFailedServiceCall)
{
    using Trouble = UserFacingError::Trouble;
    struct Case {
        const char* text;
        Trouble trouble;
    };
    const Case cases[] = {
        // The transcription service.
        {"Transcription failed on every channel: OpenAI transcription failed (HTTP 401): Incorrect API key provided: "
         "sk-test***1234. You can find your API key at https://platform.openai.com/account/api-keys.",
         Trouble::keyRefused},
        {"OpenAI transcription failed (HTTP 401): You didn't provide an API key.", Trouble::keyRefused},
        {"Transcription failed on every channel: OpenAI transcription failed (HTTP 429): You exceeded your current "
         "quota, please check your plan and billing details.",
         Trouble::billing},
        {"OpenAI transcription failed (HTTP 429): insufficient_quota", Trouble::billing},
        {"OpenAI transcription failed (HTTP 429): Rate limit reached for requests", Trouble::busy},
        {"Transcription failed on every channel: OpenAI transcription failed (HTTP 500): Internal error",
         Trouble::busy},
        {"OpenAI transcription failed (HTTP 502): <html>Bad gateway</html>", Trouble::busy},
        {"OpenAI transcription failed (HTTP 503): Service Unavailable", Trouble::busy},
        {"OpenAI transcription failed (HTTP 504): Unknown error.", Trouble::busy},
        // Nothing listens at the address (curl's exit 7, the session's
        // refused connection): the service is not answering.
        {"Transcription failed on every channel: Network error contacting OpenAI: curl exit 7", Trouble::notAnswering},
        {"Transcription failed on every channel: Network error contacting OpenAI: curl exit 6", Trouble::offline},
        {"Network error contacting OpenAI: curl exit 70", Trouble::offline},
        {"Network error contacting OpenAI: curl exit 28", Trouble::offline},
        {"Network error contacting OpenAI: The request timed out.", Trouble::offline},
        {"Transcription failed on every channel: OpenAI transcription failed (HTTP 400): Invalid file format.",
         Trouble::other},
        {"Transcription failed on every channel: the model crashed", Trouble::other},
        {"An audio chunk is 30.0 MB, over the 25 MB OpenAI upload limit.", Trouble::other},
        // The summary services.
        {"Anthropic summarization failed (HTTP 401): invalid x-api-key", Trouble::keyRefused},
        {"Anthropic summarization failed (HTTP 401): {\"type\":\"authentication_error\"}", Trouble::keyRefused},
        {"Anthropic summarization failed (HTTP 400): Your credit balance is too low to access the Anthropic API.",
         Trouble::billing},
        {"OpenAI summarization failed (HTTP 429): You exceeded your current quota", Trouble::billing},
        {"Anthropic summarization failed (HTTP 429): rate_limit_error", Trouble::busy},
        {"Anthropic summarization failed (HTTP 529): Overloaded", Trouble::busy},
        {"OpenAI summarization failed (HTTP 500): The server had an error", Trouble::busy},
        // The reply began and the connection closed before its end: the
        // service was reached.
        {"Network error contacting OpenAI: the connection closed after 12 of 480 bytes of the reply", Trouble::cutOff},
        {"Transcription failed on every channel: Network error contacting OpenAI: Remote host closed",
         Trouble::cutOff},
        {"Network error contacting Anthropic: The network connection was lost.", Trouble::cutOff},
        {"Transcription failed on every channel: Network error contacting OpenAI: curl exit 18", Trouble::cutOff},
        {"Network error contacting OpenAI: curl exit 56", Trouble::cutOff},
        {"Network error contacting OpenAI: curl exit 180", Trouble::offline},
        {"Network error contacting Anthropic: Connection refused", Trouble::notAnswering},
        {"Network error contacting Anthropic: Could not connect to the server.", Trouble::notAnswering},
        {"Could not parse the structured notes: unexpected end of input", Trouble::other},
        {"HTTP 4290 is not a status", Trouble::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserFacingError::troubleForErrorText(QString::fromUtf8(c.text)), c.trouble) << c.text;
        EXPECT_EQ(UserFacingError::trouble(std::runtime_error(c.text)), c.trouble) << c.text;
    }
}

TEST_F(UserFacingErrorTest, UnreachableServicesAreNoNetworkWhateverTheirText)
{
    using Trouble = UserFacingError::Trouble;
    for (const UrlError::Code code :
         {UrlError::notConnectedToInternet, UrlError::cannotFindHost, UrlError::dnsLookupFailed, UrlError::timedOut, UrlError::secureConnectionFailed,
          UrlError::serverCertificateUntrusted, UrlError::serverCertificateHasBadDate,
          UrlError::serverCertificateNotYetValid})
        EXPECT_EQ(UserFacingError::trouble(UrlError(code, QStringLiteral("curl exit 7"))), Trouble::offline) << code;
    // A refused connection: the way there works, nothing answers there.
    EXPECT_EQ(UserFacingError::trouble(UrlError(UrlError::cannotConnectToHost, QStringLiteral("curl exit 7"))),
              Trouble::notAnswering);
    EXPECT_EQ(UserFacingError::trouble(UrlError(UrlError::cancelled)), Trouble::other);
    // The service took the connection and its reply broke off: no network
    // fault, whatever the text says.
    EXPECT_EQ(UserFacingError::trouble(UrlError(UrlError::networkConnectionLost, QStringLiteral("curl exit 7"))),
              Trouble::cutOff);
    EXPECT_EQ(UserFacingError::troubleName(Trouble::cutOff), "connection cut");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(UserFacingError::troubleSentence(Trouble::cutOff, QStringLiteral("OpenAI")),
              QString::fromUtf8("OpenAI의 응답을 받는 중에 연결이 끊겼어요."));
    EXPECT_EQ(UserFacingError::insteadSentence(Trouble::cutOff, QStringLiteral("OpenAI"), Trouble::busy),
              QString::fromUtf8("대신 물어본 OpenAI는 응답을 받는 중에 연결이 끊겼어요."));
    EXPECT_EQ(UserFacingError::message(UrlError(UrlError::networkConnectionLost)),
              QString::fromUtf8("응답을 받는 중에 연결이 끊겼어요. 다시 시도해 주세요."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(UserFacingError::troubleSentence(Trouble::cutOff, QStringLiteral("Anthropic")),
              "The connection to Anthropic was cut while its reply was coming in.");
    EXPECT_EQ(UserFacingError::troubleName(Trouble::busy), "service busy");
    EXPECT_EQ(UserFacingError::troubleName(Trouble::notAnswering), "service not answering");
}

TEST_F(UserFacingErrorTest, KeysAreCutToWhatTheServicesShowOfThem)
{
    struct Case {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"Incorrect API key provided: sk-test***1234. You can find it.", "Incorrect API key provided: sk-…1234. You can find it."},
        {"Bearer sk-proj-AbCdEfGh1234567890XyZw was refused", "Bearer sk-…XyZw was refused"},
        {"x-api-key: sk-ant-api03-secretsecret-QQ99 and sk-short", "x-api-key: sk-…QQ99 and sk-…"},
        {"no key here", "no key here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFacingError::withoutKeys(c.text), c.shown) << c.text.toStdString();
}
