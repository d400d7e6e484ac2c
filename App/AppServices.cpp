/*
 * Runs a launch from the moment its store is open: features register actions, switches and
 * controller makers first, then start() passes the store to the start actions and queues
 * bootstrap() on the event loop. The bootstrap runs the remaining steps, starts the chat hotkey,
 * picks one notice to show, and reads the environment switches last. Outside that sequence the hub
 * relays URL commands, named actions and notifications between features through signals and stored
 * functions. State changes are stored before their signal goes out, so a listener that reads back
 * sees the new value.
 */
#include "App/AppServices.h"

#include <utility>

#include "App/Life/HotkeyMonitor.h"
#include "App/Life/NetworkSelfTest.h"
#include "App/Shared/UrlCommand.h"
#include "Core/ApiKeyRule.h"
#include "Core/KeychainStore.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Intelligence/Generators.h"
#include "Store/ModelContainer.h"
#include "Store/RecordingSession.h"

#include <QFile>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QTimer>

namespace ovik {

namespace {

// Not owned: whoever sets a hub here must keep it alive until the override is cleared.
AppServices* g_override = nullptr;

// An Anthropic credential (own key or invite code) or an OpenAI key that a
// request would carry.
bool defaultHasSummarizerKey()
{
    // The OpenAI key is read only when the Anthropic credential cannot be sent.
    return ApiKeyRule::sendable(OvikCloud::anthropicKey(), ApiKeyKind::anthropic)
           || ApiKeyRule::sendable(KeychainStore::read(ApiKeyKind::openAI), ApiKeyKind::openAI);
}

} // namespace

AppServices& AppServices::shared()
{
    // Tested before the static below, so an override set early enough keeps the lazy hub from
    // being made at all.
    if (g_override)
        return *g_override;
    // Held by pointer, so no destructor runs at exit; the HTTP session of this hub therefore ends
    // through shutDown(), not through ~AppServices().
    static AppServices* hub = new AppServices(nullptr);  // lives until the process ends
    return *hub;
}

void AppServices::setSharedForTesting(AppServices* hub)
{
    g_override = hub;
}

AppServices* AppServices::create(QQmlEngine*, QJSEngine*)
{
    AppServices* hub = &shared();
    // The QML engine would otherwise take ownership of the singleton it gets from create() and
    // delete the hub along with itself.
    QJSEngine::setObjectOwnership(hub, QJSEngine::CppOwnership);
    return hub;
}

AppServices::AppServices(QObject* parent)
    : QObject(parent)
    , m_hotkeyMonitor(std::make_unique<HotkeyMonitor>())
{
    // Registered like a feature's switch, so a later onSwitch() for the same name replaces it. The
    // value is ignored: being set is enough.
    onSwitch("OVIK_NETTEST", [this](const QByteArray&) {
        // The hub is a parameter, not a capture: parameters are copied into the coroutine's frame,
        // while captures would go with this lambda as soon as the first suspension returns to the
        // caller.
        auto run = [](AppServices* hub) -> QCoro::Task<> {
            co_await runNetworkSelfTest(NetworkSelfTestTargets::fromSettings(), hub->network());
        };
        // Nobody awaits the task, so the test may still be running when bootstrapDone is emitted.
        run(this);
    });
}

AppServices::~AppServices()
{
    // The controllers go before the engines and the session. Left to the members' own order, the
    // engines' newest-first order would not be assured.
    m_floating.reset();
    m_notchWindow.reset();
    // Engines go newest first: a later feature may use an earlier one's.
    while (!m_owned.empty())
        m_owned.pop_back();
    // Last, so that the engines' destructors still find the HTTP session in place.
    shutDown();
}

void AppServices::onStart(StartStep step, std::function<void(ModelContainer*)> action)
{
    m_startActions.emplace_back(step, std::move(action));
}

void AppServices::onBootstrap(BootstrapStep step, std::function<void()> action)
{
    m_bootstrapActions.emplace_back(step, std::move(action));
}

void AppServices::onSwitch(const QByteArray& name, std::function<void(const QByteArray&)> action)
{
    // A name that is missing from switchNames() is kept here but never read.
    m_switches.insert(name, std::move(action));
}

const QList<QByteArray>& AppServices::switchNames()
{
    static const QList<QByteArray> names{
        "OVIK_SELFTEST_IMAGE", "OVIK_SELFTEST_CHAT", "OVIK_NETTEST",
        "OVIK_RECOVER", "OVIK_SELFTEST_DASHBOARD", "OVIK_SELFTEST_SOLMREPORT", "OVIK_SELFTEST_MORNINGBRIEF",
    };
    return names;
}

QString AppServices::storeFailureNotice()
{
    return OvikLanguageResolver::pick(
        QStringLiteral("OVIK이 저장된 데이터를 열지 못해, 이번 실행은 임시 라이브러리를 사용합니다. 앱을 다시 "
                       "시작하세요. 같은 일이 반복되면 데이터를 내보낸 뒤 저장소를 초기화하세요."),
        QStringLiteral("OVIK could not open its saved data, so this launch is using a temporary library. "
                       "Restart the app; if it repeats, export your data and reset the store."));
}

QString AppServices::readOnlyStoreNotice(const QString& path)
{
    // The path is filled in after the language is picked, so both texts must carry %1.
    return OvikLanguageResolver::pick(
               QStringLiteral("OVIK의 라이브러리 파일이 읽기 전용이라 저장할 수 없어, 이번 실행은 임시 라이브러리를 "
                              "사용합니다. 지금 저장하는 내용은 앱을 종료하면 사라집니다. 파일을 쓸 수 있게 한 뒤 "
                              "다시 시작하세요: %1"),
               QStringLiteral("OVIK's library file is read-only, so nothing can be saved to it and this launch is "
                              "using a temporary library; what you save now is gone when the app quits. Make the "
                              "file writable and restart OVIK: %1"))
        .arg(path);
}

QString AppServices::setAsideLogNotice(const QString& setAsidePath)
{
    return OvikLanguageResolver::pick(
               QStringLiteral("OVIK 라이브러리 옆에 이 라이브러리의 것이 아닌 로그 파일이 있어, 읽지 않고 따로 "
                              "두었습니다: %1. 라이브러리는 마지막으로 저장된 상태로 열렸습니다."),
               QStringLiteral("A log file beside OVIK's library was not its own, so it was set aside unread: %1. "
                              "The library opened as it was last saved."))
        .arg(setAsidePath);
}

QString AppServices::missingKeyNotice()
{
    return OvikLanguageResolver::pick(
        QStringLiteral("설정에서 Anthropic 또는 OpenAI 키를 추가하면 AI 요약과 실행 계획을 쓸 수 있어요."),
        QStringLiteral("Add an Anthropic or OpenAI key in Settings to enable AI summaries and action plans."));
}

QString AppServices::keyStoreMissingNotice()
{
    return OvikLanguageResolver::pick(
        QStringLiteral("이 데스크톱에서 Secret Service(키 링)를 찾지 못해 OVIK은 API 키를 보관하지 않습니다. "
                       "~/.ovik의 키 파일은 기본 계정에서 계속 쓰입니다."),
        QStringLiteral("No Secret Service (key ring) was found on this desktop, so OVIK keeps no API keys. "
                       "Key files in ~/.ovik still work for the default account."));
}

void AppServices::setKeysKept(bool kept)
{
    if (kept == m_keysKept)
        return;
    m_keysKept = kept;
    emit keysKeptChanged();
}

QString AppServices::keyStoreNotice() const
{
    return m_keysKept ? QString() : keyStoreMissingNotice();
}

std::optional<QString> AppServices::startupNotice() const
{
    // An empty function means no notice; a maker that returns empty text still counts as a notice.
    if (!m_startupNotice)
        return std::nullopt;
    return m_startupNotice();
}

void AppServices::setStartupNotice(const std::optional<QString>& notice)
{
    // Compares texts, not makers: when a stored maker gives this very text now, it stays and keeps
    // following the language.
    if (notice == startupNotice())
        return;
    // Fixes the text: unlike a maker, this notice does not change with the language.
    if (notice)
        m_startupNotice = [text = *notice] { return text; };
    else
        m_startupNotice = nullptr;
    emit startupNoticeChanged();
}

void AppServices::setStartupNotice(std::function<QString()> notice)
{
    // Read before the maker is replaced. The new maker is stored even when both texts are equal,
    // since they may differ in another language.
    const std::optional<QString> before = startupNotice();
    m_startupNotice = std::move(notice);
    if (startupNotice() != before)
        emit startupNoticeChanged();
}

QString AppServices::bootNotice() const
{
    return m_bootNotice ? m_bootNotice() : QString();
}

QNetworkAccessManager* AppServices::network()
{
    // After shutDown() the next call makes and installs a new session.
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        NetworkSession::install(m_network.get());
    }
    return m_network.get();
}

void AppServices::shutDown()
{
    // Makes a second call harmless, such as the destructor's after the application has already
    // called this.
    if (!m_network)
        return;
    // Uninstalled before it is destroyed, so the shared session never points at a deleted object.
    NetworkSession::install(nullptr);
    m_network.reset();
}

bool AppServices::containerIsTemporary() const
{
    return m_container && m_container->isInMemory();
}

void AppServices::setEnvironmentReader(EnvironmentReader reader)
{
    m_env = std::move(reader);
}

void AppServices::setSummarizerKeyCheck(std::function<bool()> check)
{
    m_hasSummarizerKey = std::move(check);
}

std::optional<QByteArray> AppServices::env(const char* name) const
{
    // An installed reader replaces the environment completely; its "absent" does not fall through
    // to the real variable.
    if (m_env)
        return m_env(name);
    // qgetenv() returns an empty array for both an unset and an empty variable, so presence is
    // asked separately.
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void AppServices::start(ModelContainer* container)
{
    if (m_started)
        return;
    // Set before anything runs, so an action that calls start() again returns at once.
    m_started = true;
    network();  // every client sends through the application's session from now on
    // Announced before the steps, so listeners already have the store when the first action runs.
    if (container != m_container) {
        m_container = container;
        emit containerChanged();
    }
    // Steps decide the order first, registration second: actions added as dayLog A, relayLoop B,
    // dayLog C run as B, A, C.
    for (StartStep step : {StartStep::relayLoop, StartStep::morningBrief, StartStep::passRetry,
                           StartStep::visionLog, StartStep::solmContainer, StartStep::dayLog}) {
        // The hub's own part of a step comes before the features' actions.
        if (step == StartStep::visionLog)
            ClaudeVisionPlanner::debugLog = [](const QString& line) { trace(QStringLiteral("vision: ") + line); };
        // Actions must not call onStart() from here: growing the vector would invalidate this
        // loop.
        for (const auto& [at, action] : m_startActions)
            if (at == step)
                action(m_container);
    }
    // The bootstrap runs from the event loop, after the entry has returned.
    QTimer::singleShot(0, this, &AppServices::bootstrap);
}

void AppServices::bootstrap()
{
    const auto runStep = [this](BootstrapStep step) {
        for (const auto& [at, action] : m_bootstrapActions)
            if (at == step)
                action();
    };
    // chatHotkey and notice are left out because each has to follow work of the hub done further
    // down.
    for (BootstrapStep step : {BootstrapStep::notchPanel, BootstrapStep::floatingOrb, BootstrapStep::solmReport,
                               BootstrapStep::taskRetry, BootstrapStep::meetingDetector,
                               BootstrapStep::screenshotWatcher})
        runStep(step);

    // Chat hotkey: a double tap of the chosen modifier key.
    m_hotkeyMonitor->onTrigger = [this] { emit chatHotkeyTriggered(); };
    // The handler is set before the monitor starts, so no early double tap is lost. A failed start
    // is only traced and the chatHotkey step still runs.
    if (!m_hotkeyMonitor->start())
        trace(QStringLiteral("hotkey: no desktop key monitor available"));
    runStep(BootstrapStep::chatHotkey);

    // Start-up notice, else the missing-key notice; at most one of the two.
    const QString before = bootNotice();
    m_bootNoticeIsMissingKey = false;
    // Tests for a maker, not for text, so a start-up notice hides the missing-key one even if its
    // text is empty.
    if (m_startupNotice) {
        // Copies the maker: a start-up notice set later does not change the boot notice, but a
        // language change does.
        m_bootNotice = m_startupNotice;
    } else if (!(m_hasSummarizerKey ? m_hasSummarizerKey() : defaultHasSummarizerKey())) {
        // The function is stored rather than its text, so each read picks the language again.
        m_bootNotice = &AppServices::missingKeyNotice;
        m_bootNoticeIsMissingKey = true;
    } else {
        m_bootNotice = nullptr;
    }
    if (bootNotice() != before)
        emit bootNoticeChanged();
    runStep(BootstrapStep::notice);

    // Self-test and maintenance switches, each read when its turn comes.
    for (const QByteArray& name : switchNames()) {
        // A name nobody registered yields an empty function and is skipped without reading its
        // variable.
        const std::function<void(const QByteArray&)> action = m_switches.value(name);
        if (!action)
            continue;
        if (const std::optional<QByteArray> value = env(name.constData()))
            action(*value);
    }
    emit bootstrapDone();
}

void AppServices::recheckMissingKeyNotice()
{
    // The flag comes first, so keys are looked up only while the missing-key notice is up, and a
    // start-up notice is never cleared here.
    if (!m_bootNoticeIsMissingKey || !(m_hasSummarizerKey ? m_hasSummarizerKey() : defaultHasSummarizerKey()))
        return;
    m_bootNoticeIsMissingKey = false;
    m_bootNotice = nullptr;
    emit bootNoticeChanged();
}

RecordingSession* AppServices::sessionToOpen() const
{
    // The cast holds because setSessionToOpen() is the only writer. The QPointer turns null when
    // the session is deleted.
    return static_cast<RecordingSession*>(m_sessionToOpen.data());
}

void AppServices::setSessionToOpen(RecordingSession* session)
{
    // A deleted session already reads as null, so setting null after that sends no signal.
    if (sessionToOpen() == session)
        return;
    m_sessionToOpen = session;
    emit sessionToOpenChanged();
}

void AppServices::handleURL(const QString& url)
{
    const QString command = urlCommand(url);
    if (command == QLatin1String("record") || command == QLatin1String("stop")) {
        trace(QStringLiteral("url: ") + command);
        emit recordingCommand(command);
    } else if (command == QLatin1String("connectors")) {
        trace(QStringLiteral("url: ") + command);
        emit notificationPosted(QStringLiteral("ovik.openConnectors"), QVariantMap());
    } else {
        trace(QStringLiteral("url: ignored a command this program does not know"));
    }
}

bool AppServices::hasView(const QString& relativePath)
{
    // Refuses two dots anywhere, even inside a file name such as "a..b.qml", so the path cannot
    // climb out of the module's folder. QFile takes the ":/" form of the resource path that
    // viewUrl() gives as "qrc:/".
    return !relativePath.contains(QLatin1String(".."))
        && QFile::exists(QStringLiteral(":/qt/qml/Ovik/") + relativePath);
}

QUrl AppServices::viewUrl(const QString& relativePath)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Ovik/") + relativePath);
}

void AppServices::openParticipantPrep(const QString& meetingLabel, const QVariant& meetingApp)
{
    if (!m_participantPrepOpener)
        return;
    // QML's undefined arrives as an invalid variant and its null as a nullptr one; both mean that
    // no app was given.
    const bool hasApp = meetingApp.isValid() && !meetingApp.isNull() && meetingApp.typeId() != QMetaType::Nullptr;
    m_participantPrepOpener(meetingLabel.isEmpty() ? std::nullopt : std::optional<QString>(meetingLabel),
                            hasApp ? std::optional<QString>(meetingApp.toString()) : std::nullopt);
}

void AppServices::onOpenParticipantPrep(ParticipantPrepOpener opener)
{
    m_participantPrepOpener = std::move(opener);
}

void AppServices::onMakeFloatingCompanion(std::function<std::unique_ptr<QObject>(AppServices&)> make)
{
    m_makeFloating = std::move(make);
}

std::optional<bool> AppServices::storedFloatingCompanion()
{
    // The settings file keeps a boolean as the text "true" or "false".
    const std::optional<QVariant> stored = UserDefaults::standard().object(QString::fromLatin1(floatingCompanionKey));
    if (!stored)
        return std::nullopt;
    if (stored->typeId() == QMetaType::Bool)
        return stored->toBool();
    // Only the exact lower-case words count: "True" or "1" gives nothing, which
    // floatingCompanionEnabled() then reads as on.
    if (stored->typeId() == QMetaType::QString) {
        const QString text = stored->toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

bool AppServices::floatingCompanionEnabled()
{
    return storedFloatingCompanion().value_or(true);
}

void AppServices::showFloatingCompanion()
{
    // Also keeps an existing controller, so switching on twice does not make a second orb.
    if (m_floating || !m_makeFloating)
        return;
    m_floating = m_makeFloating(*this);
    if (m_floating)
        emit floatingChanged();
}

void AppServices::setFloatingCompanion(bool on)
{
    // Stored first and in every case, even when no maker is installed or the orb is already in the
    // wanted state.
    UserDefaults::standard().setBool(QString::fromLatin1(floatingCompanionKey), on);
    if (on) {
        showFloatingCompanion();
        return;
    }
    if (!m_floating)
        return;
    // The views let go of the controller before it goes.
    std::unique_ptr<QObject> gone = std::move(m_floating);
    // The move left m_floating null, so floating() reads null during this signal; the old
    // controller dies when the function returns.
    emit floatingChanged();
}

void AppServices::setNotchWindow(std::unique_ptr<QObject> controller)
{
    if (controller.get() == m_notchWindow.get())
        return;
    // The old controller outlives the signal, so views can switch to the new one, or to null,
    // before it is deleted.
    std::unique_ptr<QObject> gone = std::exchange(m_notchWindow, std::move(controller));
    emit notchWindowChanged();
}

void AppServices::postNotification(const QString& name, const QVariantMap& userInfo)
{
    emit notificationPosted(name, userInfo);
}

void AppServices::onAction(const QString& name, std::function<void()> action)
{
    m_actions.insert(name, std::move(action));
}

void AppServices::onScreenshotTaken(std::function<void(const QUrl&)> handler)
{
    m_screenshotTaken = std::move(handler);
}

void AppServices::screenshotTaken(const QUrl& url) const
{
    if (m_screenshotTaken)
        m_screenshotTaken(url);
}

bool AppServices::hasAction(const QString& name) const
{
    // True for an empty function too, which runAction() refuses to run.
    return m_actions.contains(name);
}

bool AppServices::runAction(const QString& name)
{
    const auto found = m_actions.constFind(name);
    if (found == m_actions.constEnd() || !*found)
        return false;
    // Runs a copy, because the action may call onAction() and so replace or move the stored
    // function while it is executing.
    const std::function<void()> action = *found;
    action();
    return true;
}

} // namespace ovik
