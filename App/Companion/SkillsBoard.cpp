/*
 * Lists the companion's skills for the views and works out, for each, whether it is awake, how
 * often it was used and what its status line says. skills() walks the fixed catalogue, asks
 * isAwake() whether the skill's requirement is met and takes the use count from CompanionProgress.
 * Nothing of this is cached, so changed() simply tells the views to read it all again. Progress
 * and account changes raise it, as do refresh() and a new account source. The account source and
 * the screen permission test are held as functions, which isAwake() calls at the time of asking.
 */
#include "App/Companion/SkillsBoard.h"

#include "App/Shared/MacPermissionCoach.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ConnectorHub.h"

#include <cmath>

namespace ovik {

namespace {

// The literals hold UTF-8 Korean text, so they are decoded explicitly before the language is
// chosen.
QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// "Day log on": a stored Boolean true, nothing else.
bool dayTrackerEnabled()
{
    // A missing setting counts as off, and so does a number such as 1 or a text other than the
    // exact lowercase "true".
    const auto value = UserDefaults::standard().object(QStringLiteral("dayTrackerEnabled"));
    if (!value)
        return false;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    // The settings file keeps a Boolean as the text "true".
    return value->typeId() == QMetaType::QString && value->toString() == QLatin1String("true");
}

} // namespace

SkillsBoard::SkillsBoard(QObject* parent) : QObject(parent), m_hub(new ConnectorHub(nullptr, this))
{
    // These two signals cover counts and connected accounts. API keys and the day log setting are
    // not listened to here, so a change to them shows up with the next changed(), for instance
    // from refresh().
    connect(&CompanionProgress::shared(), &CompanionProgress::stateChanged, this, &SkillsBoard::changed);
    connect(m_hub, &ConnectorHub::accountsChanged, this, &SkillsBoard::changed);
    // The captured pointer stays valid because the hub is a child of this board and the function
    // is a member of it.
    m_accounts = [hub = m_hub] { return hub->accounts(); };
    // The screen can be read when an X display answers; the day log's own
    // switch, turned on by the user, is the consent that wakes the skill.
    m_preflight = [] { return isGranted(MacPermission::screenRecording); };
}

SkillsBoard::~SkillsBoard() = default;

// The list is built anew on each call, so its texts follow the language in force at that moment. A
// caller that keeps a Skill keeps the old texts.
QList<SkillsBoard::Skill> SkillsBoard::catalog()
{
    using E = CompanionProgress::Event;
    const auto tint = [](int r, int g, int b) { return QColor(r, g, b); };
    // Each entry is filled by position, and the list order is the order the views receive. An
    // entry with no event, such as "web", has nothing to count, so its uses and stars stay at 0.
    // The connector slug must match a key of the accounts map exactly, upper case included.
    return {
        {QStringLiteral("brain"), pick("브레인 — 기억 엮기", "Brain — weave memory"),
         pick("회의·대화에서 배운 것을 하나의 기억 그래프로 엮고, 숨은 연결을 찾아요.",
              "Weaves what it learns into one memory graph and finds hidden links."),
         QStringLiteral("brain.head.profile"), tint(155, 123, 255), E::insightWoven, Requirement::anthropic, {},
         pick("내 기억에서 최근 프로젝트 관련 내용을 찾아서 정리해줘", "Search my memory for recent project notes and organize them")},
        {QStringLiteral("ears"), pick("귀 — 회의 요약", "Ears — meeting notes"),
         pick("녹음을 전사하고 TL;DR·결정·액션 아이템으로 정리해요.", "Transcribes recordings into a TL;DR, decisions and action items."),
         QStringLiteral("waveform"), tint(255, 122, 26), E::meetingSummarized, Requirement::anthropic, {}, std::nullopt},
        {QStringLiteral("diarize"), pick("화자 분리", "Speaker separation"),
         pick("여러 사람이 말해도 누가 말했는지 가려내요.", "Tells speakers apart in a room."),
         QStringLiteral("person.2.wave.2"), tint(255, 111, 168), std::nullopt, Requirement::openAI, {}, std::nullopt},
        {QStringLiteral("eyes"), pick("눈 — 하루 리포트", "Eyes — day report"),
         pick("5분마다 화면을 살짝 보고 저녁에 하루의 흐름을 리포트해요.", "Glances at the screen and reports how the day flowed each evening."),
         QStringLiteral("eye.fill"), tint(76, 141, 255), E::dayReport, Requirement::screenRecording, {}, std::nullopt},
        {QStringLiteral("todo"), pick("할 일 맡기기", "Hand off to-dos"),
         pick("대화에서 할 일을 만들고, 루틴은 대신 처리해요.", "Creates to-dos from chat and handles the routine ones."),
         QStringLiteral("checklist"), tint(61, 194, 111), E::todoDone, Requirement::none, {},
         pick("내일 오전까지 IR 덱 초안 다시 보기 할 일 만들어줘", "Create a to-do to review the IR deck draft by tomorrow morning")},
        {QStringLiteral("web"), pick("웹 검색", "Web search"),
         pick("최신 정보가 필요하면 직접 검색해서 근거를 붙여요.", "Searches the web and cites sources when something is current."),
         QStringLiteral("magnifyingglass"), tint(255, 197, 49), std::nullopt, Requirement::anthropic, {},
         pick("오늘 환율(USD/KRW) 확인해서 알려줘", "Check today's USD/KRW rate")},
        {QStringLiteral("notes"), pick("문서 작성", "Write documents"),
         pick("리포트·초안을 마크다운 노트로 만들어 볼트에 저장해요.", "Turns reports and drafts into markdown notes in your vault."),
         QStringLiteral("doc.badge.plus"), tint(46, 211, 222), E::noteSaved, Requirement::anthropic, {},
         pick("최근 회의 3개를 바탕으로 주간 리포트를 써서 노트로 저장해줘",
              "Write a weekly report from my last three meetings and save it as a note")},
        {QStringLiteral("browser"), pick("브라우저 작업", "Browser tasks"),
         pick("내 브라우저 안에서 여러 단계 작업을 대신 해요.", "Runs multi-step tasks inside your own browser."),
         QStringLiteral("globe"), tint(71, 126, 233), E::browserTask, Requirement::none, {}, std::nullopt},
        {QStringLiteral("gmail"), pick("메일 보내기", "Send email"),
         pick("회의록을 메일로 보내고, 답장 초안을 만들어요.", "Emails notes and drafts replies."),
         QStringLiteral("envelope"), tint(234, 67, 53), std::nullopt, Requirement::connector, QStringLiteral("GMAIL"), std::nullopt},
        {QStringLiteral("calendar"), pick("일정 등록", "Calendar"),
         pick("대화에서 바로 일정을 만들어요 — 되묻지 않고.", "Creates events straight from chat — no confirmation loop."),
         QStringLiteral("calendar"), tint(52, 168, 83), std::nullopt, Requirement::connector, QStringLiteral("GOOGLECALENDAR"),
         pick("내일 오후 3시 팀 싱크 1시간 잡아줘", "Book a one-hour team sync tomorrow at 3 PM")},
    };
}

void SkillsBoard::setConnectedAccounts(std::function<QHash<QString, QString>()> accounts)
{
    m_accounts = std::move(accounts);
    // Connector skills may wake or fall asleep with the new source, so the views have to read
    // again.
    emit changed();
}

bool SkillsBoard::isAwake(const Skill& skill) const
{
    switch (skill.requirement) {
    case Requirement::none:
        return true;
    case Requirement::anthropic:
        // Only the presence of a key is tested here; whether the service accepts it is not
        // checked.
        return OvikCloud::anthropicKey().has_value();
    case Requirement::openAI:
        return KeychainStore::read(ApiKeyKind::openAI, AccountStore::currentAccountId()).has_value();
    case Requirement::screenRecording:
        // Permission first; without it the setting is not read.
        return m_preflight && m_preflight() && dayTrackerEnabled();
    case Requirement::connector: {
        // An empty function counts as no connected accounts, since calling an empty std::function
        // would throw.
        const QHash<QString, QString> accounts = m_accounts ? m_accounts() : QHash<QString, QString>();
        return !accounts.isEmpty() && accounts.contains(skill.connectorSlug);
    }
    }
    // Reached only for a value outside the enumerators handled above; such a skill counts as
    // asleep.
    return false;
}

int SkillsBoard::stars(qint64 uses)
{
    // Returns before the logarithm, which has no finite value at -1 and none at all below it.
    if (uses <= 0)
        return 0;
    // Each further star takes about twice the uses. For 7 uses, log2(8) is 3, which gives 4 stars;
    // 15 uses give log2(16) = 4 and so 5 stars, where the cap holds from then on.
    const int whole = int(std::floor(std::log2(double(uses) + 1.0)));
    return std::min(whole + 1, 5);
}

// Only white space starts a new word, and the remaining letters are lowered: "GMAIL" becomes
// "Gmail" and "GOOGLECALENDAR" becomes "Googlecalendar".
QString SkillsBoard::capitalized(const QString& slug)
{
    QString out;
    bool wordStart = true;
    for (const QChar c : slug) {
        if (c.isSpace()) {
            out += c;
            wordStart = true;
            continue;
        }
        out += wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return out;
}

QString SkillsBoard::lockedCaption(const Skill& skill)
{
    switch (skill.requirement) {
    case Requirement::connector: {
        const QString name = capitalized(skill.connectorSlug);
        // The two languages place the name differently, so each sentence is put together whole.
        // For the slug "GMAIL" the English caption is "Connect Gmail · Connectors".
        return OvikLanguageResolver::pick(name + QStringLiteral(" 연결 필요 · 커넥터"),
                                          QStringLiteral("Connect ") + name + QStringLiteral(" · Connectors"));
    }
    case Requirement::none:
        return {};
    case Requirement::anthropic:
        return pick("Anthropic 키 필요 · 설정", "Needs Anthropic key · Settings");
    case Requirement::openAI:
        return pick("OpenAI 키 필요 · 설정", "Needs OpenAI key · Settings");
    case Requirement::screenRecording:
        return pick("화면 기록 권한 + 하루 기록 켜기", "Screen Recording + Day log on");
    }
    return {};
}

QString SkillsBoard::statusLine(const Skill& skill, bool awake)
{
    // A skill without a requirement is tested here as well, because its locked caption is empty
    // and would leave the line blank.
    if (awake || skill.requirement == Requirement::none)
        return pick("깨어 있음", "Awake");
    return lockedCaption(skill);
}

QVariantList SkillsBoard::skills() const
{
    const CompanionProgress& progress = CompanionProgress::shared();
    QVariantList list;
    for (const Skill& skill : catalog()) {
        // Asked once per skill, so the awake flag, the status line and canTry in one row agree
        // with each other.
        const bool awake = isAwake(skill);
        // The optional event is dereferenced only when it is set.
        const qint64 uses = skill.event ? progress.count(*skill.event) : 0;
        list.append(QVariantMap{
            {QStringLiteral("id"), skill.id},
            {QStringLiteral("name"), skill.name},
            {QStringLiteral("blurb"), skill.blurb},
            {QStringLiteral("symbol"), skill.symbol},
            {QStringLiteral("tint"), skill.tint},
            {QStringLiteral("awake"), awake},
            {QStringLiteral("uses"), uses},
            {QStringLiteral("stars"), stars(uses)},
            {QStringLiteral("usesText"),
             uses > 0 ? QString::number(uses) + OvikLanguageResolver::pick(QStringLiteral("회"), QStringLiteral("×")) : QString()},
            {QStringLiteral("statusLine"), statusLine(skill, awake)},
            {QStringLiteral("canTry"), awake && skill.tryPrompt.has_value()},
            {QStringLiteral("tryPrompt"), skill.tryPrompt.value_or(QString())},
        });
    }
    return list;
}

void SkillsBoard::refresh()
{
    // Emitted first, so the views pick up local changes such as a new key at once. If the hub then
    // reports changed accounts, its signal makes them read a second time.
    emit changed();
    // The hub outlives its request or leaves it alone when it goes first.
    m_hub->refresh();
}

} // namespace ovik
