#include "Core/ApiKeyRule.h"

#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

QString serviceName(ApiKeyKind kind)
{
    switch (kind) {
    case ApiKeyKind::openAI:
        return QStringLiteral("OpenAI");
    case ApiKeyKind::anthropic:
        return QStringLiteral("Anthropic");
    case ApiKeyKind::github:
        return QStringLiteral("GitHub");
    case ApiKeyKind::composio:
        return QStringLiteral("Composio");
    }
    return QString();
}

bool isBlank(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
}

// Blanks, tabs and line ends (and the zero-width marks a paste may carry)
// at either end.
QString trimmedKey(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString otherServiceLine(ApiKeyKind typedFor, KeyPlace place)
{
    const bool anthropicKey = typedFor == ApiKeyKind::openAI;
    switch (place) {
    case KeyPlace::settings:
        if (anthropicKey)
            return pick("이건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 저장하지 않았어요 — 아래 Anthropic API 키 칸에 넣어 주세요.",
                        "That's an Anthropic key (sk-ant-…), so it wasn't saved as the OpenAI key — put it in the "
                        "Anthropic API Key field below.");
        return pick("이건 OpenAI 키(sk-…)예요. Anthropic 키로 저장하지 않았어요 — 위 OpenAI API 키 칸에 넣어 주세요.",
                    "That's an OpenAI key (sk-…), so it wasn't saved as the Anthropic key — put it in the OpenAI API "
                    "Key field above.");
    case KeyPlace::story:
        if (anthropicKey)
            return pick("이건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 저장하지 않았어요 — 여기엔 OpenAI 키(sk-…)를 넣어 주세요. "
                        "Anthropic 키는 Brain 카드에 넣으면 돼요.",
                        "That's an Anthropic key (sk-ant-…), so it wasn't saved as the OpenAI key — this field takes an "
                        "OpenAI key (sk-…). An Anthropic key goes in the Brain card.");
        return pick("이건 OpenAI 키(sk-…)예요. 저장하지 않았어요 — 여기엔 초대 코드나 Anthropic 키(sk-ant-…)를 넣어 주세요. "
                    "OpenAI 키는 귀 카드에 넣으면 돼요.",
                    "That's an OpenAI key (sk-…), so it wasn't saved — this field takes an invite code or an Anthropic "
                    "key (sk-ant-…). An OpenAI key goes in the Ears card.");
    case KeyPlace::keyFile:
        if (anthropicKey)
            return pick("~/.ovik/voice-keys.json의 \"openAI\"에 있는 건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 가져오지 "
                        "않았어요 — 이 키는 \"anthropic\"에 넣어 주세요.",
                        "The \"openAI\" entry of ~/.ovik/voice-keys.json is an Anthropic key (sk-ant-…), so it wasn't "
                        "imported as the OpenAI key — it belongs in \"anthropic\".");
        return pick("~/.ovik/voice-keys.json의 \"anthropic\"에 있는 건 OpenAI 키(sk-…)예요. Anthropic 키로 가져오지 "
                    "않았어요 — 이 키는 \"openAI\"에 넣어 주세요.",
                    "The \"anthropic\" entry of ~/.ovik/voice-keys.json is an OpenAI key (sk-…), so it wasn't imported "
                    "as the Anthropic key — it belongs in \"openAI\".");
    case KeyPlace::request:
        if (anthropicKey)
            return pick("OpenAI 키로 저장된 게 Anthropic 키(sk-ant-…)라서 OpenAI에 보내지 않았어요.",
                        "The key kept as the OpenAI key is an Anthropic key (sk-ant-…), so nothing was sent to OpenAI.");
        return pick("Anthropic 키로 저장된 게 OpenAI 키(sk-…)라서 Anthropic에 보내지 않았어요.",
                    "The key kept as the Anthropic key is an OpenAI key (sk-…), so nothing was sent to Anthropic.");
    }
    return QString();
}

QString inviteCodeLine(ApiKeyKind typedFor, KeyPlace place)
{
    const bool openAI = typedFor == ApiKeyKind::openAI;
    switch (place) {
    case KeyPlace::settings:
        return pick("이건 초대 코드예요, 키가 아니에요. 저장하지 않았어요 — 초대 코드는 첫 실행 안내의 Brain 카드에 넣어야 해요.",
                    "That's an invite code, not a key, so it wasn't saved — an invite code goes in the Brain card of "
                    "the first-run story.");
    case KeyPlace::story:
        if (openAI)
            return pick("이건 초대 코드예요, 키가 아니에요. 저장하지 않았어요 — 초대 코드는 Brain 카드에 넣어 주세요. 여기엔 "
                        "OpenAI 키(sk-…)를 넣어요.",
                        "That's an invite code, not a key, so it wasn't saved — an invite code goes in the Brain card; "
                        "this field takes an OpenAI key (sk-…).");
        return QString(); // the Brain card takes invite codes
    case KeyPlace::keyFile:
        return openAI ? pick("~/.ovik/voice-keys.json의 \"openAI\"에 있는 건 초대 코드예요, 키가 아니에요. 가져오지 않았어요 — "
                             "초대 코드는 첫 실행 안내의 Brain 카드에 넣어야 해요.",
                             "The \"openAI\" entry of ~/.ovik/voice-keys.json is an invite code, not a key, so it "
                             "wasn't imported — an invite code goes in the Brain card of the first-run story.")
                      : pick("~/.ovik/voice-keys.json의 \"anthropic\"에 있는 건 초대 코드예요, 키가 아니에요. 가져오지 "
                             "않았어요 — 초대 코드는 첫 실행 안내의 Brain 카드에 넣어야 해요.",
                             "The \"anthropic\" entry of ~/.ovik/voice-keys.json is an invite code, not a key, so it "
                             "wasn't imported — an invite code goes in the Brain card of the first-run story.");
    case KeyPlace::request:
        return openAI ? pick("OpenAI 키로 저장된 건 키가 아니라 초대 코드라서 OpenAI에 보내지 않았어요.",
                             "The key kept as the OpenAI key is an invite code, not a key, so nothing was sent to "
                             "OpenAI.")
                      : pick("Anthropic 키로 저장된 건 키가 아니라 초대 코드라서 Anthropic에 보내지 않았어요.",
                             "The key kept as the Anthropic key is an invite code, not a key, so nothing was sent to "
                             "Anthropic.");
    }
    return QString();
}

QString blankInsideLine(ApiKeyKind typedFor, KeyPlace place)
{
    const bool openAI = typedFor == ApiKeyKind::openAI;
    switch (place) {
    case KeyPlace::settings:
    case KeyPlace::story:
        return pick("이 키는 중간에 빈칸이나 줄바꿈이 있어서 저장하지 않았어요 — 키를 끊김 없이 다시 붙여 넣어 주세요.",
                    "This key has a blank or a line break inside it, so it wasn't saved — paste the key again in one "
                    "piece.");
    case KeyPlace::keyFile:
        return openAI ? pick("~/.ovik/voice-keys.json의 \"openAI\" 키는 중간에 빈칸이나 줄바꿈이 있어서 가져오지 않았어요.",
                             "The \"openAI\" key in ~/.ovik/voice-keys.json has a blank or a line break inside it, so "
                             "it wasn't imported.")
                      : pick("~/.ovik/voice-keys.json의 \"anthropic\" 키는 중간에 빈칸이나 줄바꿈이 있어서 가져오지 않았어요.",
                             "The \"anthropic\" key in ~/.ovik/voice-keys.json has a blank or a line break inside it, "
                             "so it wasn't imported.");
    case KeyPlace::request:
        return openAI ? pick("저장된 OpenAI 키에 빈칸이나 줄바꿈이 들어 있어서 OpenAI에 보내지 않았어요.",
                             "The kept OpenAI key has a blank or a line break in it, so nothing was sent to OpenAI.")
                      : pick("저장된 Anthropic 키에 빈칸이나 줄바꿈이 들어 있어서 Anthropic에 보내지 않았어요.",
                             "The kept Anthropic key has a blank or a line break in it, so nothing was sent to "
                             "Anthropic.");
    }
    return QString();
}

} // namespace

KeyVerdict ApiKeyRule::check(const QString& text, ApiKeyKind kind)
{
    KeyVerdict verdict;
    verdict.kind = kind;
    verdict.key = trimmedKey(text);
    for (const QChar c : verdict.key) {
        if (isBlank(c)) {
            verdict.problem = KeyVerdict::Problem::blankInside;
            return verdict;
        }
    }
    // Only the two language-model services have shapes of their own; the
    // Composio field takes an invite code by design.
    if (kind != ApiKeyKind::openAI && kind != ApiKeyKind::anthropic)
        return verdict;
    if (const std::optional<ApiKeyKind> other = KeychainStore::belongsElsewhere(verdict.key, kind)) {
        verdict.problem = KeyVerdict::Problem::otherService;
        verdict.belongsTo = other;
        return verdict;
    }
    if (OvikCloud::inviteEmail(verdict.key))
        verdict.problem = KeyVerdict::Problem::inviteCode;
    return verdict;
}

QString ApiKeyRule::refusal(const KeyVerdict& verdict, KeyPlace place)
{
    switch (verdict.problem) {
    case KeyVerdict::Problem::none:
        break;
    case KeyVerdict::Problem::blankInside:
        return blankInsideLine(verdict.kind, place);
    case KeyVerdict::Problem::otherService:
        return otherServiceLine(verdict.kind, place);
    case KeyVerdict::Problem::inviteCode:
        return inviteCodeLine(verdict.kind, place);
    }
    return QString();
}

QString ApiKeyRule::traceWords(const KeyVerdict& verdict)
{
    const QString field = QStringLiteral(" in the ") + serviceName(verdict.kind) + QStringLiteral(" field");
    switch (verdict.problem) {
    case KeyVerdict::Problem::none:
        break;
    case KeyVerdict::Problem::blankInside:
        return QStringLiteral("a blank or line break inside the key") + field;
    case KeyVerdict::Problem::otherService:
        return QStringLiteral("an ") + serviceName(verdict.belongsTo.value_or(verdict.kind)) + QStringLiteral(" key")
               + field;
    case KeyVerdict::Problem::inviteCode:
        return QStringLiteral("an invite code") + field;
    }
    return QString();
}

QString ApiKeyRule::trimmed(const QString& text)
{
    return trimmedKey(text);
}

void ApiKeyRule::requireSendable(const QString& key, ApiKeyKind kind, bool toProxy)
{
    KeyVerdict verdict = check(key, kind);
    // At this point even blanks around the key are a fault: they would go
    // into the header.
    if (verdict.accepted() && verdict.key != key)
        verdict.problem = KeyVerdict::Problem::blankInside;
    if (toProxy && kind == ApiKeyKind::anthropic && verdict.problem == KeyVerdict::Problem::inviteCode)
        verdict.problem = KeyVerdict::Problem::none;
    if (!verdict.accepted())
        throw KeyRuleError(verdict);
}

KeyRuleError::KeyRuleError(const KeyVerdict& verdict)
    : OvikError(domainName(), int(verdict.problem),
                serviceName(verdict.kind) + QStringLiteral(" key not sent: ") + ApiKeyRule::traceWords(verdict)),
      m_verdict(verdict)
{
}

QString KeyRuleError::service() const
{
    return serviceName(m_verdict.kind);
}

QString KeyRuleError::line() const
{
    return ApiKeyRule::refusal(m_verdict, KeyPlace::request);
}

std::optional<KeyRuleError> KeyRuleError::foundIn(const QString& text)
{
    using Problem = KeyVerdict::Problem;
    if (!text.contains(QLatin1String(" key not sent: ")))
        return std::nullopt;
    for (const ApiKeyKind kind : {ApiKeyKind::openAI, ApiKeyKind::anthropic}) {
        const ApiKeyKind other = kind == ApiKeyKind::openAI ? ApiKeyKind::anthropic : ApiKeyKind::openAI;
        for (const Problem problem : {Problem::blankInside, Problem::otherService, Problem::inviteCode}) {
            KeyVerdict verdict;
            verdict.kind = kind;
            verdict.problem = problem;
            if (problem == Problem::otherService)
                verdict.belongsTo = other;
            KeyRuleError error(verdict);
            if (text.contains(error.message()))
                return error;
        }
    }
    return std::nullopt;
}

} // namespace ovik
