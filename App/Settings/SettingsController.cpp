#include "App/Settings/SettingsController.h"

#include "App/AppServices.h"
#include "App/Shared/OvikLanguage.h"
#include "App/Shared/Relaunch.h"
#include "App/Shared/ScreenCaptureConsent.h"
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/TranscriptionPlan.h"
#include "App/Shared/MacPermissionCoach.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/KeychainStore.h"
#include "Core/OffThread.h"
#include "Core/OvikCloud.h"
#include "Core/OvikConfig.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/ScopedSleep.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ConnectorHub.h"
#include "Store/ModelContainer.h"
#include "Platform/Desktop/DesktopHandoff.h"

#include <QQmlPropertyMap>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <tuple>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// One row of the permissions section, with every field its delegate reads:
// a row made before the machine has been asked is the same shape as one
// made after.
QVariantMap permissionRow(MacPermission p, bool granted, bool canOpenSettings)
{
    const bool allowedByUser = p == MacPermission::screenRecording ? ScreenCaptureConsent::userAllows() : granted;
    return QVariantMap{{QStringLiteral("id"), toRaw(p)},
                       {QStringLiteral("granted"), granted},
                       {QStringLiteral("allowedByUser"), allowedByUser},
                       {QStringLiteral("canOpenSettings"), canOpenSettings},
                       {QStringLiteral("instruction"), guideInstruction(p)}};
}

const SettingsController::Setting* findSetting(const QString& key)
{
    for (const auto& setting : SettingsController::table())
        if (key == QLatin1String(setting.key))
            return &setting;
    return nullptr;
}

// A value as the setting's type; none when it cannot be one.
std::optional<QVariant> coerce(const SettingsController::Setting& setting, const QVariant& value)
{
    bool ok = true;
    switch (setting.kind) {
    case SettingsController::Kind::text:
        return QVariant(value.toString());
    case SettingsController::Kind::flag:
        if (value.typeId() == QMetaType::Bool)
            return value;
        return QVariant(UserDefaults::toBool(value));
    case SettingsController::Kind::integer: {
        const double number = value.toDouble(&ok);
        if (!ok || number != number)
            return std::nullopt;
        return QVariant(qint64(number));
    }
    }
    return std::nullopt;
}

struct KeyOutcome {
    bool ok = true;
    QString error;
    // The kinds whose kept item an empty field removed.
    QList<ApiKeyKind> removed;
    // The kinds whose field held another key than the one kept.
    QList<ApiKeyKind> changed;
};

// Stores or deletes one key; an error's text never holds the key.
void applyKey(const QString& key, ApiKeyKind kind, const QString& accountId, KeyOutcome& outcome)
{
    try {
        if (key.isEmpty()) {
            const bool kept = KeychainStore::readItem(toRaw(kind), accountId).has_value();
            KeychainStore::remove(kind, accountId);
            if (kept)
                outcome.removed.append(kind);
        } else {
            if (KeychainStore::readItem(toRaw(kind), accountId) != key)
                outcome.changed.append(kind);
            KeychainStore::save(key, kind, accountId);
        }
    } catch (const std::exception& error) {
        if (outcome.ok) {
            outcome.ok = false;
            outcome.error = UserFacingError::message(error);
        }
    }
}

QString serviceOf(ApiKeyKind kind)
{
    return kind == ApiKeyKind::openAI ? QStringLiteral("OpenAI") : QStringLiteral("Anthropic");
}

// The key button's words after a press that took both fields: `anyKey`,
// a field held a key; `removed`, the kept keys emptied fields removed.
QString pressOutcome(bool anyKey, const KeyOutcome& outcome)
{
    const QList<ApiKeyKind>& removed = outcome.removed;
    if (removed.isEmpty())
        return anyKey ? pick("저장됐어요 ✓", "Saved ✓") : pick("저장할 키가 없어요", "No key to save");
    const bool anySaved = !outcome.changed.isEmpty();
    const QString korean = removed.size() > 1 ? QStringLiteral("키를 모두 지웠어요")
                                              : serviceOf(removed.first()) + QStringLiteral(" 키를 지웠어요");
    const QString english = removed.size() > 1 ? QStringLiteral("Both keys removed")
                                               : serviceOf(removed.first()) + QStringLiteral(" key removed");
    if (!anySaved)
        return OvikLanguageResolver::pick(korean + QStringLiteral(" ✓"), english + QStringLiteral(" ✓"));
    return OvikLanguageResolver::pick(QStringLiteral("저장됐어요 ✓ · ") + korean,
                                      QStringLiteral("Saved ✓ · ") + english);
}

// The line for fields emptied while ~/.ovik/voice-keys.json still holds
// their service's key: the program goes on reading it from there (and an
// account other than the default one takes it in again at the next start),
// so the key stays in use until it is taken out of the file.
QString keyFileKeepsLine(bool openAIEmptied, bool anthropicEmptied)
{
    if (!openAIEmptied && !anthropicEmptied)
        return {};
    const std::optional<OvikConfig::VoiceKeys> file = OvikConfig::loadVoiceKeys();
    if (!file)
        return {};
    // Only an entry a request would carry stays in use; one the key rule
    // refuses (another service's key, a token) is never sent.
    const auto holds = [](const std::optional<QString>& entry, ApiKeyKind kind) {
        return entry && ApiKeyRule::sendable(ApiKeyRule::trimmed(*entry), kind);
    };
    QStringList services;
    if (openAIEmptied && holds(file->openAI, ApiKeyKind::openAI))
        services.append(QStringLiteral("OpenAI"));
    if (anthropicEmptied && holds(file->anthropic, ApiKeyKind::anthropic))
        services.append(QStringLiteral("Anthropic"));
    if (services.isEmpty())
        return {};
    const QString names = services.join(QStringLiteral(" · "));
    return OvikLanguageResolver::pick(
        QStringLiteral("~/.ovik/voice-keys.json에 %1 키가 아직 있어서 그 키를 계속 써요 — 그 파일에서도 지워 주세요.").arg(names),
        QStringLiteral("~/.ovik/voice-keys.json still holds the %1 key, so that key stays in use — take it out of that file too.")
            .arg(names));
}

// Where the OpenAI key the final pass reads comes from: the key ring's item,
// else (the default account) ~/.ovik/voice-keys.json.
struct OpenAIKeyInUse {
    bool present = false;
    bool fromFile = false;
};

OpenAIKeyInUse openAIKeyInUse(const QString& account)
{
    OpenAIKeyInUse use;
    // A kept key counts when a request would carry it: a key file's entry
    // the rule refuses is billed nothing and runs nothing.
    use.present = FinalPassRunner::hasOpenAIKey()
                  && ApiKeyRule::sendable(KeychainStore::read(ApiKeyKind::openAI, account), ApiKeyKind::openAI);
    use.fromFile = use.present && !KeychainStore::readItem(toRaw(ApiKeyKind::openAI), account).has_value()
                   && KeychainStore::fileFallback(ApiKeyKind::openAI, account).has_value();
    return use;
}

// The line under a key field emptied over a kept key and left without a
// press.
QString notRemovedLine(ApiKeyKind kind)
{
    return kind == ApiKeyKind::openAI
               ? pick("아직 지우지 않았어요 — 저장된 OpenAI 키를 지우려면 Return이나 \"키 저장\"을 누르세요.",
                      "Not removed yet — press Return or \"Save keys\" to remove the kept OpenAI key.")
               : pick("아직 지우지 않았어요 — 저장된 Anthropic 키를 지우려면 Return이나 \"키 저장\"을 누르세요.",
                      "Not removed yet — press Return or \"Save keys\" to remove the kept Anthropic key.");
}

} // namespace

const QList<SettingsController::Setting>& SettingsController::table()
{
    static const QList<Setting> rows = {
        {"ownerName", Kind::text, QStringLiteral("Me")},
        {"transcribeLocale", Kind::text, QStringLiteral("auto")},
        {"autoEmailSummary", Kind::flag, true},
        {"autoObsidianExport", Kind::flag, true},
        {"autoRosterCapture", Kind::flag, true},
        {"chatHotkey", Kind::text, QStringLiteral("rightCommand")},
        {"chatModel", Kind::text, QStringLiteral("claude-sonnet-5")},
        {"autonomyLevel", Kind::integer, qint64(1)},
        {"notchStyle", Kind::text, QStringLiteral("cozy")},
        {"ambientHarvest", Kind::flag, true},
        {"slackMentionHandles", Kind::text, QString()},
        {"slackSelfNames", Kind::text, QString()},
        {"vitalsEnabled", Kind::flag, true},
        {"vitalsPollMinutes", Kind::integer, qint64(10)},
        {"vitalsWriteToHealth", Kind::flag, true},
        {"vitalsShareToRelay", Kind::flag, true},
        {"morningBriefEnabled", Kind::flag, false},
        {"morningBriefHour", Kind::integer, qint64(8)},
        {"nightlyObsidianDigest", Kind::flag, true},
        {"nightlyDigestHour", Kind::integer, qint64(21)},
        {"dayTrackerEnabled", Kind::flag, false},
        {"dayTrackerSnapshots", Kind::flag, true},
        {"dayTrackerIntervalMin", Kind::integer, qint64(5)},
        {"dayTrackerDigestHour", Kind::integer, qint64(21)},
    };
    return rows;
}

QVariant SettingsController::storedValue(const QString& key)
{
    const Setting* setting = findSetting(key);
    if (!setting)
        return QVariant();
    const UserDefaults defaults = UserDefaults::standard();
    switch (setting->kind) {
    case Kind::text:
        return defaults.string(key).value_or(setting->fallback.toString());
    case Kind::flag:
        return defaults.boolean(key).value_or(setting->fallback.toBool());
    case Kind::integer: {
        const std::optional<QVariant> raw = defaults.object(key);
        bool ok = false;
        const qlonglong number = raw ? raw->toLongLong(&ok) : 0;
        return ok ? QVariant(qint64(number)) : setting->fallback;
    }
    }
    return QVariant();
}

SettingsController::SettingsController(QObject* parent)
    : QObject(parent), m_values(new QQmlPropertyMap(this)), m_hub(new ConnectorHub(nullptr, this))
{
    for (const Setting& setting : table())
        m_values->insert(QString::fromLatin1(setting.key), storedValue(QString::fromLatin1(setting.key)));
    // A write from a view goes through `set` like any other.
    connect(m_values, &QQmlPropertyMap::valueChanged, this,
            [this](const QString& key, const QVariant& value) { set(key, value); });
    m_engine = UserDefaults::standard().stringOr(QStringLiteral("transcriptionEngine"), QString())
                       == QLatin1String("cloudDiarized")
                   ? QStringLiteral("cloudDiarized")
                   : QStringLiteral("localFree");
    m_onDeviceLanguages = onDeviceLanguageCodes();
    connect(this, &SettingsController::transcriptionEngineChanged, this, &SettingsController::transcriptionPlanChanged);
    connect(this, &SettingsController::keysChanged, this, &SettingsController::transcriptionPlanChanged);
    connect(this, &SettingsController::settingWritten, this, [this](const QString& key) {
        if (key == QLatin1String("transcribeLocale"))
            emit transcriptionPlanChanged();
    });
    m_currentAccount = {};
    // Until the check run off the GUI thread answers, each permission
    // counts as missing, and no desktop settings are offered for it.
    for (MacPermission p : allMacPermissions())
        m_permissions.append(permissionRow(p, false, false));
}

SettingsController::~SettingsController()
{
    *m_alive = false;
}

bool SettingsController::set(const QString& key, const QVariant& value)
{
    const Setting* setting = findSetting(key);
    if (!setting)
        return false;
    const std::optional<QVariant> typed = coerce(*setting, value);
    if (!typed)
        return false;
    UserDefaults defaults = UserDefaults::standard();
    bool written = false;
    switch (setting->kind) {
    case Kind::text:
        written = defaults.setString(key, typed->toString());
        break;
    case Kind::flag:
        written = defaults.setBool(key, typed->toBool());
        break;
    case Kind::integer:
        written = defaults.setInteger(key, typed->toLongLong());
        break;
    }
    if (m_values->value(key) != *typed)
        m_values->insert(key, *typed);
    emit settingWritten(key);
    emit AppServices::shared().settingChanged(key);
    return written;
}

void SettingsController::setEmailRecipient(const QString& recipient)
{
    if (recipient == m_emailRecipient)
        return;
    m_emailRecipient = recipient;
    AccountDefaults::setString(recipient, QStringLiteral("summaryEmailRecipient"));
    emit emailRecipientChanged();
    emit AppServices::shared().settingChanged(QStringLiteral("summaryEmailRecipient"));
}

QString SettingsController::summaryEmailFooter() const
{
    QString vault = m_obsidianVaultPath.trimmed();
    if (vault.isEmpty())
        vault = pick("커넥터에서 볼트를 연결하세요", "Connect a vault in Connectors");
    return pick("~/.ovik에 있는 OVIK의 Gmail 연결(Composio)로 보냅니다. 요약과 결정, 액션 플랜이 함께 담깁니다.\nObsidian: ",
                "Sent via the OVIK Gmail connection (Composio) in ~/.ovik. Includes the summary, decisions, and action "
                "plan.\nObsidian: ")
           + vault;
}

void SettingsController::loadRecipientAndVault()
{
    const QString recipient = AccountDefaults::string(QStringLiteral("summaryEmailRecipient")).value_or(QString());
    if (recipient != m_emailRecipient) {
        m_emailRecipient = recipient;
        emit emailRecipientChanged();
    }
    m_obsidianVaultPath = AccountDefaults::string(QStringLiteral("obsidianVaultPath")).value_or(QString());
}

void SettingsController::reloadAccounts()
{
    // The account in use is the one this launch runs with; a switch only
    // chooses the one the next start opens.
    const OvikAccount current = AccountStore::currentAccount();
    const QString next = AccountStore::nextStartAccountId();
    m_accounts.clear();
    for (const OvikAccount& account : AccountStore::allAccounts())
        m_accounts.append(QVariantMap{{QStringLiteral("id"), account.id},
                                      {QStringLiteral("displayName"), account.displayName},
                                      {QStringLiteral("email"), account.email.value_or(QString())},
                                      {QStringLiteral("startsNext"), account.id == next && account.id != current.id}});
    m_currentAccount = {{QStringLiteral("id"), current.id},
                        {QStringLiteral("displayName"), current.displayName},
                        {QStringLiteral("email"), current.email.value_or(QString())},
                        {QStringLiteral("isDefault"), AccountStore::isDefaultAccount(current.id)}};
    emit accountsChanged();
}

QVariantList SettingsController::accounts() const
{
    return m_accounts;
}

QVariantMap SettingsController::currentAccount() const
{
    return m_currentAccount;
}

void SettingsController::noteFocus(const QString& field)
{
    trace(QStringLiteral("settings: focus ") + field);
}

void SettingsController::refreshState()
{
    trace(QStringLiteral("settings: opened"));
    reloadAccounts();
    loadRecipientAndVault();
    emit loaded();
    loadKeys();
    loadPermissions();
}

QCoro::Task<> SettingsController::loadKeys()
{
    QPointer<SettingsController> self(this);
    const QString account = AccountStore::currentAccountId();
    struct Keys {
        QString openAI;
        QString anthropic;
        QString composio;
        OpenAIKeyInUse openAIInUse;
        bool composioItem = false;
        bool composioInFile = false;
        bool configured = false;
    };
    auto read = [account] {
        Keys keys;
        const std::optional<QString> openAI = KeychainStore::read(ApiKeyKind::openAI, account);
        keys.openAI = openAI.value_or(QString());
        keys.openAIInUse = openAIKeyInUse(account);
        keys.anthropic = KeychainStore::read(ApiKeyKind::anthropic, account).value_or(QString());
        keys.composio = KeychainStore::read(ApiKeyKind::composio, account).value_or(QString());
        keys.composioItem = KeychainStore::readItem(toRaw(ApiKeyKind::composio), account).has_value();
        keys.composioInFile = KeychainStore::fileFallback(ApiKeyKind::composio, account).has_value();
        keys.configured = ConnectorHub::isConfigured();
        return keys;
    };
    const Keys keys = co_await runOffThread<Keys>(std::move(read));
    if (!self)
        co_return;
    m_openAIKey = keys.openAI;
    m_anthropicKey = keys.anthropic;
    m_keptOpenAI = keys.openAI;
    m_keptAnthropic = keys.anthropic;
    m_fileKeepsOpenAI = false;
    m_fileKeepsAnthropic = false;
    m_hasStoredOpenAIKey = keys.openAIInUse.present;
    m_openAIKeyFromFile = keys.openAIInUse.fromFile;
    m_keysLoaded = true;
    emit keysChanged();
    emit typedKeysChanged();
    // A kept key that is not its service's (from an earlier version, or the
    // key file) is never sent: its field says what it is, and that it stays
    // kept until a new key replaces it.
    setKeyRefusal(ApiKeyRule::refusal(ApiKeyRule::check(keys.openAI, ApiKeyKind::openAI), KeyPlace::kept),
                  ApiKeyRule::refusal(ApiKeyRule::check(keys.anthropic, ApiKeyKind::anthropic), KeyPlace::kept));
    m_composioKeyRefusal =
        ApiKeyRule::refusal(ApiKeyRule::check(keys.composio, ApiKeyKind::composio), KeyPlace::kept);
    m_composioKeyKept = keys.composioItem;
    m_composioKeyInFile = keys.composioInFile;
    m_storedComposioUserId = AccountDefaults::string(QString::fromLatin1(OvikCloud::composioUserIdKey)).value_or(QString());
    emit composioChanged();
    if (m_connectorsConfigured != keys.configured) {
        m_connectorsConfigured = keys.configured;
        emit connectorsConfiguredChanged();
    }
}

QCoro::Task<> SettingsController::loadPermissions()
{
    QPointer<SettingsController> self(this);
    struct Row {
        bool granted = false;
        bool canOpenSettings = false;
    };
    auto ask = [] {
        QList<Row> rows;
        for (MacPermission p : allMacPermissions())
            rows.append(Row{isGranted(p), !settingsCommand(p).isEmpty()});
        return rows;
    };
    const QList<Row> found = co_await runOffThread<QList<Row>>(std::move(ask));
    if (!self)
        co_return;
    QVariantList rows;
    const QList<MacPermission> all = allMacPermissions();
    for (qsizetype i = 0; i < all.size() && i < found.size(); ++i)
        rows.append(permissionRow(all[i], found[i].granted, found[i].canOpenSettings));
    m_permissions = rows;
    emit permissionsChanged();
}

namespace {

std::optional<std::optional<QString>>& runningAccountOverride()
{
    static std::optional<std::optional<QString>> id;
    return id;
}

} // namespace

std::optional<QString> SettingsController::runningAccountId()
{
    if (runningAccountOverride())
        return *runningAccountOverride();
    const ModelContainer* container = AppServices::shared().container();
    if (!container || AppServices::shared().containerIsTemporary())
        return std::nullopt;
    const QString path = container->filePath();
    for (const OvikAccount& account : AccountStore::allAccounts())
        if (ModelContainer::storeFilePath(account.id) == path)
            return account.id;
    return std::nullopt;
}

void SettingsController::setRunningAccountIdForTesting(std::optional<QString> id)
{
    if (id)
        runningAccountOverride() = std::move(id);
    else
        runningAccountOverride().reset();
}

void SettingsController::setScreenCaptureAllowed(bool allowed)
{
    ScreenCaptureConsent::setUserAllows(allowed);
    loadPermissions();
}

void SettingsController::switchAccount(const QString& id)
{
    // The account this launch already runs with needs no restart: choosing
    // it says so (and takes back a switch chosen before).
    const bool inUse = runningAccountId() == id;
    AccountStore::switchTo(id);
    reloadAccounts();
    loadRecipientAndVault();
    emit loaded();
    m_openAIKey.clear();
    m_anthropicKey.clear();
    m_keysLoaded = false;
    emit keysChanged();
    loadKeys();
    m_restartNeeded = !inUse;
    m_accountNotice = inUse ? pick("지금 사용 중인 계정이에요.", "This is the account in use.")
                            : pick("계정 전환은 OVIK를 다시 시작한 후 적용됩니다.",
                                   "Switching accounts takes effect after you restart OVIK.");
    emit accountNoticeChanged();
}

// Adds an account; when the registry cannot be written nothing changes and
// the account section says why.
std::optional<OvikAccount> SettingsController::tryAddAccount(const QString& name, const std::optional<QString>& email)
{
    try {
        OvikAccount account = AccountStore::addAccount(name, email);
        setAccountError(QString());
        return account;
    } catch (const std::exception& error) {
        qWarning("[OvikVoice] accounts: could not create a new account: %s", error.what());
        const QString path = AccountStore::registryPath(AccountStore::configDirectory());
        setAccountError(pick("계정 목록을 저장할 수 없어 계정을 추가하지 않았어요 (%1). 이 파일과 폴더에 쓸 수 있는지 "
                             "확인해 주세요.",
                             "OVIK could not save the account list, so no account was added (%1). Check that this "
                             "file and its folder can be written.")
                            .arg(path));
        return std::nullopt;
    }
}

void SettingsController::setAccountError(const QString& text)
{
    if (text == m_accountError)
        return;
    m_accountError = text;
    emit accountErrorChanged();
}

void SettingsController::addAccount(const QString& name, const QString& email)
{
    // The account store would call a nameless account "Me", beside the
    // first account of that name: a new account is added only with a name,
    // kept without the blanks around it.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        setAccountError(pick("새 계정에 이름이 없어 계정을 추가하지 않았어요. 이름을 입력해 주세요.",
                             "The new account had no name, so no account was added. Type a name for it."));
        return;
    }
    const std::optional<OvikAccount> account =
        tryAddAccount(trimmed, email.isEmpty() ? std::nullopt : std::optional(email));
    if (account)
        switchAccount(account->id);
}

void SettingsController::startAsNewUser()
{
    const std::optional<OvikAccount> account = tryAddAccount(pick("새 친구", "New friend"), std::nullopt);
    if (!account)
        return;
    AccountStore::switchTo(account->id);
    relaunchApplication();
}

void SettingsController::restartNow()
{
    relaunchApplication();
}

void SettingsController::setOpenAIKey(const QString& key)
{
    if (key == m_openAIKey)
        return;
    m_openAIKey = key;
    emit keysChanged();
    emit typedKeysChanged();
    setNotRemoved(ApiKeyKind::openAI, QString());
    setKeyRefusal(QString(), m_anthropicKeyRefusal);
}

void SettingsController::setAnthropicKey(const QString& key)
{
    if (key == m_anthropicKey)
        return;
    m_anthropicKey = key;
    emit keysChanged();
    emit typedKeysChanged();
    setNotRemoved(ApiKeyKind::anthropic, QString());
    setKeyRefusal(m_openAIKeyRefusal, QString());
}

void SettingsController::setNotRemoved(ApiKeyKind kind, const QString& line)
{
    QString& target = kind == ApiKeyKind::openAI ? m_openAIKeyNotRemoved : m_anthropicKeyNotRemoved;
    if (line == target)
        return;
    target = line;
    emit keyRefusalChanged();
}

bool SettingsController::keyFieldChanged(ApiKeyKind kind) const
{
    const bool openAI = kind == ApiKeyKind::openAI;
    const QString& text = openAI ? m_openAIKey : m_anthropicKey;
    const QString& kept = openAI ? m_keptOpenAI : m_keptAnthropic;
    const std::optional<QString>& pending = openAI ? m_pendingOpenAI : m_pendingAnthropic;
    // Blanks around a key are never part of it.
    const QString key = ApiKeyRule::trimmed(text);
    return key != ApiKeyRule::trimmed(kept) && (!pending || key != *pending);
}

void SettingsController::leaveKeyField(const QString& field)
{
    if (field == QLatin1String("composio")) {
        if (!composioTyped() || m_composioSaving)
            return;
        const bool accepted = ApiKeyRule::check(m_composioKey, ApiKeyKind::composio).accepted();
        // Its refusal is already said (it goes with the next edit).
        if (!accepted && !m_composioKeyRefusal.isEmpty())
            return;
        if (accepted && composioUserToSave().isEmpty()) {
            // The key waits in its field for the user id; the field says so.
            m_composioError = pick("아직 저장하지 않았어요 — Composio 사용자 ID도 넣어야 저장돼요.",
                                   "Not saved yet — the Composio user id is needed too.");
            emit composioChanged();
            emit typedKeysChanged();
            return;
        }
        runSaveComposio();
        return;
    }
    const ApiKeyKind kind = field == QLatin1String("anthropic") ? ApiKeyKind::anthropic : ApiKeyKind::openAI;
    if (!m_keysLoaded || !keyFieldChanged(kind))
        return;
    const bool openAI = kind == ApiKeyKind::openAI;
    const QString& text = openAI ? m_openAIKey : m_anthropicKey;
    if (ApiKeyRule::trimmed(text).isEmpty()) {
        // Removing a key takes a press; leaving the field keeps it.
        if ((openAI ? m_openAIKeyNotRemoved : m_anthropicKeyNotRemoved).isEmpty())
            trace(QStringLiteral("settings: ") + toRaw(kind) + QStringLiteral(" field left empty, key kept"));
        setNotRemoved(kind, notRemovedLine(kind));
        return;
    }
    // A refusal already shown for this text (it goes with the next edit)
    // is not said again.
    if (!(openAI ? m_openAIKeyRefusal : m_anthropicKeyRefusal).isEmpty() && !ApiKeyRule::check(text, kind).accepted())
        return;
    runSaveKeys({kind});
}

QString SettingsController::unkeptField() const
{
    const auto unkept = [this](ApiKeyKind kind) {
        const QString& text = kind == ApiKeyKind::openAI ? m_openAIKey : m_anthropicKey;
        return m_keysLoaded && keyFieldChanged(kind) && !ApiKeyRule::trimmed(text).isEmpty()
               && !ApiKeyRule::check(text, kind).accepted();
    };
    // A field that has said why its text is not kept lets the sheet go:
    // the user was told, and a second Done, Escape or click closes it.
    const auto untold = [this](const QString& field) {
        const auto told = m_toldUnkept.constFind(field);
        return told == m_toldUnkept.constEnd() || *told != unkeptText(field);
    };
    if (unkept(ApiKeyKind::openAI) && untold(QStringLiteral("openAIKeyField")))
        return QStringLiteral("openAIKeyField");
    if (unkept(ApiKeyKind::anthropic) && untold(QStringLiteral("anthropicKeyField")))
        return QStringLiteral("anthropicKeyField");
    if (composioTyped() && !m_composioSaving
        && (!ApiKeyRule::check(m_composioKey, ApiKeyKind::composio).accepted() || composioUserToSave().isEmpty())
        && untold(QStringLiteral("composioKeyField")))
        return QStringLiteral("composioKeyField");
    return {};
}

QString SettingsController::unkeptText(const QString& field) const
{
    if (field == QLatin1String("openAIKeyField"))
        return m_openAIKey;
    if (field == QLatin1String("anthropicKeyField"))
        return m_anthropicKey;
    return m_composioKey + QLatin1Char('\n') + composioUserToSave();
}

void SettingsController::rememberTold(const QString& field)
{
    // Taken in once the event that told it is over: the press outside the
    // sheet that held it must not also find the sheet free to close.
    QTimer::singleShot(0, this, [this, field, text = unkeptText(field)] {
        m_toldUnkept.insert(field, text);
        emit typedKeysChanged();
    });
}

QString SettingsController::keepTypedKeys()
{
    const QString unkept = unkeptField();
    for (const char* field : {"openAI", "anthropic", "composio"})
        leaveKeyField(QString::fromLatin1(field));
    if (!unkept.isEmpty()) {
        trace(QStringLiteral("settings: kept open, ") + unkept + QStringLiteral(" holds a key that was not saved"));
        rememberTold(unkept);
    }
    return unkept;
}

void SettingsController::setFieldLines(const FieldLines& lines)
{
    if (lines.openAIRefusal == m_openAIKeyRefusal && lines.anthropicRefusal == m_anthropicKeyRefusal
        && lines.openAISaved == m_openAIKeySaved && lines.anthropicSaved == m_anthropicKeySaved
        && lines.openAIRemoved == m_openAIKeyRemoved && lines.anthropicRemoved == m_anthropicKeyRemoved)
        return;
    m_openAIKeyRefusal = lines.openAIRefusal;
    m_anthropicKeyRefusal = lines.anthropicRefusal;
    m_openAIKeySaved = lines.openAISaved;
    m_anthropicKeySaved = lines.anthropicSaved;
    m_openAIKeyRemoved = lines.openAIRemoved;
    m_anthropicKeyRemoved = lines.anthropicRemoved;
    emit keyRefusalChanged();
}

bool SettingsController::keysKept() const
{
    return AppServices::shared().keysKept();
}

QString SettingsController::keyErrorCaption(const QString& message)
{
    return pick("키를 저장하지 못했어요: ", "Couldn't save the key: ") + message;
}

void SettingsController::setKeyError(const QString& error)
{
    if (error == m_keyError)
        return;
    m_keyError = error;
    emit keyErrorChanged();
}

void SettingsController::saveKeys()
{
    pressKeys({ApiKeyKind::openAI, ApiKeyKind::anthropic});
}

void SettingsController::saveKeyField(const QString& field)
{
    const bool openAI = field == QLatin1String("openAI");
    if (!openAI && field != QLatin1String("anthropic"))
        return;
    const ApiKeyKind kind = openAI ? ApiKeyKind::openAI : ApiKeyKind::anthropic;
    // Return in a field that still holds the kept key saves nothing: the key
    // (one the service may just have refused) is not stored again, and the
    // waiting passes do not send it again.
    if (m_keysLoaded && !keyFieldChanged(kind)) {
        trace(QStringLiteral("settings: ") + toRaw(kind) + QStringLiteral(" key unchanged, nothing saved"));
        return;
    }
    pressKeys({kind});
}

void SettingsController::pressKeys(const QList<ApiKeyKind>& kinds)
{
    // What the press saves says why it refuses a text; the other field's
    // refusal on screen at the press has been there to read.
    const bool otherOpenAILine = !kinds.contains(ApiKeyKind::openAI) && !m_openAIKeyRefusal.isEmpty();
    const bool otherAnthropicLine = !kinds.contains(ApiKeyKind::anthropic) && !m_anthropicKeyRefusal.isEmpty();
    runSaveKeys(kinds);
    // A press (Return, "Save keys") shows the refusal while the sheet stays:
    // the user has been told, so closing the sheet over that text goes.
    // A field left by focus alone tells nothing that a click on "Done" in
    // the same moment would let the user see.
    for (const auto& [kind, field, shown] :
         {std::tuple{ApiKeyKind::openAI, QStringLiteral("openAIKeyField"), otherOpenAILine},
          std::tuple{ApiKeyKind::anthropic, QStringLiteral("anthropicKeyField"), otherAnthropicLine}}) {
        if (!kinds.contains(kind) && !shown)
            continue;
        const QString& text = kind == ApiKeyKind::openAI ? m_openAIKey : m_anthropicKey;
        if (!ApiKeyRule::trimmed(text).isEmpty() && !ApiKeyRule::check(text, kind).accepted())
            rememberTold(field);
    }
}

QCoro::Task<> SettingsController::runSaveKeys(QList<ApiKeyKind> kinds)
{
    QPointer<SettingsController> self(this);
    const QString account = AccountStore::currentAccountId();
    const bool withOpenAI = kinds.contains(ApiKeyKind::openAI);
    const bool withAnthropic = kinds.contains(ApiKeyKind::anthropic);
    const bool both = withOpenAI && withAnthropic;
    // Each field on its own: what is not a key of its service is never
    // stored, so it is never sent; that field says so and keeps its text,
    // while the other field's key is saved. A field left by the keyboard is
    // saved alone; the other keeps its text and its line.
    const KeyVerdict openAI = ApiKeyRule::check(m_openAIKey, ApiKeyKind::openAI);
    const KeyVerdict anthropic = ApiKeyRule::check(m_anthropicKey, ApiKeyKind::anthropic);
    QList<KeyVerdict> taken;
    for (const KeyVerdict* verdict : {&openAI, &anthropic}) {
        if (!kinds.contains(verdict->kind))
            continue;
        if (verdict->accepted())
            taken.append(*verdict);
        else
            trace(QStringLiteral("settings: ") + toRaw(verdict->kind) + QStringLiteral(" key not saved, ")
                  + ApiKeyRule::traceWords(*verdict));
    }
    const QString openAIRefusal = withOpenAI ? ApiKeyRule::refusal(openAI, KeyPlace::settings) : m_openAIKeyRefusal;
    const QString anthropicRefusal =
        withAnthropic ? ApiKeyRule::refusal(anthropic, KeyPlace::settings) : m_anthropicKeyRefusal;
    FieldLines lines{openAIRefusal,
                     anthropicRefusal,
                     !withOpenAI && m_openAIKeySaved,
                     !withAnthropic && m_anthropicKeySaved,
                     !withOpenAI && m_openAIKeyRemoved,
                     !withAnthropic && m_anthropicKeyRemoved};
    setFieldLines(lines);
    for (const ApiKeyKind kind : kinds)
        setNotRemoved(kind, QString());
    setKeyError(QString());
    if (taken.isEmpty()) {
        emit typedKeysChanged();
        emit keysSaved(false);
        co_return;
    }
    for (const KeyVerdict& verdict : taken)
        (verdict.kind == ApiKeyKind::openAI ? m_pendingOpenAI : m_pendingAnthropic) = verdict.key;
    // The button waits for its own press only.
    if (both) {
        ++m_savingKeys;
        emit savingKeysChanged();
    }
    emit typedKeysChanged();
    struct Saved {
        KeyOutcome outcome;
        OpenAIKeyInUse openAIInUse;
    };
    auto work = [taken, account] {
        Saved saved;
        for (const KeyVerdict& verdict : taken)
            applyKey(verdict.key, verdict.kind, account, saved.outcome);
        // What the final pass reads from now on, from where it reads it.
        saved.openAIInUse = openAIKeyInUse(account);
        return saved;
    };
    const Saved saved = co_await runOffThread<Saved>(std::move(work));
    const KeyOutcome& outcome = saved.outcome;
    // The waiting passes run again with whatever keys exist now.
    AppServices::shared().runAction(QStringLiteral("retryPasses"));
    if (!self)
        co_return;
    if (both) {
        --m_savingKeys;
        emit savingKeysChanged();
    }
    for (const KeyVerdict& verdict : taken)
        (verdict.kind == ApiKeyKind::openAI ? m_pendingOpenAI : m_pendingAnthropic).reset();
    m_hasStoredOpenAIKey = saved.openAIInUse.present;
    m_openAIKeyFromFile = saved.openAIInUse.fromFile;
    if (!outcome.ok) {
        trace(QStringLiteral("settings: key save failed"));
        setKeyError(keyErrorCaption(outcome.error));
        emit keysChanged();
        emit typedKeysChanged();
        emit keysSaved(false);
        co_return;
    }
    // The field shows the key as it was kept (unless it was typed over
    // meanwhile).
    for (const KeyVerdict& verdict : taken) {
        const bool isOpenAI = verdict.kind == ApiKeyKind::openAI;
        QString& field = isOpenAI ? m_openAIKey : m_anthropicKey;
        (isOpenAI ? m_keptOpenAI : m_keptAnthropic) = verdict.key;
        if (ApiKeyRule::trimmed(field) == verdict.key)
            field = verdict.key;
        (isOpenAI ? m_fileKeepsOpenAI : m_fileKeepsAnthropic) = verdict.key.isEmpty();
    }
    emit keysChanged();
    emit typedKeysChanged();
    if (const QString kept = keyFileKeepsLine(m_fileKeepsOpenAI, m_fileKeepsAnthropic); kept != m_keyFileKeeps) {
        m_keyFileKeeps = kept;
        emit keyRefusalChanged();
    }
    for (const ApiKeyKind kind : outcome.removed)
        trace(QStringLiteral("settings: ") + toRaw(kind) + QStringLiteral(" key removed"));
    const bool openAISaved = withOpenAI && openAI.accepted() && !openAI.key.isEmpty();
    const bool anthropicSaved = withAnthropic && anthropic.accepted() && !anthropic.key.isEmpty();
    if (!both || !openAI.accepted() || !anthropic.accepted()) {
        // One field taken: that field says what was done.
        for (const KeyVerdict& verdict : taken)
            if (!verdict.key.isEmpty())
                trace(QStringLiteral("settings: ") + toRaw(verdict.kind) + QStringLiteral(" key saved"));
        // The other field's lines as they stand now.
        if (!withOpenAI)
            lines.openAIRefusal = m_openAIKeyRefusal;
        if (!withAnthropic)
            lines.anthropicRefusal = m_anthropicKeyRefusal;
        lines.openAISaved = withOpenAI ? openAISaved : m_openAIKeySaved;
        lines.anthropicSaved = withAnthropic ? anthropicSaved : m_anthropicKeySaved;
        lines.openAIRemoved = withOpenAI ? outcome.removed.contains(ApiKeyKind::openAI) : m_openAIKeyRemoved;
        lines.anthropicRemoved =
            withAnthropic ? outcome.removed.contains(ApiKeyKind::anthropic) : m_anthropicKeyRemoved;
        setFieldLines(lines);
        emit keysSaved(!both);
        co_return;
    }
    if (openAISaved || anthropicSaved)
        trace(QStringLiteral("settings: keys saved"));
    m_savedText = pressOutcome(openAISaved || anthropicSaved, outcome);
    ++m_savedCount;
    emit savedChanged();
    emit keysSaved(true);
    // Ends early with the controller or at quit, leaving nothing waiting.
    QCoro::Task<bool> pause = sleepWithin(this, std::chrono::milliseconds(m_savedMs));
    if (!co_await std::move(pause) || !self)
        co_return;
    // Any press's reset turns the label back.
    m_savedCount = 0;
    emit savedChanged();
}

bool SettingsController::floatingCompanion() const
{
    return AppServices::floatingCompanionEnabled();
}

void SettingsController::setFloatingCompanion(bool on)
{
    AppServices::shared().setFloatingCompanion(on);
    emit floatingCompanionChanged();
    emit AppServices::shared().settingChanged(QString::fromLatin1(AppServices::floatingCompanionKey));
}

void SettingsController::openChatWindow()
{
    AppServices::shared().postNotification(QStringLiteral("ovik.openChatWindow"));
}

void SettingsController::setTranscriptionEngine(const QString& engine)
{
    const QString value =
        engine == QLatin1String("cloudDiarized") ? QStringLiteral("cloudDiarized") : QStringLiteral("localFree");
    if (value == m_engine)
        return;
    m_engine = value;
    UserDefaults::standard().setString(QStringLiteral("transcriptionEngine"), value);
    emit transcriptionEngineChanged();
    emit AppServices::shared().settingChanged(QStringLiteral("transcriptionEngine"));
}

void SettingsController::setTranscriptionLanguage(const QString& value)
{
    // Only the language: the engine is the user's own pick (a stray key on
    // the picker must never move the final pass to the paid service).
    set(QStringLiteral("transcribeLocale"), value);
}

namespace {

TranscriptionPlan settingsPlan(const QString& locale, const QString& engine, bool hasOpenAIKey)
{
    return TranscriptionPlan::decide(locale,
                                     engine == QLatin1String("cloudDiarized") ? TranscriptionEngine::cloudDiarized
                                                                              : TranscriptionEngine::localFree,
                                     SpeechService::shared()->installedLocales(), hasOpenAIKey);
}

} // namespace

QString SettingsController::transcriptionNote() const
{
    return settingsPlan(m_values->value(QStringLiteral("transcribeLocale")).toString(), m_engine, m_hasStoredOpenAIKey)
        .settingsNote();
}

QString SettingsController::transcriptionFooter() const
{
    return settingsPlan(m_values->value(QStringLiteral("transcribeLocale")).toString(), m_engine, m_hasStoredOpenAIKey)
        .transcriptionFooter();
}

void SettingsController::setComposioKey(const QString& key)
{
    if (key == m_composioKey)
        return;
    m_composioKey = key;
    m_composioKeyRefusal.clear();
    m_composioError.clear();
    emit composioChanged();
    emit typedKeysChanged();
}

void SettingsController::setComposioUserId(const QString& id)
{
    if (id == m_composioUserId)
        return;
    m_composioUserId = id;
    if (!composioUserToSave().isEmpty())
        m_composioError.clear();
    emit composioChanged();
    emit typedKeysChanged();
}

QVariantList SettingsController::connectorCatalog() const
{
    QVariantList rows;
    for (const ConnectorInfo& info : ConnectorHub::catalog())
        rows.append(QVariantMap{{QStringLiteral("slug"), info.slug},
                                {QStringLiteral("displayName"), info.displayName},
                                {QStringLiteral("symbol"), info.symbol}});
    return rows;
}

bool SettingsController::canSaveComposio() const
{
    return composioTyped() && !composioUserToSave().isEmpty();
}

QString SettingsController::composioUserToSave() const
{
    const QString typed = m_composioUserId.trimmed();
    return typed.isEmpty() ? m_storedComposioUserId.trimmed() : typed;
}

QString SettingsController::composioKeptLine() const
{
    if (!m_composioKeyRefusal.isEmpty())
        return {};
    if (m_composioKeyKept)
        return pick("Composio 키가 저장돼 있어요 — 여기에 새 키를 저장하면 바뀌고, \"키 지우기\"로 지울 수 있어요.",
                    "A Composio key is kept — a new key saved here replaces it, and \"Remove key\" removes it.");
    if (m_composioKeyInFile)
        return pick("~/.ovik/connections.json의 Composio 키를 쓰고 있어요 — 여기에 새 키를 저장하면 그 키 대신 써요.",
                    "The Composio key in ~/.ovik/connections.json is in use — a key saved here is used in its place.");
    return {};
}

void SettingsController::saveComposio()
{
    if (canSaveComposio() && !m_composioSaving) {
        const bool refused = !ApiKeyRule::check(m_composioKey, ApiKeyKind::composio).accepted();
        runSaveComposio();
        if (refused)
            rememberTold(QStringLiteral("composioKeyField"));
    }
}

QCoro::Task<> SettingsController::runSaveComposio()
{
    QPointer<SettingsController> self(this);
    // What is not a Composio key is never kept, so it is never sent; the
    // field keeps its text and says what it is.
    const KeyVerdict verdict = ApiKeyRule::check(m_composioKey, ApiKeyKind::composio);
    const QString key = verdict.key;
    // An empty user-id field keeps the user id already kept.
    const QString user = composioUserToSave();
    const QString account = AccountStore::currentAccountId();
    m_composioError.clear();
    m_composioKeyRefusal = ApiKeyRule::refusal(verdict, KeyPlace::settings);
    emit composioChanged();
    emit typedKeysChanged();
    if (!verdict.accepted()) {
        trace(QStringLiteral("settings: composio key not saved, ") + ApiKeyRule::traceWords(verdict));
        emit composioSaved(false);
        co_return;
    }
    m_composioSaving = true;
    // The user id first: it is kept also when the sheet closes while the
    // key is on its way to the key ring.
    AccountDefaults::setString(user, QStringLiteral("composioUserId"));
    m_storedComposioUserId = user;
    emit AppServices::shared().settingChanged(QStringLiteral("composioUserId"));
    auto work = [key, account] {
        KeyOutcome outcome;
        applyKey(key, ApiKeyKind::composio, account, outcome);
        return outcome;
    };
    const KeyOutcome outcome = co_await runOffThread<KeyOutcome>(std::move(work));
    if (!self)
        co_return;
    m_composioSaving = false;
    if (!outcome.ok) {
        // The typed key stays in its field.
        m_composioError = keyErrorCaption(outcome.error);
        emit composioChanged();
        emit typedKeysChanged();
        emit composioSaved(false);
        co_return;
    }
    trace(QStringLiteral("settings: composio key saved"));
    m_composioKey.clear();
    m_composioKeyKept = true;
    emit composioChanged();
    emit typedKeysChanged();
    emit composioSaved(true);
    refreshConnectors();
}

void SettingsController::removeComposioKey()
{
    if (m_composioKeyKept && !m_composioSaving)
        runRemoveComposio();
}

QCoro::Task<> SettingsController::runRemoveComposio()
{
    QPointer<SettingsController> self(this);
    const QString account = AccountStore::currentAccountId();
    m_composioSaving = true;
    struct Removed {
        KeyOutcome outcome;
        bool stillKept = false;
        bool inFile = false;
        // The key in use now (the file's, or none).
        QString inUse;
    };
    auto work = [account] {
        Removed removed;
        applyKey(QString(), ApiKeyKind::composio, account, removed.outcome);
        removed.stillKept = KeychainStore::readItem(toRaw(ApiKeyKind::composio), account).has_value();
        removed.inFile = KeychainStore::fileFallback(ApiKeyKind::composio, account).has_value();
        removed.inUse = KeychainStore::read(ApiKeyKind::composio, account).value_or(QString());
        return removed;
    };
    const Removed removed = co_await runOffThread<Removed>(std::move(work));
    if (!self)
        co_return;
    m_composioSaving = false;
    m_composioKeyKept = removed.stillKept;
    m_composioKeyInFile = removed.inFile;
    // What is in use now is told as any kept key, in the interface language.
    m_composioKeyRefusal =
        ApiKeyRule::refusal(ApiKeyRule::check(removed.inUse, ApiKeyKind::composio), KeyPlace::kept);
    m_composioError = removed.outcome.ok ? QString() : keyErrorCaption(removed.outcome.error);
    if (removed.outcome.ok)
        trace(QStringLiteral("settings: composio key removed"));
    emit composioChanged();
    emit typedKeysChanged();
    emit composioRemoved(removed.outcome.ok);
    refreshConnectors();
}

void SettingsController::refreshConnectors()
{
    auto run = [](QPointer<SettingsController> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        QPointer<ConnectorHub> hub = self->m_hub;
        co_await hub->refresh();
        auto check = [] { return ConnectorHub::isConfigured(); };
        const bool configured = co_await runOffThread<bool>(std::move(check));
        if (!self)
            co_return;
        if (configured != self->m_connectorsConfigured) {
            self->m_connectorsConfigured = configured;
            emit self->connectorsConfiguredChanged();
        }
    };
    run(QPointer<SettingsController>(this));
}

void SettingsController::setConnecting(const std::optional<QString>& slug)
{
    if (slug == m_connectingSlug)
        return;
    m_connectingSlug = slug;
    emit connectingSlugChanged();
}

void SettingsController::connectService(const QString& slug)
{
    if (m_connectingSlug)
        return;
    setConnecting(slug);
    runConnect(slug);
}

QCoro::Task<> SettingsController::runConnect(QString slug)
{
    QPointer<SettingsController> self(this);
    QPointer<ConnectorHub> hub = m_hub;
    const int pollMs = m_pollMs;
    QUrl address;
    try {
        address = co_await hub->connect(slug);
    } catch (const std::exception&) {
        if (self)
            self->setConnecting(std::nullopt);
        co_return;
    }
    // Only a sign-in page on https is handed to the browser.
    if (address.scheme() == QLatin1String("https"))
        DesktopHandoff::openLink(address);
    for (int poll = 0; poll < 40; ++poll) {
        // Ends early with the hub or at quit.
        QCoro::Task<bool> pause = sleepWithin(hub.data(), std::chrono::milliseconds(pollMs));
        if (!co_await std::move(pause) || !hub)
            break;
        co_await hub->refresh();
        if (!hub || hub->accounts().contains(slug))
            break;
    }
    if (self)
        self->setConnecting(std::nullopt);
}

void SettingsController::setLanguage(const QString& choice)
{
    if (choice == OvikLanguage::shared().choiceRaw())
        return;
    OvikLanguage::shared().setChoiceRaw(choice);
    emit AppServices::shared().settingChanged(QStringLiteral("appLanguage"));
}

} // namespace ovik
