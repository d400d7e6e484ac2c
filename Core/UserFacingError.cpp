#include "Core/UserFacingError.h"

#include "Core/ApiKeyRule.h"
#include "Core/KoreanParticle.h"
#include "Core/OvikError.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"
#include "Core/TextCharacters.h"
#include "Core/UserDefaults.h"

#include <QRegularExpression>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

QString offline()
{
    return pick("인터넷에 연결되지 않았거나 네트워크가 막혀 있어요. 연결을 확인하고 다시 시도해 주세요.",
                "OVIK is offline or the network is blocked. Check your connection and try again.");
}

QString description(const std::exception& error)
{
    if (const auto* ovik = dynamic_cast<const OvikError*>(&error)) {
        if (!ovik->message().isEmpty())
            return ovik->message();
    }
    return QString::fromUtf8(error.what());
}

bool has(const QString& text, const char* words)
{
    return text.contains(QLatin1String(words));
}

// The text itself, or the "message" member of a JSON error reply inside it
// (after whatever precedes the JSON), cut to 220 characters.
QString reduced(const QString& text)
{
    static const QString marker = QStringLiteral("\"message\":\"");
    QString result = text;
    const qsizetype at = text.indexOf(marker);
    if (at >= 0) {
        const qsizetype start = at + marker.size();
        const qsizetype end = text.indexOf(QLatin1Char('"'), start);
        if (end >= 0) {
            const QString extracted = text.mid(start, end - start);
            const qsizetype brace = text.indexOf(QLatin1Char('{'));
            result = brace >= 0 ? text.left(brace) + extracted : extracted;
        }
    }
    return TextCharacters::prefix(result, 220);
}

} // namespace

QString UserFacingError::anthropicConsoleAddress()
{
    return UserDefaults::standard().stringOr(QString::fromLatin1(anthropicConsoleKey),
                                             QStringLiteral("https://console.anthropic.com"));
}

QString UserFacingError::openAIPlatformAddress()
{
    return UserDefaults::standard().stringOr(QString::fromLatin1(openAIPlatformKey),
                                             QStringLiteral("https://platform.openai.com"));
}

namespace {

// How a URL error code keeps a request from its service, if it does.
enum class NetworkFault { none, unreachable, refused, cutOff, timedOut, insecure };

NetworkFault networkFault(int code)
{
    switch (code) {
    case UrlError::cannotConnectToHost:
        return NetworkFault::refused;
    // The service took the connection and closed it before its reply ended
    // (a body cut short, the far end hanging up).
    case UrlError::networkConnectionLost:
        return NetworkFault::cutOff;
    case UrlError::notConnectedToInternet:
    case UrlError::cannotFindHost:
    case UrlError::dnsLookupFailed:
        return NetworkFault::unreachable;
    case UrlError::timedOut:
        return NetworkFault::timedOut;
    case UrlError::secureConnectionFailed:
    case UrlError::serverCertificateUntrusted:
    case UrlError::serverCertificateHasBadDate:
    case UrlError::serverCertificateNotYetValid:
        return NetworkFault::insecure;
    default:
        return NetworkFault::none;
    }
}

} // namespace

namespace {

// Where the kind's own key goes.
QString keyRuleRemedy(ApiKeyKind kind)
{
    switch (kind) {
    case ApiKeyKind::github:
        return OvikLanguageResolver::pick(QStringLiteral("설정 › 동기화에 GitHub 토큰을 넣어 주세요."),
                                          QStringLiteral("Put the GitHub token in Settings › Sync."));
    case ApiKeyKind::composio:
        return OvikLanguageResolver::pick(QStringLiteral("설정 › 커넥터에 Composio 키를 넣어 주세요."),
                                          QStringLiteral("Put the Composio key in Settings › Connectors."));
    case ApiKeyKind::openAI:
    case ApiKeyKind::anthropic:
        break;
    }
    const QString service = kind == ApiKeyKind::openAI ? QStringLiteral("OpenAI") : QStringLiteral("Anthropic");
    return OvikLanguageResolver::pick(QStringLiteral("설정 › API 키에 ") + service + QStringLiteral(" 키를 넣어 주세요."),
                                      QStringLiteral("Put the ") + service
                                          + QStringLiteral(" key in Settings › API Keys."));
}

} // namespace

QString UserFacingError::message(const std::exception& error)
{
    // Nothing was sent: the kept key is the fault, never the network.
    std::optional<KeyRuleError> found;
    if (!dynamic_cast<const KeyRuleError*>(&error))
        found = KeyRuleError::foundIn(description(error));
    if (const auto* key = found ? &*found : dynamic_cast<const KeyRuleError*>(&error))
        return key->line() + QLatin1Char(' ') + keyRuleRemedy(key->kind());
    const auto* ovik = dynamic_cast<const OvikError*>(&error);
    if (ovik && ovik->domain() == UrlError::domainName()) {
        switch (networkFault(ovik->code())) {
        case NetworkFault::unreachable:
        case NetworkFault::refused:
            return offline();
        case NetworkFault::cutOff:
            return pick("응답을 받는 중에 연결이 끊겼어요. 다시 시도해 주세요.",
                        "The connection was cut while the reply was coming in. Try again.");
        case NetworkFault::timedOut:
            return pick("AI 요청이 시간 초과됐어요. 연결을 확인하고 다시 시도해 주세요.",
                        "The AI request timed out. Check your connection and try again.");
        case NetworkFault::insecure:
            return pick("보안 연결을 만들 수 없었어요. 네트워크 설정(VPN·프록시)을 확인해 주세요.",
                        "OVIK could not make a secure connection. Check your network settings (VPN/proxy).");
        case NetworkFault::none:
            break;
        }
        return ovik->message().isEmpty() ? UrlError::standardDescription(ovik->code()) : ovik->message();
    }
    if (isUnreadableReply(error))
        return pick("응답은 왔지만 읽을 수 없었어요. 다시 시도해 주세요.", "The reply came but couldn't be read. Try again.");
    if (ovik && (ovik->domain() == PosixError::domainName() || ovik->domain() == FileError::domainName())
        && (ovik->code() == FileError::fileReadNoPermission || ovik->code() == FileError::fileWriteNoPermission))
        return pick("OVIK가 이 파일을 읽거나 쓸 권한이 없어요. 파일을 다시 선택하거나 설정에서 접근을 허용해 주세요.",
                    "OVIK needs permission to read or write this file. Choose the file again or allow access in "
                    "Settings.");
    return messageForErrorText(description(error));
}

QString UserFacingError::messageForErrorText(const QString& text)
{
    const QString lower = text.toLower();
    if (has(lower, "credit balance is too low")) {
        const QString address = anthropicConsoleAddress();
        return OvikLanguageResolver::pick(
            QStringLiteral("Anthropic 크레딧이 다 떨어졌어요. ") + address
                + QStringLiteral(" › Plans & Billing에서 충전하거나, 설정 › AI 키에 다른 Anthropic 키를 넣어주세요."),
            QStringLiteral("Your Anthropic credit is used up. Top up at ") + address
                + QStringLiteral(" › Plans & Billing, or enter another Anthropic key in Settings › AI keys."));
    }
    // A used-up quota comes back as HTTP 429 too: it is told as credit,
    // never as a rate limit that waiting would mend.
    if (has(lower, "insufficient_quota") || has(lower, "exceeded your current quota")) {
        const QString address = openAIPlatformAddress();
        QString picked = OvikLanguageResolver::pick(
            QStringLiteral("OpenAI 크레딧이 다 떨어졋어요. ") + address
                + QStringLiteral(" › Billing에서 충전하거나, 설정 › AI 키에 다른 OpenAI 키를 넣어주세요."),
            QStringLiteral("Your OpenAI credit is used up. Top up at ") + address
                + QStringLiteral(" › Billing, or enter another OpenAI key in Settings › AI keys."));
        return picked.replace(QStringLiteral("떨어졋"), QStringLiteral("떨어졌"));
    }
    if (has(lower, "invalid x-api-key") || has(lower, "authentication_error"))
        return pick("Anthropic 키가 잘못됐거나 폐기됐어요. 설정 › AI 키에서 키를 다시 붙여 넣어 주세요.",
                    "The Anthropic key is invalid or revoked. Paste it again in Settings › AI keys.");
    if (has(lower, "permission_error"))
        return pick("이 Anthropic 키는 이 모델을 쓸 권한이 없어요. 설정에서 모델을 바꾸거나 다른 키를 써 주세요.",
                    "This Anthropic key can't use that model. Pick another model in Settings or use a different key.");
    if (has(lower, "rate_limit") || has(lower, "http 429"))
        return pick("요청이 너무 잦아요. 잠시 뒤에 다시 시도하면 돼요.", "Too many requests right now. Try again in a moment.");
    if (has(lower, "overloaded") || has(lower, "http 529") || has(lower, "http 503"))
        return pick("AI 서버가 잠시 과부하예요. 몇 분 뒤 다시 시도해 주세요.",
                    "The AI provider is overloaded. Try again in a few minutes.");
    if (has(lower, "not_found_error") && has(lower, "model"))
        return pick("설정한 모델 이름을 Anthropic이 모르는 모델이에요. 설정 › 모델에서 다른 모델을 골라 주세요.",
                    "Anthropic doesn't recognize the selected model. Pick another in Settings › Model.");
    if (has(lower, "incorrect api key") || has(lower, "invalid_api_key"))
        return pick("OpenAI 키가 잘못됐어요. 설정 › AI 키에서 키를 다시 붙여 넣어 주세요.",
                    "The OpenAI key is invalid. Paste it again in Settings › AI keys.");
    if (has(lower, "composio")
        && (has(lower, "401") || has(lower, "unauthorized") || has(lower, "invalid api key")))
        return pick("Composio 키가 맞지 않아요. 설정 › 커넥터에서 키를 확인해 주세요.",
                    "The Composio key isn't accepted. Check it in Settings › Connectors.");
    if (has(lower, "no active connection") || (has(lower, "connected account") && has(lower, "not found")))
        return pick("이 앱이 아직 연결되지 않았어요. 설정 › 커넥터에서 연결해 주세요.",
                    "That app isn't connected yet. Connect it in Settings › Connectors.");
    if (has(lower, "key is required") || has(lower, "add an anthropic key") || has(lower, "add one in settings"))
        return pick("AI 키가 없어요. 설정 › AI 키에 Anthropic 또는 OpenAI 키를 넣어 주세요.",
                    "No AI key yet. Add an Anthropic or OpenAI key in Settings › AI keys.");
    return reduced(text);
}

UserFacingError::Trouble UserFacingError::trouble(const std::exception& error)
{
    const auto* ovik = dynamic_cast<const OvikError*>(&error);
    if (ovik && ovik->domain() == KeyRuleError::domainName())
        return Trouble::keyRefused;
    if (ovik && ovik->domain() == UrlError::domainName()) {
        switch (networkFault(ovik->code())) {
        case NetworkFault::none:
            return Trouble::other;
        case NetworkFault::refused:
            return Trouble::notAnswering;
        case NetworkFault::cutOff:
            return Trouble::cutOff;
        default:
            return Trouble::offline;
        }
    }
    return troubleForErrorText(description(error));
}

UserFacingError::Trouble UserFacingError::troubleForErrorText(const QString& text)
{
    if (KeyRuleError::foundIn(text))
        return Trouble::keyRefused;
    const QString lower = text.toLower();
    if (has(lower, "credit balance is too low") || has(lower, "insufficient_quota")
        || has(lower, "exceeded your current quota"))
        return Trouble::billing;
    if (has(lower, "invalid x-api-key") || has(lower, "authentication_error") || has(lower, "incorrect api key")
        || has(lower, "invalid_api_key") || has(lower, "(http 401)"))
        return Trouble::keyRefused;
    // Rate limits, overload and the server's own failures; a status is
    // three digits ("http 5000" is none).
    static const QRegularExpression failing(QStringLiteral("http (429|500|502|503|504|529)(?![0-9])"));
    if (has(lower, "rate_limit") || has(lower, "overloaded") || failing.match(lower).hasMatch())
        return Trouble::busy;
    // Nothing took the connection at the service's address: the way there
    // works, the service does not answer (curl's exit 7 is its failure to
    // connect).
    static const QRegularExpression curlConnect(QStringLiteral("curl exit 7(?![0-9])"));
    if (has(lower, "connection refused") || has(lower, "could not connect to the server")
        || curlConnect.match(lower).hasMatch())
        return Trouble::notAnswering;
    // The service's reply began and the connection closed before its end.
    // (curl: a partial body, an empty reply, a reset while receiving.)
    static const QRegularExpression curlCut(QStringLiteral("curl exit (18|52|56)(?![0-9])"));
    if (has(lower, "network connection was lost") || has(lower, "remote host closed")
        || has(lower, "connection closed") || curlCut.match(lower).hasMatch())
        return Trouble::cutOff;
    // The transport errors of the service clients, and the network's own
    // descriptions when they come as text.
    for (const char* words : {"network error contacting", "appears to be offline", "hostname could not be found", "dns lookup failed",
                              "timed out", "secure connection", "ssl error", "certificate for this server"})
        if (has(lower, words))
            return Trouble::offline;
    return Trouble::other;
}

QString UserFacingError::troubleName(Trouble trouble)
{
    switch (trouble) {
    case Trouble::keyRefused: return QStringLiteral("key refused");
    case Trouble::billing: return QStringLiteral("billing");
    case Trouble::busy: return QStringLiteral("service busy");
    case Trouble::notAnswering: return QStringLiteral("service not answering");
    case Trouble::offline: return QStringLiteral("no network");
    case Trouble::cutOff: return QStringLiteral("connection cut");
    case Trouble::other: break;
    }
    return QStringLiteral("other");
}

QString UserFacingError::troubleSentence(Trouble trouble, const QString& service)
{
    using L = OvikLanguageResolver;
    switch (trouble) {
    case Trouble::keyRefused:
        return L::pick(koreanWithParticle(service, QStringLiteral("가")) + QStringLiteral(" API 키를 거절했어요."),
                       service + QStringLiteral(" refused the API key."));
    case Trouble::billing:
        return L::pick(service + QStringLiteral(" 계정의 크레딧이 다 떨어졌거나 사용 한도를 넘었어요."),
                       QStringLiteral("The ") + service + QStringLiteral(" account is out of credit or over its usage limit."));
    case Trouble::busy:
        return L::pick(service + QStringLiteral(" 서버가 지금 바쁘거나 오류를 냈어요."),
                       QStringLiteral("The ") + service + QStringLiteral(" service is busy or failing right now."));
    case Trouble::notAnswering:
        return L::pick(service + QStringLiteral(" 서버가 응답하지 않아요."),
                       QStringLiteral("The ") + service + QStringLiteral(" service isn't answering."));
    case Trouble::offline:
        return L::pick(QStringLiteral("인터넷에 연결되지 않았거나 네트워크가 막혀서 ") + service
                           + QStringLiteral("에 닿지 못했어요."),
                       QStringLiteral("OVIK couldn't reach ") + service
                           + QStringLiteral(" — the computer is offline or the network is blocked."));
    case Trouble::cutOff:
        return L::pick(service + QStringLiteral("의 응답을 받는 중에 연결이 끊겼어요."),
                       QStringLiteral("The connection to ") + service
                           + QStringLiteral(" was cut while its reply was coming in."));
    case Trouble::other:
        break;
    }
    return L::pick(service + QStringLiteral("에서 오류가 났어요."), service + QStringLiteral(" returned an error."));
}

QString UserFacingError::insteadSentence(Trouble trouble, const QString& service, Trouble firstTrouble)
{
    using L = OvikLanguageResolver;
    const bool same = trouble == firstTrouble;
    const QString asked = QStringLiteral("대신 물어본 ");
    switch (trouble) {
    case Trouble::keyRefused:
        return same ? L::pick(asked + service + QStringLiteral("도 API 키를 거절했어요."),
                              service + QStringLiteral(", asked instead, refused its API key too."))
                    : L::pick(asked + koreanWithParticle(service, QStringLiteral("는"))
                                  + QStringLiteral(" API 키를 거절했어요."),
                              service + QStringLiteral(", asked instead, refused its API key."));
    case Trouble::billing:
        return same ? L::pick(asked + service + QStringLiteral(" 계정도 크레딧이 다 떨어졌거나 사용 한도를 넘었어요."),
                              QStringLiteral("The ") + service
                                  + QStringLiteral(" account, asked instead, is out of credit or over its usage limit too."))
                    : L::pick(asked + service + QStringLiteral(" 계정은 크레딧이 다 떨어졌거나 사용 한도를 넘었어요."),
                              QStringLiteral("The ") + service
                                  + QStringLiteral(" account, asked instead, is out of credit or over its usage limit."));
    case Trouble::busy:
        return same ? L::pick(asked + service + QStringLiteral(" 서버도 바쁘거나 오류를 냈어요."),
                              QStringLiteral("The ") + service
                                  + QStringLiteral(" service, asked instead, is busy or failing too."))
                    : L::pick(asked + service + QStringLiteral(" 서버는 지금 바쁘거나 오류를 냈어요."),
                              QStringLiteral("The ") + service
                                  + QStringLiteral(" service, asked instead, is busy or failing right now."));
    case Trouble::notAnswering:
        return same ? L::pick(asked + service + QStringLiteral(" 서버도 응답하지 않아요."),
                              QStringLiteral("The ") + service
                                  + QStringLiteral(" service, asked instead, isn't answering either."))
                    : L::pick(asked + service + QStringLiteral(" 서버는 응답하지 않아요."),
                              QStringLiteral("The ") + service + QStringLiteral(" service, asked instead, isn't answering."));
    case Trouble::offline:
        return same ? L::pick(asked + service + QStringLiteral("에도 닿지 못했어요."),
                              service + QStringLiteral(", asked instead, couldn't be reached either."))
                    : L::pick(asked + service
                                  + QStringLiteral("에는 인터넷에 연결되지 않았거나 네트워크가 막혀서 닿지 못했어요."),
                              service + QStringLiteral(", asked instead, couldn't be reached — the computer is offline "
                                                       "or the network is blocked."));
    case Trouble::cutOff:
        return same ? L::pick(asked + service + QStringLiteral("도 응답을 받는 중에 연결이 끊겼어요."),
                              QStringLiteral("The connection to ") + service
                                  + QStringLiteral(", asked instead, was cut during its reply too."))
                    : L::pick(asked + koreanWithParticle(service, QStringLiteral("는"))
                                  + QStringLiteral(" 응답을 받는 중에 연결이 끊겼어요."),
                              QStringLiteral("The connection to ") + service
                                  + QStringLiteral(", asked instead, was cut while its reply was coming in."));
    case Trouble::other:
        break;
    }
    return L::pick(asked + service + QStringLiteral("에서도 오류가 났어요."),
                   service + QStringLiteral(", asked instead, returned an error too."));
}

bool UserFacingError::isUnreadableReply(const std::exception& error)
{
    // The chat clients' errors (ClaudeChat.ChatError, OpenAIChat.ChatError)
    // have their unreadable reply as case 1, and the JSON decoding of a
    // reply has its own domain.
    const auto* ovik = dynamic_cast<const OvikError*>(&error);
    if (!ovik)
        return false;
    const QString& domain = ovik->domain();
    return domain == QLatin1String("JSONDecoding")
           || ((domain == QLatin1String("ClaudeChat.ChatError") || domain == QLatin1String("OpenAIChat.ChatError"))
               && ovik->code() == 1);
}

QString UserFacingError::unreadableSentence(const QString& service)
{
    return OvikLanguageResolver::pick(service + QStringLiteral("의 응답을 읽을 수 없었어요."),
                                      QStringLiteral("The reply from ") + service + QStringLiteral(" couldn't be read."));
}

QString UserFacingError::unreadableInsteadSentence(const QString& service, bool firstUnreadable)
{
    const QString asked = QStringLiteral("대신 물어본 ");
    return firstUnreadable
               ? OvikLanguageResolver::pick(asked + service + QStringLiteral("의 응답도 읽을 수 없었어요."),
                                            QStringLiteral("The reply from ") + service
                                                + QStringLiteral(", asked instead, couldn't be read either."))
               : OvikLanguageResolver::pick(asked + service + QStringLiteral("의 응답은 읽을 수 없었어요."),
                                            QStringLiteral("The reply from ") + service
                                                + QStringLiteral(", asked instead, couldn't be read."));
}

QString UserFacingError::checkKeySentence(const QString& service)
{
    return OvikLanguageResolver::pick(QStringLiteral("설정 › API 키에서 ") + service + QStringLiteral(" 키를 확인해 주세요."),
                                      QStringLiteral("Check the ") + service
                                          + QStringLiteral(" key in Settings › API Keys."));
}

QString UserFacingError::withoutKeys(const QString& text)
{
    static const QRegularExpression key(QStringLiteral("sk-[A-Za-z0-9_*\\-]+"));
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = key.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString found = match.captured();
        out += text.mid(from, match.capturedStart() - from);
        // Only what the services themselves show of a key stays.
        out += QStringLiteral("sk-…") + (found.size() >= 12 ? found.right(4) : QString());
        from = match.capturedEnd();
    }
    out += text.mid(from);
    return out;
}

} // namespace ovik
