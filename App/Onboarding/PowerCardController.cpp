#include "App/Onboarding/PowerCardController.h"

#include "App/AppServices.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "App/Recording/TranscriptionPlan.h"
#include "App/Shared/MacPermissionCoach.h"
#include "App/Shared/ScreenCaptureConsent.h"
#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Platform/SpeechService.h"

#include <QPointer>
#include <QTimer>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

enum class Status { locked, waking, awake, needsSettings };

PowerCardController::Hooks& testHooks()
{
    static PowerCardController::Hooks hooks;
    return hooks;
}

PowerCardController::Hooks programHooks()
{
    PowerCardController::Hooks hooks = testHooks();
    if (!hooks.microphoneGranted)
        hooks.microphoneGranted = [] { return isGranted(MacPermission::microphone); };
    if (!hooks.screenGranted)
        hooks.screenGranted = [] { return isGranted(MacPermission::screenRecording); };
    if (!hooks.guide)
        hooks.guide = [](const QString& permission) { MacPermissionCoach::shared().guideRaw(permission); };
    if (!hooks.after) {
        hooks.after = [](int ms, QObject* context, std::function<void()> step) {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(step));
        };
    }
    return hooks;
}

} // namespace

QString toRaw(CompanionPower power)
{
    switch (power) {
    case CompanionPower::brain: return QStringLiteral("brain");
    case CompanionPower::ears: return QStringLiteral("ears");
    case CompanionPower::eyes: return QStringLiteral("eyes");
    case CompanionPower::wiki: return QStringLiteral("wiki");
    }
    return QString();
}

std::optional<CompanionPower> companionPowerFromRaw(const QString& raw)
{
    for (CompanionPower p : {CompanionPower::brain, CompanionPower::ears, CompanionPower::eyes, CompanionPower::wiki})
        if (toRaw(p) == raw)
            return p;
    return std::nullopt;
}

QString powerTitle(CompanionPower power)
{
    switch (power) {
    case CompanionPower::brain: return pick("Brain — 기억을 엮어요", "Brain — weaves your memory");
    case CompanionPower::ears: return pick("귀 — 회의를 듣고 정리해요", "Ears — listens to meetings and writes them up");
    case CompanionPower::eyes: return pick("눈 — 하루의 흐름을 기억해요", "Eyes — remembers the shape of your day");
    case CompanionPower::wiki: return pick("위키 — 당신에 대한 책을 써요", "Wiki — writes the book on you");
    }
    return QString();
}

QString powerDetail(CompanionPower power)
{
    switch (power) {
    case CompanionPower::brain:
        return pick("회의·대화·연결된 앱에서 배운 것을 하나의 기억 그래프로 엮어요. 0순위 능력.",
                    "Everything learned from meetings, chats, and connected apps becomes one memory graph. "
                    "Ability zero.");
    case CompanionPower::ears:
        return pick("여러 사람이 말해도 누가 말했는지 가려내고, TL;DR·결정·액션 아이템으로 정리해요.",
                    "Tells speakers apart in a room, then writes the TL;DR, decisions, and action items.");
    case CompanionPower::eyes:
        // Waking also allows the roster read of a recorded call, so the
        // card says so.
        return pick("5분마다 화면을 살짝 보고 어떤 흐름으로 하루를 썼는지 기억해요. 저녁에 하루 리포트가 와요.\n"
                    "깨우면 녹음 중에 통화 화면에서 참석자 이름도 읽어요.",
                    "Glances at the screen every five minutes and remembers how the day flowed. "
                    "A report arrives in the evening.\nWaking it also lets OVIK read a call's participants from the "
                    "screen while recording.");
    case CompanionPower::wiki:
        return pick("Brain이 자라면 위키도 자라요. 따로 할 일은 없어요.",
                    "Grows on its own as Brain grows. Nothing to do here.");
    }
    return QString();
}

QString powerSymbol(CompanionPower power)
{
    switch (power) {
    case CompanionPower::brain: return QStringLiteral("brain.head.profile");
    case CompanionPower::ears: return QStringLiteral("waveform");
    case CompanionPower::eyes: return QStringLiteral("eye.fill");
    case CompanionPower::wiki: return QStringLiteral("book.closed.fill");
    }
    return QString();
}

// Tells every card that a card kept a key: the ears card's words follow
// the brain's key as well as its own.
struct StoryKeys : QObject {
    Q_OBJECT
public:
    static StoryKeys& shared()
    {
        static StoryKeys keys;
        return keys;
    }

signals:
    void kept();
};

// What one card keeps; shared by the card and the waits it starts.
struct PowerCardState : QObject {
    Q_OBJECT
public:
    CompanionPower power = CompanionPower::wiki;
    Status status = Status::locked;
    QString anthropicKey;
    QString openAIKey;
    // Set when the key store did not keep what the brain card was given.
    bool keyStoreFailed = false;
    // Why the key typed into this card's field was refused; empty when it
    // was not.
    QString refusal;
    // The refused text the story was held for once, its line saying why:
    // the story's next step goes on, leaving that text unkept.
    QString heldFor;
    PowerCardController::Hooks hooks = programHooks();

    void setStatus(Status s)
    {
        if (s == status)
            return;
        status = s;
        emit changed();
    }

    void markAwake()
    {
        if (status == Status::awake)
            return;
        status = Status::awake;
        trace(QStringLiteral("onboarding: power ") + toRaw(power) + QStringLiteral(" awake"));
        emit changed();
        emit unlocked();
    }

    // The screen watch: one check a second, at most `left` more.
    static void watchScreen(const std::shared_ptr<PowerCardState>& self, int left)
    {
        if (left <= 0)
            return;
        PowerCardState* raw = self.get();
        // The wait keeps the state alive, not the card.
        std::shared_ptr<PowerCardState> keep = self;
        raw->hooks.after(PowerCardController::eyesCheckMs, raw, [keep, left] {
            if (keep->status == Status::awake)
                return;
            if (keep->hooks.screenGranted()) {
                keep->markAwake();
                return;
            }
            watchScreen(keep, left - 1);
        });
    }

signals:
    void changed();
    void unlocked();
};

void PowerCardController::setHooksForTesting(Hooks hooks)
{
    testHooks() = std::move(hooks);
}

PowerCardController::PowerCardController(QObject* parent)
    : QObject(parent), d(std::make_shared<PowerCardState>())
{
    QObject::connect(d.get(), &PowerCardState::changed, this, &PowerCardController::changed);
    QObject::connect(d.get(), &PowerCardState::unlocked, this, &PowerCardController::unlocked);
    QObject::connect(&StoryKeys::shared(), &StoryKeys::kept, this, &PowerCardController::changed);
    // A screen grant seen by the coach wakes the eyes card.
    QObject::connect(&MacPermissionCoach::shared(), &MacPermissionCoach::grantedJustNowChanged, this, [this] {
        if (d->power == CompanionPower::eyes
            && MacPermissionCoach::shared().grantedJustNow() == MacPermission::screenRecording)
            d->markAwake();
    });
}

PowerCardController::~PowerCardController()
{
    // The waits may outlive the card: they report to nobody from now on.
    QObject::disconnect(d.get(), nullptr, this, nullptr);
}

QString PowerCardController::power() const
{
    return toRaw(d->power);
}

void PowerCardController::setPower(const QString& raw)
{
    const std::optional<CompanionPower> p = companionPowerFromRaw(raw);
    if (!p || *p == d->power)
        return;
    d->power = *p;
    emit powerChanged();
    emit changed();
}

QString PowerCardController::title() const
{
    return powerTitle(d->power);
}

QString PowerCardController::detail() const
{
    if (d->power == CompanionPower::ears)
        return earsPlan().storyEarsDetail();
    return powerDetail(d->power);
}

QString PowerCardController::symbol() const
{
    return powerSymbol(d->power);
}

QString PowerCardController::status() const
{
    switch (d->status) {
    case Status::locked: return QStringLiteral("locked");
    case Status::waking: return QStringLiteral("waking");
    case Status::awake: return QStringLiteral("awake");
    case Status::needsSettings: return QStringLiteral("needsSettings");
    }
    return QString();
}

QString PowerCardController::anthropicKey() const
{
    return d->anthropicKey;
}

void PowerCardController::setAnthropicKey(const QString& text)
{
    if (text == d->anthropicKey)
        return;
    d->anthropicKey = text;
    d->refusal.clear();
    emit changed();
}

QString PowerCardController::openAIKey() const
{
    return d->openAIKey;
}

void PowerCardController::setOpenAIKey(const QString& text)
{
    if (text == d->openAIKey)
        return;
    d->openAIKey = text;
    d->refusal.clear();
    emit changed();
}

bool PowerCardController::hasCredential() const
{
    return ApiKeyRule::sendable(OvikCloud::anthropicKey(), ApiKeyKind::anthropic);
}

bool PowerCardController::hasOpenAIKey() const
{
    return ApiKeyRule::sendable(KeychainStore::read(ApiKeyKind::openAI, AccountStore::currentAccountId()),
                                ApiKeyKind::openAI);
}

TranscriptionPlan PowerCardController::earsPlan() const
{
    // The plan of the recording screens, with the keys as these cards count
    // them (ones a request would carry).
    const bool openAI = hasOpenAIKey();
    TranscriptionPlan plan = TranscriptionPlan::decide(
        UserDefaults::standard().stringOr(QString::fromLatin1(transcribeLocaleKey), QStringLiteral("auto")),
        TranscriptionEngines::current(), SpeechService::shared()->installedLocales(), openAI);
    plan.hasSummarizerKey = openAI || hasCredential();
    return plan;
}

QString PowerCardController::earsHint() const
{
    return earsPlan().storyEarsHint();
}

QString PowerCardController::awakeLabel() const
{
    if (d->power == CompanionPower::ears)
        return earsPlan().storyEarsBadge();
    return pick("깨어남", "AWAKE");
}

bool PowerCardController::fullyAwake() const
{
    return d->power != CompanionPower::ears || earsPlan().writesSummary();
}

QString PowerCardController::message() const
{
    if (d->status != Status::needsSettings)
        return QString();
    switch (d->power) {
    case CompanionPower::brain:
        if (d->keyStoreFailed)
            return AppServices::keyStoreMissingNotice();
        return pick("코드 모양이 맞지 않아요 — 메일의 코드를 그대로 붙여 넣어 주세요.",
                    "That doesn't look like a code — paste it exactly as in the mail.");
    case CompanionPower::eyes:
        return pick("X11 세션에서 OVIK를 실행하면 자동으로 깨어나요.",
                    "Run OVIK in an X11 session and it wakes on its own.");
    case CompanionPower::ears:
    case CompanionPower::wiki:
        break;
    }
    return QString();
}

QString PowerCardController::keyRefusal() const
{
    return d->refusal;
}

void PowerCardController::refresh()
{
    switch (d->power) {
    case CompanionPower::brain:
        if (hasCredential())
            d->markAwake();
        break;
    case CompanionPower::ears:
        if (d->hooks.microphoneGranted()) {
            storeOpenAIKey();
            d->markAwake();
        }
        break;
    case CompanionPower::eyes:
        // An X display that answers is no consent: the day log is switched
        // on only by the press on this card or the switch in Settings, so a
        // card shown again is awake only when the user already switched it on.
        if (UserDefaults::standard().boolean(QStringLiteral("dayTrackerEnabled")).value_or(false)
            && d->hooks.screenGranted())
            d->markAwake();
        break;
    case CompanionPower::wiki:
        d->markAwake();
        break;
    }
    emit changed();
}

bool PowerCardController::takes(const KeyVerdict& verdict)
{
    if (verdict.accepted())
        return true;
    d->refusal = ApiKeyRule::refusal(verdict, KeyPlace::story);
    trace(QStringLiteral("onboarding: key refused, ") + ApiKeyRule::traceWords(verdict));
    emit changed();
    return false;
}

bool PowerCardController::storeOpenAIKey()
{
    const KeyVerdict verdict = ApiKeyRule::check(d->openAIKey, ApiKeyKind::openAI);
    const QString key = verdict.key;
    if (key.isEmpty())
        return true;
    // Only an OpenAI key is kept as OpenAI's (it goes with every upload):
    // Anthropic's key, an invite code or a broken paste stays in the field,
    // which says what it is and where it belongs.
    if (!takes(verdict))
        return false;
    try {
        KeychainStore::save(key, ApiKeyKind::openAI, AccountStore::currentAccountId());
    } catch (const KeychainError&) {
        // Not kept: the typed key stays in the field.
        return true;
    }
    d->openAIKey.clear();
    emit changed();
    emit StoryKeys::shared().kept();
    return true;
}

bool PowerCardController::keepTypedKey()
{
    // Held once for a refused text, the story lets the user go on: the
    // card's line has said why it was not kept.
    const auto holdOnce = [this](const QString& typed) {
        if (d->refusal.isEmpty())
            return true;
        if (d->heldFor == typed)
            return true;
        d->heldFor = typed;
        return false;
    };
    switch (d->power) {
    case CompanionPower::ears:
        return storeOpenAIKey() || holdOnce(d->openAIKey);
    case CompanionPower::brain:
        if (d->status == Status::awake || ApiKeyRule::trimmed(d->anthropicKey).isEmpty())
            return true;
        wake();
        return d->status == Status::awake || holdOnce(d->anthropicKey);
    case CompanionPower::eyes:
    case CompanionPower::wiki:
        break;
    }
    return true;
}

void PowerCardController::wake()
{
    // An awake card stays awake: nothing asks again or reports again.
    if (d->status == Status::awake) {
        if (d->power == CompanionPower::ears)
            storeOpenAIKey();
        return;
    }
    switch (d->power) {
    case CompanionPower::brain: {
        const KeyVerdict verdict = ApiKeyRule::check(d->anthropicKey, ApiKeyKind::anthropic);
        const QString text = verdict.key;
        if (text.isEmpty())
            return;
        d->keyStoreFailed = false;
        // This field takes an invite code by design (it is redeemed below);
        // OpenAI's key and a broken paste are neither a code nor
        // Anthropic's: nothing is kept or redeemed with them, and the field
        // says what they are.
        if (verdict.problem != KeyVerdict::Problem::inviteCode && !takes(verdict))
            return;
        if (text.startsWith(QLatin1String(anthropicKeyPrefix))) {
            try {
                KeychainStore::save(text, ApiKeyKind::anthropic, AccountStore::currentAccountId());
            } catch (const KeychainError&) {
                // A key that is not kept wakes nothing.
                d->keyStoreFailed = true;
                d->setStatus(Status::needsSettings);
                emit changed();
                return;
            }
            d->markAwake();
            emit StoryKeys::shared().kept();
            return;
        }
        if (OvikCloud::redeemInviteToken(text)) {
            d->markAwake();
            emit StoryKeys::shared().kept();
            return;
        }
        // A well-shaped code that could not be kept is the key store's
        // failure, not the user's.
        d->keyStoreFailed = OvikCloud::inviteEmail(text).has_value();
        d->setStatus(Status::needsSettings);
        emit changed();
        return;
    }
    case CompanionPower::ears: {
        // A refused key holds the press: the field's line says why.
        if (!storeOpenAIKey())
            return;
        d->setStatus(Status::waking);
        // The answer comes back on its own turn of the event loop.
        std::shared_ptr<PowerCardState> state = d;
        d->hooks.after(0, d.get(), [state] {
            if (state->hooks.microphoneGranted()) {
                state->markAwake();
            } else {
                state->setStatus(Status::needsSettings);
                state->hooks.guide(QStringLiteral("microphone"));
            }
        });
        return;
    }
    case CompanionPower::eyes:
        // The press is the user's yes: to the day log and to the program's
        // own pictures of the screen (Linux has no prompt to ask instead).
        UserDefaults::standard().setBool(QStringLiteral("dayTrackerEnabled"), true);
        ScreenCaptureConsent::setUserAllows(true);
        if (d->status == Status::needsSettings) {
            d->hooks.guide(QStringLiteral("screenRecording"));
            return;
        }
        d->setStatus(Status::waking);
        if (d->hooks.screenGranted()) {
            d->markAwake();
            return;
        }
        d->setStatus(Status::needsSettings);
        PowerCardState::watchScreen(d, eyesChecks);
        return;
    case CompanionPower::wiki:
        d->markAwake();
        return;
    }
}

} // namespace ovik

#include "PowerCardController.moc"
