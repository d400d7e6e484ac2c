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

// GitHub's personal access tokens from before 2021 ("classic" ones still
// in use until revoked): 40 lower-case hexadecimal digits, the whole text.
bool classicGitHubToken(const QString& key)
{
    if (key.size() != 40)
        return false;
    for (const QChar c : key)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// The shapes the services give their keys, in the order they are tried:
// the first that fits says whose a text is. Prefixes are exact and
// case-sensitive. A text of any other shape (an older or unknown key) is no
// service's by its shape and is left to the field it was typed in.
struct KeyShape {
    // The service that issues it; none for the hosted proxy's invite code.
    std::optional<ApiKeyKind> issuer;
    // How it begins; none for the invite code, whose shape (an e-mail
    // address, a number and a long tail, joined by dots) OvikCloud::
    // inviteEmail knows, and for a shape matched on the whole text.
    const char* prefix;
    // A beginning that is not this shape though it starts with `prefix`.
    const char* unless;
    // The whole text's shape, for a key that has no prefix of its own.
    bool (*whole)(const QString& key) = nullptr;
};

constexpr KeyShape keyShapes[] = {
    // First: no service's key holds an "@" or a dot, while an invite code's
    // address may begin like a key ("ak_jane@…").
    {std::nullopt, nullptr, nullptr},
    // API, admin and OAuth keys ("sk-ant-api03-…", "sk-ant-admin01-…",
    // "sk-ant-oat01-…").
    {ApiKeyKind::anthropic, "sk-ant-", nullptr},
    // Project, service-account, admin and older keys ("sk-proj-…",
    // "sk-svcacct-…", "sk-admin-…", "sk-…"); "sk-ant…" is never OpenAI's.
    {ApiKeyKind::openAI, "sk-", "sk-ant"},
    // Personal (classic and fine-grained), OAuth, user-to-server,
    // server-to-server and refresh tokens.
    {ApiKeyKind::github, "ghp_", nullptr},
    {ApiKeyKind::github, "github_pat_", nullptr},
    {ApiKeyKind::github, "gho_", nullptr},
    {ApiKeyKind::github, "ghu_", nullptr},
    {ApiKeyKind::github, "ghs_", nullptr},
    {ApiKeyKind::github, "ghr_", nullptr},
    // Classic personal tokens from before the prefixes: no OpenAI,
    // Anthropic, Composio or invite shape is 40 hexadecimal digits.
    {ApiKeyKind::github, nullptr, nullptr, classicGitHubToken},
    // Project keys; a Composio key of another shape is no other service's
    // either.
    {ApiKeyKind::composio, "ak_", nullptr},
};

const KeyShape* shapeOfKey(const QString& key)
{
    for (const KeyShape& shape : keyShapes) {
        const bool fits = shape.whole    ? shape.whole(key)
                          : shape.prefix ? key.startsWith(QLatin1String(shape.prefix))
                                             && !(shape.unless && key.startsWith(QLatin1String(shape.unless)))
                                         : OvikCloud::inviteEmail(key).has_value();
        if (fits)
            return &shape;
    }
    return nullptr;
}

std::optional<ApiKeyKind> shapedIssuer(const QString& key)
{
    const KeyShape* shape = shapeOfKey(key);
    return shape ? shape->issuer : std::nullopt;
}

bool inviteShaped(const QString& key)
{
    const KeyShape* shape = shapeOfKey(key);
    return shape && !shape->issuer;
}

bool languageModel(ApiKeyKind kind)
{
    return kind == ApiKeyKind::openAI || kind == ApiKeyKind::anthropic;
}

// What a service's secret is called: "OpenAI key", "Composio key", "GitHub
// token".
QString noun(ApiKeyKind kind, bool korean)
{
    if (kind == ApiKeyKind::github)
        return korean ? QStringLiteral("GitHub 토큰") : QStringLiteral("GitHub token");
    return serviceName(kind) + (korean ? QStringLiteral(" 키") : QStringLiteral(" key"));
}

// The same with its article: "an OpenAI key", "a GitHub token".
QString nounWithArticle(ApiKeyKind kind)
{
    const bool vowel = kind == ApiKeyKind::openAI || kind == ApiKeyKind::anthropic;
    return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + noun(kind, false);
}

QString shapeOf(ApiKeyKind kind)
{
    switch (kind) {
    case ApiKeyKind::openAI:
        return QStringLiteral("sk-…");
    case ApiKeyKind::anthropic:
        return QStringLiteral("sk-ant-…");
    case ApiKeyKind::github:
        return QStringLiteral("ghp_…");
    case ApiKeyKind::composio:
        return QStringLiteral("ak_…");
    }
    return QString();
}

// "an Anthropic key (sk-ant-…)", "Anthropic 키(sk-ant-…)", "a GitHub token
// (ghp_…)".
QString foreignKey(ApiKeyKind belongsTo, bool korean)
{
    if (korean)
        return noun(belongsTo, true) + QLatin1Char('(') + shapeOf(belongsTo) + QLatin1Char(')');
    return nounWithArticle(belongsTo) + QStringLiteral(" (") + shapeOf(belongsTo) + QLatin1Char(')');
}

// Whether the Korean noun ends in a consonant (토큰), which picks the forms
// 이에요 / 이라서 / 은 over 예요 / 라서 / 는.
bool koreanConsonant(ApiKeyKind kind)
{
    return koreanParticle(noun(kind, true), QStringLiteral("이")) == QStringLiteral("이");
}

QString koreanIs(ApiKeyKind kind)
{
    return koreanConsonant(kind) ? QStringLiteral("이에요") : QStringLiteral("예요");
}

QString koreanBecause(ApiKeyKind kind)
{
    return koreanConsonant(kind) ? QStringLiteral("이라서") : QStringLiteral("라서");
}

// Where the kind's own key is saved: Settings › API Keys, › Sync, ›
// Connectors.
QString home(ApiKeyKind kind, bool korean)
{
    switch (kind) {
    case ApiKeyKind::openAI:
    case ApiKeyKind::anthropic:
        return korean ? QStringLiteral("설정 › API 키") : QStringLiteral("Settings › API Keys");
    case ApiKeyKind::github:
        return korean ? QStringLiteral("설정 › 동기화") : QStringLiteral("Settings › Sync");
    case ApiKeyKind::composio:
        return korean ? QStringLiteral("설정 › 커넥터") : QStringLiteral("Settings › Connectors");
    }
    return QString();
}

// "OpenAI 키는 설정 › API 키에" / "an OpenAI key goes in Settings › API Keys".
QString koreanGoesTo(ApiKeyKind kind)
{
    return koreanWithParticle(noun(kind, true), QStringLiteral("는")) + QLatin1Char(' ') + home(kind, true)
           + QStringLiteral("에");
}

QString englishGoesTo(ApiKeyKind kind)
{
    return nounWithArticle(kind) + QStringLiteral(" goes in ") + home(kind, false);
}

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// The key file and the entry a key of `kind` is read from there.
QString keyFileEntry(ApiKeyKind kind, bool korean)
{
    const QString file = kind == ApiKeyKind::composio ? QStringLiteral("~/.ovik/connections.json")
                                                      : QStringLiteral("~/.ovik/voice-keys.json");
    const QString entry = QLatin1Char('"') + (kind == ApiKeyKind::composio ? QStringLiteral("composioApiKey") : toRaw(kind))
                          + QLatin1Char('"');
    if (korean)
        return file + QStringLiteral("의 ") + entry;
    return QStringLiteral("The ") + entry + QStringLiteral(" entry of ") + file;
}

// A key of another service's shape, where the Anthropic and OpenAI pair's
// own lines below do not tell it: what it is, that it was not taken for the
// field's kind, and where it goes.
QString foreignLine(ApiKeyKind typedFor, ApiKeyKind other, KeyPlace place)
{
    const QString field = noun(typedFor, true);
    const QString fieldEn = noun(typedFor, false);
    const QString ko = foreignKey(other, true) + koreanIs(other);
    const QString en = foreignKey(other, false);
    switch (place) {
    case KeyPlace::story:
        if (typedFor == ApiKeyKind::openAI)
            return OvikLanguageResolver::pick(
                QStringLiteral("이건 %1. %2 저장하지 않았어요 — 여기엔 OpenAI 키(sk-…)를 넣어 주세요. %3 넣으면 돼요.")
                    .arg(ko, koreanWithParticle(field, QStringLiteral("로")), koreanGoesTo(other)),
                QStringLiteral("That's %1, so it wasn't saved as the OpenAI key — this field takes an OpenAI key "
                               "(sk-…). %2.")
                    .arg(en, capitalized(englishGoesTo(other))));
        if (typedFor == ApiKeyKind::anthropic)
            return OvikLanguageResolver::pick(
                QStringLiteral("이건 %1. 저장하지 않았어요 — 여기엔 초대 코드나 Anthropic 키(sk-ant-…)를 넣어 주세요. %2 넣으면 "
                               "돼요.")
                    .arg(ko, koreanGoesTo(other)),
                QStringLiteral("That's %1, so it wasn't saved — this field takes an invite code or an Anthropic key "
                               "(sk-ant-…). %2.")
                    .arg(en, capitalized(englishGoesTo(other))));
        break;
    case KeyPlace::keyFile:
        if (typedFor == ApiKeyKind::github)
            break; // no key file holds the token
        return OvikLanguageResolver::pick(
            QStringLiteral("%1에 있는 건 %2. %3 가져오지 않았어요 — %4 넣어 주세요.")
                .arg(keyFileEntry(typedFor, true), ko, koreanWithParticle(field, QStringLiteral("로")),
                     koreanGoesTo(other)),
            QStringLiteral("%1 is %2, so it wasn't imported as the %3 — %4.")
                .arg(keyFileEntry(typedFor, false), en, fieldEn, englishGoesTo(other)));
    case KeyPlace::request:
        return OvikLanguageResolver::pick(
            QStringLiteral("%1 저장된 게 %2%3 %4에 보내지 않았어요.")
                .arg(koreanWithParticle(field, QStringLiteral("로")), foreignKey(other, true), koreanBecause(other),
                     serviceName(typedFor)),
            QStringLiteral("The key kept as the %1 is %2, so nothing was sent to %3.")
                .arg(fieldEn, en, serviceName(typedFor)));
    case KeyPlace::settings:
    case KeyPlace::kept:
        break;
    }
    return OvikLanguageResolver::pick(
        QStringLiteral("이건 %1. %2 저장하지 않았어요 — %3 넣어 주세요.")
            .arg(ko, koreanWithParticle(field, QStringLiteral("로")), koreanGoesTo(other)),
        QStringLiteral("That's %1, so it wasn't saved as the %2 — %3.").arg(en, fieldEn, englishGoesTo(other)));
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


// The Composio key and the GitHub token: what a field, the connections file
// or a request says of a blank inside and of an invite code; another
// service's key is told by `foreignLine`.
QString credentialLine(const KeyVerdict& verdict, KeyPlace place)
{
    const ApiKeyKind kind = verdict.kind;
    const bool token = kind == ApiKeyKind::github;
    const QString service = serviceName(kind);
    const QString ko = noun(kind, true);
    const QString en = noun(kind, false);
    if (verdict.problem == KeyVerdict::Problem::otherService)
        return foreignLine(kind, verdict.belongsTo.value_or(ApiKeyKind::openAI), place);
    if (verdict.problem == KeyVerdict::Problem::inviteCode) {
        switch (place) {
        case KeyPlace::request:
            if (!token)
                return pick("Composio 키로 저장된 건 초대 코드라서 Composio에 보내지 않았어요 — 초대 코드는 OVIK 호스팅 서비스에만 "
                            "보내요.",
                            "The key kept as the Composio key is an invite code, which only OVIK's hosted service "
                            "takes, so nothing was sent to Composio.");
            return pick("GitHub 토큰으로 저장된 건 토큰이 아니라 초대 코드라서 GitHub에 보내지 않았어요.",
                        "The key kept as the GitHub token is an invite code, not a token, so nothing was sent to "
                        "GitHub.");
        case KeyPlace::settings:
        case KeyPlace::story:
        case KeyPlace::keyFile:
        case KeyPlace::kept:
            break;
        }
        // Only the token's field refuses a code; the Composio field takes one.
        return pick("이건 초대 코드예요, 토큰이 아니에요. 저장하지 않았어요 — 초대 코드는 첫 실행 안내의 Brain 카드에 넣어야 해요.",
                    "That's an invite code, not a token, so it wasn't saved — an invite code goes in the Brain card "
                    "of the first-run story.");
    }
    switch (place) {
    case KeyPlace::settings:
    case KeyPlace::story:
        return token ? pick("이 토큰은 중간에 빈칸이나 줄바꿈이 있어서 저장하지 않았어요 — 토큰을 끊김 없이 다시 붙여 넣어 주세요.",
                            "This token has a blank or a line break inside it, so it wasn't saved — paste the "
                            "token again in one piece.")
                     : pick("이 키는 중간에 빈칸이나 줄바꿈이 있어서 저장하지 않았어요 — 키를 끊김 없이 다시 붙여 넣어 주세요.",
                            "This key has a blank or a line break inside it, so it wasn't saved — paste the key "
                            "again in one piece.");
    case KeyPlace::keyFile:
        return pick("~/.ovik/connections.json의 \"composioApiKey\"는 중간에 빈칸이나 줄바꿈이 있어서 가져오지 않았어요.",
                    "The \"composioApiKey\" entry of ~/.ovik/connections.json has a blank or a line break inside "
                    "it, so it wasn't imported.");
    case KeyPlace::request:
        return OvikLanguageResolver::pick(
            QStringLiteral("저장된 %1에 빈칸이나 줄바꿈이 들어 있어서 %2에 보내지 않았어요.").arg(ko, service),
            QStringLiteral("The kept %1 has a blank or a line break in it, so nothing was sent to %2.")
                .arg(en, service));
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
    case KeyVerdict::Problem::otherService: {
        const ApiKeyKind other = verdict.belongsTo.value_or(ApiKeyKind::openAI);
        korean = QStringLiteral("저장된 %1 %2%3")
                     .arg(koreanWithParticle(ko, QStringLiteral("는")), foreignKey(other, true), koreanBecause(other));
        english = QStringLiteral("The kept %1 is %2").arg(en, foreignKey(other, false));
        break;
    }
    case KeyVerdict::Problem::inviteCode:
        korean = token ? QStringLiteral("저장된 %1 토큰이 아니라 초대 코드라서").arg(koreanWithParticle(ko, QStringLiteral("는")))
                       : QStringLiteral("저장된 %1 키가 아니라 초대 코드라서").arg(koreanWithParticle(ko, QStringLiteral("는")));
        english = token ? QStringLiteral("The kept %1 is an invite code, not a token").arg(en)
                        : QStringLiteral("The kept %1 is an invite code, not a key").arg(en);
        break;
    }
    return OvikLanguageResolver::pick(
        korean + (token ? QStringLiteral(" 보관만 하고 쓰지 않아요 — 여기에 새 토큰을 저장하면 바뀌어요.")
                        : QStringLiteral(" 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 바뀌어요.")),
        english + (token ? QStringLiteral(", so it's kept but not used — a new token saved here replaces it.")
                         : QStringLiteral(", so it's kept but not used — a new key saved here replaces it.")));
}

} // namespace

std::optional<ApiKeyKind> ApiKeyRule::issuerOf(const QString& key)
{
    return shapedIssuer(trimmedKey(key));
}

bool ApiKeyRule::isInviteCode(const QString& key)
{
    return inviteShaped(trimmedKey(key));
}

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
    // Another service's shape is never taken for this one's key.
    if (const std::optional<ApiKeyKind> issuer = shapedIssuer(verdict.key); issuer && *issuer != kind) {
        verdict.problem = KeyVerdict::Problem::otherService;
        verdict.belongsTo = issuer;
        return verdict;
    }
    // An invite code is no service's key; the Composio field takes one by
    // design (it is then sent to the hosted proxy only).
    if (kind != ApiKeyKind::composio && inviteShaped(verdict.key))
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
    case KeyVerdict::Problem::otherService: {
        // The Anthropic and OpenAI pair have lines of their own; any other
        // service's key is told by the shared line.
        const ApiKeyKind other = verdict.belongsTo.value_or(ApiKeyKind::openAI);
        if (languageModel(other))
            return otherServiceLine(verdict.kind, place);
        return foreignLine(verdict.kind, other, place);
    }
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
        return nounWithArticle(verdict.belongsTo.value_or(verdict.kind)) + field;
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
    // The hosted proxy takes an invite code in place of the key (Anthropic's
    // and Composio's); no service's own host ever gets one.
    const bool proxyTakesCodes = toProxy && (kind == ApiKeyKind::anthropic || kind == ApiKeyKind::composio);
    if (proxyTakesCodes && verdict.problem == KeyVerdict::Problem::inviteCode)
        verdict.problem = KeyVerdict::Problem::none;
    if (!proxyTakesCodes && verdict.accepted() && inviteShaped(verdict.key))
        verdict.problem = KeyVerdict::Problem::inviteCode;
    if (!verdict.accepted())
        throw KeyRuleError(verdict);
}

bool ApiKeyRule::sendable(const std::optional<QString>& key, ApiKeyKind kind)
{
    if (!key || key->isEmpty())
        return false;
    const std::optional<QString> invite = OvikCloud::inviteToken();
    try {
        requireSendable(*key, kind, invite && *invite == *key);
    } catch (const KeyRuleError&) {
        return false;
    }
    return true;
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
            QList<std::optional<ApiKeyKind>> owners = {std::nullopt};
            if (problem == Problem::otherService) {
                owners.clear();
                for (const ApiKeyKind other : allCases<ApiKeyKind>())
                    if (other != kind)
                        owners.append(other);
            }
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
