#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QQmlPropertyMap;

namespace ovik {

class ConnectorHub;
struct OvikAccount;
enum class ApiKeyKind;

// The state of the settings window: every stored setting it shows (in
// `values`, keyed by the stored key), the per-account fields, the API keys
// and what the sections' actions report. Every write goes through `set`,
// which stores the value under its key with the key's type at once and
// tells the hub (`AppServices::settingChanged`). Keys are read and saved on
// the thread pool (a locked key ring may prompt); the typed key goes only to
// the account's key-store item. One controller per opened sheet; GUI thread.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE(<QQmlPropertyMap>)
    Q_MOC_INCLUDE("Intelligence/ConnectorHub.h")
    Q_PROPERTY(QQmlPropertyMap* values READ values CONSTANT)
    Q_PROPERTY(QString emailRecipient READ emailRecipient WRITE setEmailRecipient NOTIFY emailRecipientChanged)
    Q_PROPERTY(QString obsidianVaultPath READ obsidianVaultPath NOTIFY loaded)
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(QVariantMap currentAccount READ currentAccount NOTIFY accountsChanged)
    Q_PROPERTY(QString accountNotice READ accountNotice NOTIFY accountNoticeChanged)
    // Whether the notice asks for a restart: a switch to an account other
    // than the one this launch runs with.
    Q_PROPERTY(bool restartNeeded READ restartNeeded NOTIFY accountNoticeChanged)
    // Why the last "Add account" or "Start as a new user" changed nothing
    // (empty when it worked).
    Q_PROPERTY(QString accountError READ accountError NOTIFY accountErrorChanged)
    Q_PROPERTY(QString openAIKey READ openAIKey WRITE setOpenAIKey NOTIFY keysChanged)
    Q_PROPERTY(QString anthropicKey READ anthropicKey WRITE setAnthropicKey NOTIFY keysChanged)
    Q_PROPERTY(bool hasStoredOpenAIKey READ hasStoredOpenAIKey NOTIFY keysChanged)
    Q_PROPERTY(bool keysLoaded READ keysLoaded NOTIFY keysChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    // What the last press did, while `saved`: "Saved ✓", a removed key
    // named, or both.
    Q_PROPERTY(QString savedText READ savedText NOTIFY savedChanged)
    Q_PROPERTY(bool savingKeys READ savingKeys NOTIFY savingKeysChanged)
    Q_PROPERTY(QString keyError READ keyError NOTIFY keyErrorChanged)
    // The field holds what is not a key of its service (the other
    // service's key, an invite code, a key with a blank inside): the last
    // press kept nothing of it, or the kept key is such; the line says what
    // it is and where it belongs. Cleared when the field is edited.
    Q_PROPERTY(bool openAIKeyRefused READ openAIKeyRefused NOTIFY keyRefusalChanged)
    Q_PROPERTY(bool anthropicKeyRefused READ anthropicKeyRefused NOTIFY keyRefusalChanged)
    Q_PROPERTY(QString openAIKeyRefusal READ openAIKeyRefusal NOTIFY keyRefusalChanged)
    Q_PROPERTY(QString anthropicKeyRefusal READ anthropicKeyRefusal NOTIFY keyRefusalChanged)
    // The last press saved this field's key while the other field refused
    // its own: the field says it was saved.
    Q_PROPERTY(bool openAIKeySaved READ openAIKeySaved NOTIFY keyRefusalChanged)
    Q_PROPERTY(bool anthropicKeySaved READ anthropicKeySaved NOTIFY keyRefusalChanged)
    // The same press removed this field's kept key (the field was emptied).
    Q_PROPERTY(bool openAIKeyRemoved READ openAIKeyRemoved NOTIFY keyRefusalChanged)
    Q_PROPERTY(bool anthropicKeyRemoved READ anthropicKeyRemoved NOTIFY keyRefusalChanged)
    // After a field was emptied: the key file still holds that service's
    // key, which therefore stays in use. Empty otherwise.
    Q_PROPERTY(QString keyFileKeeps READ keyFileKeeps NOTIFY keyRefusalChanged)
    Q_PROPERTY(bool keysKept READ keysKept NOTIFY keysChanged)
    // A field emptied over a kept key and left without a press: the kept key
    // stays, and the line under the field says how to remove it. Empty
    // otherwise.
    Q_PROPERTY(QString openAIKeyNotRemoved READ openAIKeyNotRemoved NOTIFY keyRefusalChanged)
    Q_PROPERTY(QString anthropicKeyNotRemoved READ anthropicKeyNotRemoved NOTIFY keyRefusalChanged)
    // The OpenAI key the final pass uses comes from ~/.ovik/voice-keys.json
    // (the key ring keeps none).
    Q_PROPERTY(bool openAIKeyFromFile READ openAIKeyFromFile NOTIFY keysChanged)
    // Some key field holds typed text that would not be kept (the key rule
    // refuses it, or a Composio key waits for its user id) and has not said
    // so yet: the sheet stays open until that field has said so, once for
    // that text. `unkeptField` names the field.
    Q_PROPERTY(bool holdsUnkeptKey READ holdsUnkeptKey NOTIFY typedKeysChanged)
    Q_PROPERTY(bool floatingCompanion READ floatingCompanion WRITE setFloatingCompanion NOTIFY floatingCompanionChanged)
    Q_PROPERTY(QString transcriptionEngine READ transcriptionEngine WRITE setTranscriptionEngine NOTIFY transcriptionEngineChanged)
    // The language codes the on-device engine has models for ("en").
    Q_PROPERTY(QStringList onDeviceLanguages READ onDeviceLanguages CONSTANT)
    // What happens to a recording with the transcription language, engine
    // and key chosen now (the record screen's words), and the transcription
    // section's footer.
    Q_PROPERTY(QString transcriptionNote READ transcriptionNote NOTIFY transcriptionPlanChanged)
    Q_PROPERTY(QString transcriptionFooter READ transcriptionFooter NOTIFY transcriptionPlanChanged)
    Q_PROPERTY(QVariantList permissions READ permissions NOTIFY permissionsChanged)
    Q_PROPERTY(ovik::ConnectorHub* connectorHub READ connectorHub CONSTANT)
    Q_PROPERTY(bool connectorsConfigured READ connectorsConfigured NOTIFY connectorsConfiguredChanged)
    Q_PROPERTY(QString connectingSlug READ connectingSlug NOTIFY connectingSlugChanged)
    Q_PROPERTY(QString composioKey READ composioKey WRITE setComposioKey NOTIFY composioChanged)
    Q_PROPERTY(QString composioUserId READ composioUserId WRITE setComposioUserId NOTIFY composioChanged)
    Q_PROPERTY(QString composioError READ composioError NOTIFY composioChanged)
    // The Composio field holds, or the key ring keeps, what is not a Composio
    // key (an OpenAI or Anthropic key, a key with a blank inside): the line
    // says so. Cleared when the field is edited.
    Q_PROPERTY(QString composioKeyRefusal READ composioKeyRefusal NOTIFY composioChanged)
    // The key ring keeps a Composio key of this account: it can be removed.
    Q_PROPERTY(bool composioKeyKept READ composioKeyKept NOTIFY composioChanged)
    // Which Composio key is in use and how it is changed (a kept key, or the
    // one in ~/.ovik/connections.json); empty without one, or for a kept key
    // that the key rule refuses (its refusal says it).
    Q_PROPERTY(QString composioKeptLine READ composioKeptLine NOTIFY composioChanged)
    // The kept user id, used when the user-id field is left empty.
    Q_PROPERTY(QString storedComposioUserId READ storedComposioUserId NOTIFY composioChanged)
    Q_PROPERTY(QVariantList connectorCatalog READ connectorCatalog CONSTANT)

public:
    explicit SettingsController(QObject* parent = nullptr);
    ~SettingsController() override;

    // One row of the settings table.
    enum class Kind { text, flag, integer };
    struct Setting {
        const char* key;
        Kind kind;
        QVariant fallback;
    };
    // Every global setting the window shows, with its type and default.
    static const QList<Setting>& table();
    // The stored value of a global setting, or its default.
    static QVariant storedValue(const QString& key);

    QQmlPropertyMap* values() const { return m_values; }
    // Stores a global setting as its type (a value of another type is
    // converted; an unknown key is refused) and tells the hub.
    Q_INVOKABLE bool set(const QString& key, const QVariant& value);

    QString emailRecipient() const { return m_emailRecipient; }
    void setEmailRecipient(const QString& recipient);
    QString obsidianVaultPath() const { return m_obsidianVaultPath; }
    // The footer of the summary e-mail section.
    Q_INVOKABLE QString summaryEmailFooter() const;

    QVariantList accounts() const;
    QVariantMap currentAccount() const;
    QString accountNotice() const { return m_accountNotice; }
    bool restartNeeded() const { return m_restartNeeded; }
    // The account whose store this launch opened; none when it is not known
    // (no store, or one kept in memory). Replaceable in tests.
    static std::optional<QString> runningAccountId();
    static void setRunningAccountIdForTesting(std::optional<QString> id);
    QString accountError() const { return m_accountError; }
    Q_INVOKABLE void switchAccount(const QString& id);
    // Adds an account with the name trimmed of white space and switches to
    // it; a name of white space only adds nothing and sets accountError.
    Q_INVOKABLE void addAccount(const QString& name, const QString& email);
    Q_INVOKABLE void startAsNewUser();
    Q_INVOKABLE void restartNow();

    QString openAIKey() const { return m_openAIKey; }
    void setOpenAIKey(const QString& key);
    QString anthropicKey() const { return m_anthropicKey; }
    void setAnthropicKey(const QString& key);
    bool hasStoredOpenAIKey() const { return m_hasStoredOpenAIKey; }
    bool keysLoaded() const { return m_keysLoaded; }
    bool saved() const { return m_savedCount > 0; }
    QString savedText() const { return m_savedText; }
    bool savingKeys() const { return m_savingKeys > 0; }
    QString keyError() const { return m_keyError; }
    bool openAIKeyRefused() const { return !m_openAIKeyRefusal.isEmpty(); }
    bool anthropicKeyRefused() const { return !m_anthropicKeyRefusal.isEmpty(); }
    QString openAIKeyRefusal() const { return m_openAIKeyRefusal; }
    QString anthropicKeyRefusal() const { return m_anthropicKeyRefusal; }
    bool openAIKeySaved() const { return m_openAIKeySaved; }
    bool anthropicKeySaved() const { return m_anthropicKeySaved; }
    bool openAIKeyRemoved() const { return m_openAIKeyRemoved; }
    bool anthropicKeyRemoved() const { return m_anthropicKeyRemoved; }
    QString keyFileKeeps() const { return m_keyFileKeeps; }
    bool keysKept() const;
    // Each field on its own: a key of its service (without the blanks
    // around it) is stored, an empty field deletes its key, anything else
    // is refused and stays in its field with its line. When anything was
    // stored the waiting passes are retried; for 1.5 s when both fields were
    // taken the button says what was done ("Saved ✓", or the key removed),
    // else the error caption.
    Q_INVOKABLE void saveKeys();
    // Return in a key field ("openAI", "anthropic"): that field alone is
    // saved, as when it is left, and an emptied one removes its key; its
    // own lines say what was done. The other field keeps its text, its key
    // and its lines.
    Q_INVOKABLE void saveKeyField(const QString& field);
    // The keyboard left a key field ("openAI", "anthropic", "composio"; the
    // Composio pair counts as one field) without a press: a changed key is
    // kept as a press would keep it, that field alone; a refused one says
    // why; an emptied field removes nothing and says so.
    Q_INVOKABLE void leaveKeyField(const QString& field);
    // The sheet is closing: every key field is left. The name of the first
    // field whose typed text is not kept ("openAIKeyField",
    // "anthropicKeyField", "composioKeyField"), its line showing; empty when
    // everything typed is kept or on its way.
    Q_INVOKABLE QString keepTypedKeys();
    bool holdsUnkeptKey() const { return !unkeptField().isEmpty(); }
    QString unkeptField() const;
    QString openAIKeyNotRemoved() const { return m_openAIKeyNotRemoved; }
    QString anthropicKeyNotRemoved() const { return m_anthropicKeyNotRemoved; }
    bool openAIKeyFromFile() const { return m_openAIKeyFromFile; }
    // Tests: how long "Saved ✓" stays.
    void setSavedDurationMs(int ms) { m_savedMs = ms; }

    bool floatingCompanion() const;
    void setFloatingCompanion(bool on);
    Q_INVOKABLE void openChatWindow();

    QString transcriptionEngine() const { return m_engine; }
    QStringList onDeviceLanguages() const { return m_onDeviceLanguages; }
    void setTranscriptionEngine(const QString& engine);
    // Picks the transcription language. The engine stays as the user chose
    // it: for a language the on-device engine has no model for (the picker
    // marks it "cloud transcription only") the line under the picker says
    // what becomes of a recording.
    Q_INVOKABLE void setTranscriptionLanguage(const QString& value);
    QString transcriptionNote() const;
    QString transcriptionFooter() const;

    // The three permission rows: id, granted, allowedByUser (screen
    // recording: the user's yes, whatever the display), canOpenSettings
    // (the desktop has settings the program can open for it) and
    // instruction (what to check on this computer).
    QVariantList permissions() const { return m_permissions; }
    // The user's yes to the program's own screen pictures, or its
    // withdrawal; the rows are asked again.
    Q_INVOKABLE void setScreenCaptureAllowed(bool allowed);

    ConnectorHub* connectorHub() const { return m_hub; }
    bool connectorsConfigured() const { return m_connectorsConfigured; }
    QString connectingSlug() const { return m_connectingSlug.value_or(QString()); }
    QString composioKey() const { return m_composioKey; }
    void setComposioKey(const QString& key);
    QString composioUserId() const { return m_composioUserId; }
    void setComposioUserId(const QString& id);
    QString composioError() const { return m_composioError; }
    QString composioKeyRefusal() const { return m_composioKeyRefusal; }
    bool composioKeyKept() const { return m_composioKeyKept; }
    QString composioKeptLine() const;
    QString storedComposioUserId() const { return m_storedComposioUserId; }
    // Removes the account's kept Composio key from the key ring; the user
    // id stays. The connectors are asked again.
    Q_INVOKABLE void removeComposioKey();
    QVariantList connectorCatalog() const;
    Q_INVOKABLE bool canSaveComposio() const;
    Q_INVOKABLE void saveComposio();
    Q_INVOKABLE void connectService(const QString& slug);
    Q_INVOKABLE void refreshConnectors();
    // Tests: the pause between link polls.
    void setConnectPollMs(int ms) { m_pollMs = ms; }

    // Loads the account list, recipient and vault, the keys, the permission
    // rows and whether connectors are set up. Run when the form appears.
    Q_INVOKABLE void refreshState();
    // Asks again which permissions are granted (after the coach saw a grant).
    Q_INVOKABLE void refreshPermissions() { loadPermissions(); }

    // Diagnostics: a field of the form took the keyboard focus.
    Q_INVOKABLE void noteFocus(const QString& field);

    // The language picker.
    Q_INVOKABLE void setLanguage(const QString& choice);

    // The caption for a failed key save.
    static QString keyErrorCaption(const QString& message);

signals:
    void loaded();
    void emailRecipientChanged();
    void accountsChanged();
    void accountNoticeChanged();
    void accountErrorChanged();
    void keysChanged();
    void savedChanged();
    void savingKeysChanged();
    void keyErrorChanged();
    void keyRefusalChanged();
    void floatingCompanionChanged();
    void transcriptionEngineChanged();
    void transcriptionPlanChanged();
    void permissionsChanged();
    void connectorsConfiguredChanged();
    void connectingSlugChanged();
    void composioChanged();
    // What the key fields hold changed (typed, saved, loaded).
    void typedKeysChanged();
    // A key save ended (tests).
    void keysSaved(bool ok);
    // The Composio key removal ended (tests).
    void composioRemoved(bool ok);
    // The connector key save ended (tests).
    void composioSaved(bool ok);
    // A setting was written through `set`.
    void settingWritten(const QString& key);

private:
    std::optional<OvikAccount> tryAddAccount(const QString& name, const std::optional<QString>& email);
    void setAccountError(const QString& text);
    QCoro::Task<> loadKeys();
    // Saves the fields of `kinds` (both from the button; one when its field
    // was left or Return pressed in it).
    QCoro::Task<> runSaveKeys(QList<ApiKeyKind> kinds);
    QCoro::Task<> runSaveComposio();
    QCoro::Task<> runRemoveComposio();
    // Whether the field of `kind` holds text other than the kept key (and
    // the key on its way to the key ring).
    bool keyFieldChanged(ApiKeyKind kind) const;
    // Whether the Composio fields hold a key that is not kept yet.
    bool composioTyped() const { return !m_composioKey.trimmed().isEmpty(); }
    QString composioUserToSave() const;
    void setNotRemoved(ApiKeyKind kind, const QString& line);
    // The text of a field ("openAIKeyField" …) as unkeptField compares it.
    QString unkeptText(const QString& field) const;
    // The field has said why that text is not kept; taken in once the
    // event that told it is over.
    void rememberTold(const QString& field);
    // A press (the button, Return in a field) that saves the fields of
    // `kinds`.
    void pressKeys(const QList<ApiKeyKind>& kinds);
    QCoro::Task<> runConnect(QString slug);
    QCoro::Task<> loadPermissions();
    void loadRecipientAndVault();
    void reloadAccounts();
    void setKeyError(const QString& error);
    // What each key field says under it: its refusal, or that the last
    // press saved or removed its key.
    struct FieldLines {
        QString openAIRefusal;
        QString anthropicRefusal;
        bool openAISaved = false;
        bool anthropicSaved = false;
        bool openAIRemoved = false;
        bool anthropicRemoved = false;
    };
    void setKeyRefusal(const QString& openAI, const QString& anthropic)
    {
        setFieldLines(FieldLines{openAI, anthropic});
    }
    void setFieldLines(const FieldLines& lines);
    void setConnecting(const std::optional<QString>& slug);

    QQmlPropertyMap* m_values = nullptr;
    QString m_emailRecipient;
    QString m_obsidianVaultPath;
    QString m_accountNotice;
    bool m_restartNeeded = false;
    QString m_accountError;
    QString m_openAIKey;
    QString m_anthropicKey;
    QStringList m_onDeviceLanguages;
    bool m_hasStoredOpenAIKey = false;
    bool m_keysLoaded = false;
    int m_savedCount = 0;
    int m_savedMs = 1500;
    int m_savingKeys = 0;
    // What each key field was filled with, or last saved; and the key on
    // its way to the key ring, while a save runs.
    QString m_keptOpenAI;
    QString m_keptAnthropic;
    std::optional<QString> m_pendingOpenAI;
    std::optional<QString> m_pendingAnthropic;
    // An emptied field removed its key: the key file may still hold one.
    bool m_fileKeepsOpenAI = false;
    bool m_fileKeepsAnthropic = false;
    QString m_openAIKeyNotRemoved;
    QString m_anthropicKeyNotRemoved;
    bool m_openAIKeyFromFile = false;
    bool m_composioKeyKept = false;
    bool m_composioKeyInFile = false;
    bool m_composioSaving = false;
    QString m_storedComposioUserId;
    QString m_keyError;
    QString m_openAIKeyRefusal;
    QString m_anthropicKeyRefusal;
    bool m_openAIKeySaved = false;
    bool m_anthropicKeySaved = false;
    bool m_openAIKeyRemoved = false;
    bool m_anthropicKeyRemoved = false;
    QString m_savedText;
    QString m_keyFileKeeps;
    QString m_engine;
    QVariantList m_permissions;
    ConnectorHub* m_hub = nullptr;
    bool m_connectorsConfigured = true;
    std::optional<QString> m_connectingSlug;
    QString m_composioKey;
    // Field name -> the text whose "not kept" line the field has shown.
    QHash<QString, QString> m_toldUnkept;
    QString m_composioUserId;
    QString m_composioError;
    QString m_composioKeyRefusal;
    int m_pollMs = 3000;
    QVariantList m_accounts;
    QVariantMap m_currentAccount;
    // Lets tasks that outlive the controller see it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ovik
