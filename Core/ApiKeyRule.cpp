#include "Core/ApiKeyRule.h"

#include "Core/KoreanParticle.h"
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
    case KeyPlace::kept:
        break;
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
    case KeyPlace::kept:
        break;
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
    case KeyPlace::kept:
        break;
    }
    return QString();
}


bool languageModel(ApiKeyKind kind)
{
    return kind == ApiKeyKind::openAI || kind == ApiKeyKind::anthropic;
}

// What the kind's secret is called: "OpenAI key", "Composio key", "GitHub
// token".
QString noun(ApiKeyKind kind, bool korean)
{
    if (kind == ApiKeyKind::github)
        return korean ? QStringLiteral("GitHub 토큰") : QStringLiteral("GitHub token");
    return serviceName(kind) + (korean ? QStringLiteral(" 키") : QStringLiteral(" key"));
}

// "an Anthropic key (sk-ant-…)", "an OpenAI key (sk-…)".
QString foreignKey(ApiKeyKind belongsTo, bool korean)
{
    const bool anthropic = belongsTo == ApiKeyKind::anthropic;
    if (korean)
        return anthropic ? QStringLiteral("Anthropic 키(sk-ant-…)") : QStringLiteral("OpenAI 키(sk-…)");
    return anthropic ? QStringLiteral("an Anthropic key (sk-ant-…)") : QStringLiteral("an OpenAI key (sk-…)");
}

// The Composio key and the GitHub token: what a field, the connections file
// or a request says of one that is not theirs.
QString credentialLine(const KeyVerdict& verdict, KeyPlace place)
{
    const ApiKeyKind kind = verdict.kind;
    const bool token = kind == ApiKeyKind::github;
    const QString service = serviceName(kind);
    const QString ko = noun(kind, true);
    const QString en = noun(kind, false);
    const bool blank = verdict.problem == KeyVerdict::Problem::blankInside;
    const ApiKeyKind other = verdict.belongsTo.value_or(ApiKeyKind::openAI);
    switch (place) {
    case KeyPlace::settings:
    case KeyPlace::story:
        if (blank)
            return token ? pick("이 토큰은 중간에 빈칸이나 줄바꿈이 있어서 저장하지 않았어요 — 토큰을 끊김 없이 다시 붙여 넣어 주세요.",
                                "This token has a blank or a line break inside it, so it wasn't saved — paste the "
                                "token again in one piece.")
                         : pick("이 키는 중간에 빈칸이나 줄바꿈이 있어서 저장하지 않았어요 — 키를 끊김 없이 다시 붙여 넣어 주세요.",
                                "This key has a blank or a line break inside it, so it wasn't saved — paste the key "
                                "again in one piece.");
        return OvikLanguageResolver::pick(
            QStringLiteral("이건 %1예요. %2 저장하지 않았어요 — %3 설정 › API 키에 넣어 주세요.")
                .arg(foreignKey(other, true), koreanWithParticle(ko, QStringLiteral("로")),
                     koreanWithParticle(serviceName(other) + QStringLiteral(" 키"), QStringLiteral("는"))),
            QStringLiteral("That's %1, so it wasn't saved as the %2 — %3 goes in Settings › API Keys.")
                .arg(foreignKey(other, false), en,
                     other == ApiKeyKind::anthropic ? QStringLiteral("an Anthropic key")
                                                    : QStringLiteral("an OpenAI key")));
    case KeyPlace::keyFile:
        if (blank)
            return pick("~/.ovik/connections.json의 \"composioApiKey\"는 중간에 빈칸이나 줄바꿈이 있어서 가져오지 않았어요.",
                        "The \"composioApiKey\" entry of ~/.ovik/connections.json has a blank or a line break inside "
                        "it, so it wasn't imported.");
        return OvikLanguageResolver::pick(
            QStringLiteral("~/.ovik/connections.json의 \"composioApiKey\"에 있는 건 %1예요. %2 가져오지 않았어요.")
                .arg(foreignKey(other, true), koreanWithParticle(ko, QStringLiteral("로"))),
            QStringLiteral("The \"composioApiKey\" entry of ~/.ovik/connections.json is %1, so it wasn't imported as "
                           "the %2.")
                .arg(foreignKey(other, false), en));
    case KeyPlace::request:
        if (blank)
            return OvikLanguageResolver::pick(
                QStringLiteral("저장된 %1에 빈칸이나 줄바꿈이 들어 있어서 %2에 보내지 않았어요.").arg(ko, service),
                QStringLiteral("The kept %1 has a blank or a line break in it, so nothing was sent to %2.")
                    .arg(en, service));
        return OvikLanguageResolver::pick(
            QStringLiteral("%1 저장된 게 %2라서 %3에 보내지 않았어요.")
                .arg(koreanWithParticle(ko, QStringLiteral("로")), foreignKey(other, true), service),
            QStringLiteral("The key kept as the %1 is %2, so nothing was sent to %3.")
                .arg(en, foreignKey(other, false), service));
    case KeyPlace::kept:
        break;
    }
    return QString();
}

// A kept key that breaks the rule, as its settings field shows it: kept,
// never sent, and replaced by the next key saved there.
QString keptLine(const KeyVerdict& verdict)
{
    const bool token = verdict.kind == ApiKeyKind::github;
    const QString ko = noun(verdict.kind, true);
    const QString en = noun(verdict.kind, false);
    QString korean;
    QString english;
    switch (verdict.problem) {
    case KeyVerdict::Problem::none:
        return QString();
    case KeyVerdict::Problem::blankInside:
        korean = QStringLiteral("저장된 %1에 빈칸이나 줄바꿈이 들어 있어서").arg(ko);
        english = QStringLiteral("The kept %1 has a blank or a line break inside it").arg(en);
        break;
    case KeyVerdict::Problem::otherService:
        korean = QStringLiteral("저장된 %1 %2라서")
                     .arg(koreanWithParticle(ko, QStringLiteral("는")),
                          foreignKey(verdict.belongsTo.value_or(ApiKeyKind::openAI), true));
        english = QStringLiteral("The kept %1 is %2")
                      .arg(en, foreignKey(verdict.belongsTo.value_or(ApiKeyKind::openAI), false));
        break;
    case KeyVerdict::Problem::inviteCode:
        korean = QStringLiteral("저장된 %1 키가 아니라 초대 코드라서").arg(koreanWithParticle(ko, QStringLiteral("는")));
        english = QStringLiteral("The kept %1 is an invite code, not a key").arg(en);
        break;
    }
    return OvikLanguageResolver::pick(
        korean + (token ? QStringLiteral(" 보관만 하고 쓰지 않아요 — 여기에 새 토큰을 저장하면 바뀌어요.")
                        : QStringLiteral(" 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 바뀌어요.")),
        english + (token ? QStringLiteral(", so it's kept but not used — a new token saved here replaces it.")
                         : QStringLiteral(", so it's kept but not used — a new key saved here replaces it.")));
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
    // The Composio key and the GitHub token have no shape of their own, but
    // are never a language model's key: either service's shape, as the
    // other one's field would see it.
    std::optional<ApiKeyKind> other = KeychainStore::belongsElsewhere(verdict.key, kind);
    if (!languageModel(kind) && !other)
        other = KeychainStore::belongsElsewhere(verdict.key, ApiKeyKind::openAI);
    if (!languageModel(kind) && !other)
        other = KeychainStore::belongsElsewhere(verdict.key, ApiKeyKind::anthropic);
    if (other) {
        verdict.problem = KeyVerdict::Problem::otherService;
        verdict.belongsTo = *other;
        return verdict;
    }
    // An invite code is refused where a language model's key belongs; the
    // Composio field takes one by design.
    if (languageModel(kind) && OvikCloud::inviteEmail(verdict.key))
        verdict.problem = KeyVerdict::Problem::inviteCode;
    return verdict;
}

QString ApiKeyRule::refusal(const KeyVerdict& verdict, KeyPlace place)
{
    if (verdict.accepted())
        return QString();
    if (place == KeyPlace::kept)
        return keptLine(verdict);
    if (!languageModel(verdict.kind))
        return credentialLine(verdict, place);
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
    for (const ApiKeyKind kind : allCases<ApiKeyKind>()) {
        for (const Problem problem : {Problem::blankInside, Problem::otherService, Problem::inviteCode}) {
            if (problem == Problem::inviteCode && !languageModel(kind))
                continue;
            QList<std::optional<ApiKeyKind>> owners = {std::nullopt};
            if (problem == Problem::otherService)
                owners = languageModel(kind)
                             ? QList<std::optional<ApiKeyKind>>{kind == ApiKeyKind::openAI ? ApiKeyKind::anthropic
                                                                                         : ApiKeyKind::openAI}
                             : QList<std::optional<ApiKeyKind>>{ApiKeyKind::openAI, ApiKeyKind::anthropic};
            for (const std::optional<ApiKeyKind>& owner : owners) {
                KeyVerdict verdict;
                verdict.kind = kind;
                verdict.problem = problem;
                verdict.belongsTo = owner;
                KeyRuleError error(verdict);
                if (text.contains(error.message()))
                    return error;
            }
        }
    }
    return std::nullopt;
}

} // namespace ovik
