#include "App/Onboarding/HatchOnboardingController.h"

#include "App/Companion/HatchedCompanion.h"
#include "App/Companion/OvikSkin.h"
#include "App/Recording/TranscriptionPlan.h"
#include "App/Shared/MacPermissionCoach.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/CanonicalJson.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

namespace ovik {

using namespace CompanionGenesis;

namespace {

const QStringList kScenes = {QStringLiteral("arrival"), QStringLiteral("interview"), QStringLiteral("hatch"),
                             QStringLiteral("reveal"),  QStringLiteral("naming"),    QStringLiteral("powers"),
                             QStringLiteral("connect"), QStringLiteral("done")};

const QColor kArrivalOrange = QColor::fromRgbF(1.0f, 0.478f, 0.102f);

template <typename E>
bool readAnswer(const QJsonObject& object, const char* key, std::optional<E>& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    out = fromRaw<E>(value.toString());
    return out.has_value();
}

bool readInteger(const QJsonObject& object, const char* key, qint64& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number != double(qint64(number)))
        return false;
    out = qint64(number);
    return true;
}

bool readText(const QJsonObject& object, const char* key, QString& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

// ---- progress ----------------------------------------------------------------------

QByteArray HatchProgress::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("scene"), scene);
    if (pace)
        object.insert(QStringLiteral("pace"), toRaw(*pace));
    if (tone)
        object.insert(QStringLiteral("tone"), toRaw(*tone));
    if (focus)
        object.insert(QStringLiteral("focus"), toRaw(*focus));
    object.insert(QStringLiteral("salt"), double(salt));
    object.insert(QStringLiteral("rerollsLeft"), double(rerollsLeft));
    object.insert(QStringLiteral("companionName"), companionName);
    object.insert(QStringLiteral("ownerName"), ownerName);
    object.insert(QStringLiteral("xp"), double(xp));
    return CanonicalJson::encode(object);
}

std::optional<HatchProgress> HatchProgress::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    HatchProgress progress;
    if (!readText(object, "scene", progress.scene) || !readAnswer(object, "pace", progress.pace)
        || !readAnswer(object, "tone", progress.tone) || !readAnswer(object, "focus", progress.focus)
        || !readInteger(object, "salt", progress.salt) || !readInteger(object, "rerollsLeft", progress.rerollsLeft)
        || !readText(object, "companionName", progress.companionName)
        || !readText(object, "ownerName", progress.ownerName) || !readInteger(object, "xp", progress.xp))
        return std::nullopt;
    return progress;
}

// ---- the story ---------------------------------------------------------------------------

HatchOnboardingController::HatchOnboardingController(QObject* parent)
    : QObject(parent)
{
    setAfter({});
    connect(this, &HatchOnboardingController::companionNameChanged, this,
            &HatchOnboardingController::greetingChanged);
    connect(this, &HatchOnboardingController::ownerNameChanged, this, &HatchOnboardingController::greetingChanged);
    connect(this, &HatchOnboardingController::answersChanged, this, &HatchOnboardingController::greetingChanged);
    connect(this, &HatchOnboardingController::specChanged, this, &HatchOnboardingController::tintChanged);
}

HatchOnboardingController::~HatchOnboardingController() = default;

void HatchOnboardingController::setAfter(After after)
{
    if (!after) {
        after = [](int ms, QObject* context, std::function<void()> step) {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(step));
        };
    }
    m_after = std::move(after);
}

QString HatchOnboardingController::paceRaw() const
{
    return m_pace ? toRaw(*m_pace) : QString();
}

QString HatchOnboardingController::toneRaw() const
{
    return m_tone ? toRaw(*m_tone) : QString();
}

QString HatchOnboardingController::focusRaw() const
{
    return m_focus ? toRaw(*m_focus) : QString();
}

QString HatchOnboardingController::rarityRaw() const
{
    return toRaw(m_spec ? m_spec->rarity : Rarity::common);
}

OvikSkin HatchOnboardingController::skin() const
{
    if (m_spec) {
        if (const std::optional<OvikSkin> found = OvikSkin::withId(m_spec->skinId))
            return *found;
    }
    return OvikSkin::all().first();
}

QString HatchOnboardingController::skinId() const
{
    return skin().id;
}

QString HatchOnboardingController::skinLine() const
{
    const OvikSkin s = skin();
    return s.name + QStringLiteral(" · ") + s.flavor;
}

QColor HatchOnboardingController::tint() const
{
    if (m_scene == QLatin1String("arrival") || m_scene == QLatin1String("interview"))
        return kArrivalOrange;
    return skin().mid;
}

QColor HatchOnboardingController::skinMid() const
{
    return skin().mid;
}

QVariantMap HatchOnboardingController::skinMap() const
{
    return skin().toVariant();
}

QColor HatchOnboardingController::rarityTint() const
{
    if (!m_spec)
        return QColor(0x9A, 0xA4, 0xB2);
    switch (m_spec->rarity) {
    case Rarity::common: return QColor(0x9A, 0xA4, 0xB2);
    case Rarity::rare: return QColor(0x5A, 0xA9, 0xFF);
    case Rarity::epic: return QColor(0xB9, 0x9B, 0xFF);
    case Rarity::legendary: return QColor(0xFF, 0xD3, 0x7A);
    }
    return QColor(0x9A, 0xA4, 0xB2);
}

void HatchOnboardingController::setCompanionName(const QString& name)
{
    if (name == m_companionName)
        return;
    m_companionName = name;
    emit companionNameChanged();
    saveProgress();
}

void HatchOnboardingController::setOwnerName(const QString& name)
{
    if (name == m_ownerName)
        return;
    m_ownerName = name;
    emit ownerNameChanged();
    saveProgress();
}

Profile HatchOnboardingController::profile() const
{
    Profile p;
    p.pace = m_pace.value_or(Pace::steady);
    p.tone = m_tone.value_or(Tone::warm);
    p.focus = m_focus.value_or(Focus::meetings);
    return p;
}

QString HatchOnboardingController::blankTrimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString HatchOnboardingController::greeting() const
{
    const QString name = blankTrimmed(m_companionName);
    if (name.isEmpty())
        return QString();
    return CompanionGenesis::greeting(profile(), name, m_ownerName);
}

namespace {

std::function<QString()>& meetingQuestSource()
{
    static std::function<QString()> source;
    return source;
}

} // namespace

void HatchOnboardingController::setMeetingQuestSourceForTesting(std::function<QString()> source)
{
    meetingQuestSource() = std::move(source);
}

QVariantMap HatchOnboardingController::firstQuest() const
{
    const QString& name = m_companionName;
    QString symbol;
    QString text;
    switch (profile().focus) {
    case Focus::meetings:
        symbol = QStringLiteral("waveform");
        // The promise of a summary holds only when a recording made now gets
        // one on this computer; otherwise the quest says what it keeps.
        text = meetingQuestSource() ? meetingQuestSource()() : TranscriptionPlan::current().firstMeetingQuest();
        if (text.isEmpty())
            text = OvikLanguageResolver::pick(QStringLiteral("첫 회의를 녹음해보세요 — 끝나면 요약이 도착해요"),
                                              QStringLiteral("Record your first meeting — a summary lands when it ends"));
        break;
    case Focus::flow:
        symbol = QStringLiteral("moon.zzz.fill");
        text = OvikLanguageResolver::pick(QStringLiteral("노치에서 SOLM을 켜고 30분 몰입해보세요"),
                                          QStringLiteral("Turn on SOLM from the notch and focus for 30 minutes"));
        break;
    case Focus::memory:
        symbol = QStringLiteral("brain.head.profile");
        text = OvikLanguageResolver::pick(name + QStringLiteral("에게 당신에 대해 세 가지 말해주세요"),
                                          QStringLiteral("Tell ") + name + QStringLiteral(" three things about yourself"));
        break;
    case Focus::day:
        symbol = QStringLiteral("sun.horizon.fill");
        text = OvikLanguageResolver::pick(QStringLiteral("하루 기록을 켜두고 저녁 9시 리포트를 받아보세요"),
                                          QStringLiteral("Leave the day log on and get tonight's 9 PM report"));
        break;
    }
    return {{QStringLiteral("symbol"), symbol}, {QStringLiteral("text"), text}};
}

void HatchOnboardingController::restoreProgress()
{
    const QString globalOwner = UserDefaults::standard().string(QStringLiteral("ownerName")).value_or(QString());
    if (globalOwner != QLatin1String("Me"))
        setOwnerName(globalOwner);

    const std::optional<QString> stored = AccountDefaults::string(QString::fromLatin1(progressKey));
    const std::optional<HatchProgress> progress =
        stored ? HatchProgress::fromJson(stored->toUtf8()) : std::optional<HatchProgress>();
    if (progress) {
        m_pace = progress->pace;
        m_tone = progress->tone;
        m_focus = progress->focus;
        emit answersChanged();
        m_salt = progress->salt;
        m_rerollsLeft = progress->rerollsLeft;
        setCompanionName(progress->companionName);
        if (!progress->ownerName.isEmpty())
            setOwnerName(progress->ownerName);
        setXp(0);
        std::optional<Spec> spec = m_spec;
        const bool regenerated = m_pace && m_tone && m_focus;
        if (regenerated)
            spec = generate(profile(), m_salt);
        setSpec(spec);

        const QString& s = progress->scene;
        const auto interviewAt = [this](bool fromAnswers) {
            if (fromAnswers)
                setQuestion(!m_pace ? 0 : (!m_tone ? 1 : 2));
            setScene(QStringLiteral("interview"));
        };
        if (s == QLatin1String("arrival")) {
            setScene(s);
        } else if (s == QLatin1String("interview")) {
            interviewAt(true);
        } else if (s == QLatin1String("hatch") || s == QLatin1String("reveal")) {
            if (regenerated)
                setScene(QStringLiteral("reveal"));
            else
                interviewAt(false);
        } else if (s == QLatin1String("naming") || s == QLatin1String("powers") || s == QLatin1String("connect")) {
            if (regenerated)
                setScene(s);
            else
                interviewAt(false);
        } else {
            setScene(QStringLiteral("arrival"));
        }
    }
    if (!m_restored) {
        m_restored = true;
        emit restoredChanged();
    }
}

void HatchOnboardingController::saveProgress()
{
    if (!m_restored || m_scene == QLatin1String("done"))
        return;
    HatchProgress progress;
    progress.scene = m_scene;
    progress.pace = m_pace;
    progress.tone = m_tone;
    progress.focus = m_focus;
    progress.salt = m_salt;
    progress.rerollsLeft = m_rerollsLeft;
    progress.companionName = m_companionName;
    progress.ownerName = m_ownerName;
    progress.xp = m_xp;
    AccountDefaults::setString(QString::fromUtf8(progress.toJson()), QString::fromLatin1(progressKey));
}

void HatchOnboardingController::openBox()
{
    if (m_scene == QLatin1String("arrival"))
        setScene(QStringLiteral("interview"));
}

void HatchOnboardingController::answer(const QString& raw)
{
    if (m_scene != QLatin1String("interview"))
        return;
    if (m_question == 0) {
        const std::optional<Pace> value = fromRaw<Pace>(raw);
        if (!value)
            return;
        m_pace = value;
    } else if (m_question == 1) {
        const std::optional<Tone> value = fromRaw<Tone>(raw);
        if (!value)
            return;
        m_tone = value;
    } else {
        const std::optional<Focus> value = fromRaw<Focus>(raw);
        if (!value)
            return;
        m_focus = value;
    }
    emit answersChanged();
    saveProgress();
    trace(QStringLiteral("onboarding: answer ") + raw);
    const int asked = m_question;
    m_after(interviewAdvanceMs, this, [this, asked] { advanceInterview(asked); });
}

void HatchOnboardingController::advanceInterview(int asked)
{
    // A skip while the pause ran has left the interview for good; a second
    // answer to the same question moves on only once.
    if (m_scene != QLatin1String("interview") || m_question != asked)
        return;
    if (m_question > 1)
        startHatch(false);
    else
        setQuestion(m_question + 1);
}

void HatchOnboardingController::startHatch(bool reroll)
{
    setSpec(generate(profile(), m_salt));
    setHatchPhase(QStringLiteral("compress"));
    setScene(QStringLiteral("hatch"));
    const double factor = reroll ? 0.55 : 1.0;
    hatchStep(0, factor, ++m_hatchGeneration);
}

void HatchOnboardingController::hatchStep(int step, double factor, quint64 generation)
{
    static const int waits[] = {1300, 1400};
    const int ms = step < 2 ? int(factor * waits[step]) : 420;
    m_after(ms, this, [this, step, factor, generation] {
        // The sequence acts only while its own hatch is on show.
        if (generation != m_hatchGeneration || m_scene != QLatin1String("hatch"))
            return;
        if (step == 0) {
            setHatchPhase(QStringLiteral("crack"));
        } else if (step == 1) {
            setHatchPhase(QStringLiteral("burst"));
        } else {
            setScene(QStringLiteral("reveal"));
            trace(QStringLiteral("onboarding: revealed ") + rarityRaw());
            if (m_spec && (m_spec->rarity == Rarity::epic || m_spec->rarity == Rarity::legendary))
                setConfetti(QDateTime::currentDateTimeUtc());
            return;
        }
        hatchStep(step + 1, factor, generation);
    });
}

void HatchOnboardingController::reroll()
{
    if (m_scene != QLatin1String("reveal") || m_rerollsLeft <= 0)
        return;
    --m_rerollsLeft;
    ++m_salt;
    setConfetti(std::nullopt);
    startHatch(true);
}

void HatchOnboardingController::chooseThisOne()
{
    if (m_scene != QLatin1String("reveal"))
        return;
    setCompanionName(m_spec && !m_spec->nameCandidates.isEmpty() ? m_spec->nameCandidates.first() : QString());
    setScene(QStringLiteral("naming"));
}

void HatchOnboardingController::nameIt()
{
    if (m_scene == QLatin1String("naming") && canNameIt())
        setScene(QStringLiteral("powers"));
}

void HatchOnboardingController::powerUnlocked()
{
    setXp(m_xp + 1);
}

void HatchOnboardingController::leavePowers()
{
    if (m_scene == QLatin1String("powers"))
        setScene(QStringLiteral("connect"));
}

void HatchOnboardingController::connectDone()
{
    if (m_scene != QLatin1String("connect"))
        return;
    setScene(QStringLiteral("done"));
    setConfetti(QDateTime::currentDateTimeUtc());
}

void HatchOnboardingController::skip()
{
    if (m_scene == QLatin1String("done"))
        return;
    if (!m_spec)
        setSpec(generate(profile(), m_salt));
    if (m_companionName.isEmpty())
        setCompanionName(m_spec->nameCandidates.isEmpty() ? QStringLiteral("OVIK") : m_spec->nameCandidates.first());
    trace(QStringLiteral("onboarding: skipped from ") + m_scene);
    setScene(QStringLiteral("done"));
}

void HatchOnboardingController::finish()
{
    if (m_spec) {
        const QString owner = m_ownerName.trimmed();
        if (!owner.isEmpty())
            AccountDefaults::setString(owner, QStringLiteral("ownerName"));
        HatchedCompanion companion;
        companion.name = blankTrimmed(m_companionName);
        companion.archetype = m_spec->archetype;
        companion.traits = m_spec->traits;
        companion.rarity = m_spec->rarity;
        companion.skinId = m_spec->skinId;
        companion.seed = m_spec->seed;
        companion.profile = profile();
        companion.hatchedAt = QDateTime::currentDateTimeUtc();
        companion.save();
        skin().wear();
        AccountDefaults::setString(std::nullopt, QString::fromLatin1(progressKey));
        AccountDefaults::setBool(true, QString::fromLatin1(onboardedKey));
        trace(QStringLiteral("onboarding: finished"));
    }
    emit finished();
}

QVariantList HatchOnboardingController::otherAccounts() const
{
    const QString current = AccountStore::currentAccount().id;
    QVariantList accounts;
    for (const OvikAccount& account : AccountStore::allAccounts()) {
        if (account.id != current)
            accounts.append(QVariantMap{{QStringLiteral("id"), account.id}, {QStringLiteral("name"), account.displayName}});
    }
    return accounts;
}

void HatchOnboardingController::switchAccount(const QString& accountId)
{
    const QString previous = AccountStore::currentAccount().id;
    if (!AccountStore::switchTo(accountId))
        return;
    // When no new instance comes up, this one keeps running on its own
    // account, and the registry says so again.
    if (!MacPermissionCoach::shared().relaunch())
        AccountStore::switchTo(previous);
}

void HatchOnboardingController::setScene(const QString& scene)
{
    if (scene == m_scene)
        return;
    m_scene = scene;
    trace(QStringLiteral("onboarding: scene ") + scene);
    emit sceneChanged();
    emit tintChanged();
    saveProgress();
}

void HatchOnboardingController::setQuestion(int question)
{
    if (question == m_question)
        return;
    m_question = question;
    trace(QStringLiteral("onboarding: question %1").arg(question));
    emit questionChanged();
}

void HatchOnboardingController::setHatchPhase(const QString& phase)
{
    if (phase == m_hatchPhase)
        return;
    m_hatchPhase = phase;
    emit hatchPhaseChanged();
}

void HatchOnboardingController::setConfetti(std::optional<QDateTime> start)
{
    const bool had = m_confettiStart.has_value();
    m_confettiStart = start;
    if (had != start.has_value() || start)
        emit confettiChanged();
}

void HatchOnboardingController::setSpec(std::optional<Spec> spec)
{
    m_spec = std::move(spec);
    emit specChanged();
}

void HatchOnboardingController::setXp(qint64 xp)
{
    if (xp == m_xp)
        return;
    m_xp = xp;
    emit xpChanged();
    saveProgress();
}

} // namespace ovik
