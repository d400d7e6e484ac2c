#include "App/AppServices.h"
#include "App/Recording/FinalPassRunner.h"
#include "App/Settings/SettingsController.h"
#include "App/Shared/ScreenCaptureConsent.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"
#include "Platform/SecretService.h"

#include "FakeHttpServer.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QQmlPropertyMap>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

namespace ovik::test {
namespace {

// A key store that refuses every write, as one that has gone away does.
class RefusingBackend : public SecretBackend {
public:
    Lookup find(const QString&, const QString&) override { return Lookup{SecretStatus::notAvailable, {}}; }
    int store(const QString&, const QString&, const QByteArray&) override { return SecretStatus::notAvailable; }
    int remove(const QString&, const QString&) override { return SecretStatus::notAvailable; }
    QString statusMessage(int) const override { return QStringLiteral("the key ring is not running"); }
};

class SettingsControllerTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        static std::atomic<int> counter{0};
        KeychainStore::setServiceForTesting(QStringLiteral("com.quillmere.ovik.voice.settings-%1-%2")
                                                .arg(QCoreApplication::applicationPid())
                                                .arg(++counter));
        installSecretServiceBackend();
        hub = std::make_unique<AppServices>(nullptr);
        AppServices::setSharedForTesting(hub.get());
        hub->onAction(QStringLiteral("retryPasses"), [this] { ++retries; });
    }
    void TearDown() override
    {
        installSecretServiceBackend();
        for (const QString& id : accounts)
            for (ApiKeyKind kind : allCases<ApiKeyKind>())
                KeychainStore::remove(kind, id);
        KeychainStore::setServiceForTesting(std::nullopt);
        installSecretBackend(nullptr);
        AppServices::setSharedForTesting(nullptr);
        hub.reset();
        TempHomeTest::TearDown();
    }

    bool saveKeys(SettingsController& controller)
    {
        QSignalSpy done(&controller, &SettingsController::keysSaved);
        controller.saveKeys();
        EXPECT_TRUE(waitUntil([&] { return done.count() == 1; }, 30000));
        return !done.isEmpty() && done.first().first().toBool();
    }

    // Every file below the temporary home that holds `text`.
    QStringList filesHolding(const QByteArray& text)
    {
        QStringList found;
        QDirIterator it(home().root(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                found << path;
        }
        return found;
    }

    std::unique_ptr<AppServices> hub;
    int retries = 0;
    QStringList accounts{QStringLiteral("default")};
};

// Every control's setting, for the default account and a second one: the
// global key in the file with its type, and the hub told of each write.
TEST_F(SettingsControllerTest, EverySettingIsWrittenUnderItsKeyWithItsType)
{
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    for (const QString& account : {QStringLiteral("default"), work.id}) {
        SCOPED_TRACE(account.toStdString());
        AccountStore::switchTo(account);
        SettingsController controller;
        controller.refreshState();
        QSignalSpy told(hub.get(), &AppServices::settingChanged);
        for (const SettingsController::Setting& setting : SettingsController::table()) {
            const QString key = QString::fromLatin1(setting.key);
            QVariant value;
            switch (setting.kind) {
            case SettingsController::Kind::text: value = QStringLiteral("v-") + key; break;
            case SettingsController::Kind::flag: value = !setting.fallback.toBool(); break;
            case SettingsController::Kind::integer: value = 7.0; break; // as a view hands it over
            }
            EXPECT_TRUE(controller.set(key, value)) << setting.key;
            EXPECT_EQ(controller.values()->value(key), SettingsController::storedValue(key)) << setting.key;
            EXPECT_EQ(SettingsController::storedValue(key).typeId(),
                      setting.kind == SettingsController::Kind::text     ? QMetaType::QString
                      : setting.kind == SettingsController::Kind::flag ? QMetaType::Bool
                                                                        : QMetaType::LongLong)
                << setting.key;
        }
        QSettings file(UserDefaults::standardFilePath(), QSettings::IniFormat);
        for (const SettingsController::Setting& setting : SettingsController::table()) {
            const QString key = QString::fromLatin1(setting.key);
            const QString raw = file.value(key).toString();
            switch (setting.kind) {
            case SettingsController::Kind::text: EXPECT_EQ(raw, QStringLiteral("v-") + key); break;
            case SettingsController::Kind::flag:
                EXPECT_EQ(raw, setting.fallback.toBool() ? QStringLiteral("false") : QStringLiteral("true")) << setting.key;
                break;
            case SettingsController::Kind::integer: EXPECT_EQ(raw, QStringLiteral("7")) << setting.key; break;
            }
            // Global keys are never scoped.
            EXPECT_FALSE(file.contains(QStringLiteral("acct.") + work.id + QLatin1Char('.') + key));
        }
        EXPECT_GE(told.count(), SettingsController::table().size());

        // The recipient is per account.
        controller.setEmailRecipient(QStringLiteral("boss@") + account);
        file.sync();
        const QString scoped = AccountDefaults::scopedKey(QStringLiteral("summaryEmailRecipient"), account);
        EXPECT_EQ(file.value(scoped).toString(), QStringLiteral("boss@") + account);
        EXPECT_EQ(scoped == QLatin1String("summaryEmailRecipient"), account == QLatin1String("default"));

        controller.setTranscriptionEngine(QStringLiteral("cloudDiarized"));
        file.sync();
        EXPECT_EQ(file.value(QStringLiteral("transcriptionEngine")).toString(), QStringLiteral("cloudDiarized"));
        controller.setTranscriptionEngine(QStringLiteral("something"));
        file.sync();
        EXPECT_EQ(file.value(QStringLiteral("transcriptionEngine")).toString(), QStringLiteral("localFree"));
    }
    // An unknown key is refused.
    SettingsController controller;
    EXPECT_FALSE(controller.set(QStringLiteral("notASetting"), 1));
}

TEST_F(SettingsControllerTest, DefaultsShowWhenNothingIsStored)
{
    SettingsController controller;
    EXPECT_EQ(controller.values()->value(QStringLiteral("ownerName")).toString(), QStringLiteral("Me"));
    EXPECT_EQ(controller.values()->value(QStringLiteral("autonomyLevel")).toLongLong(), 1);
    EXPECT_EQ(controller.values()->value(QStringLiteral("morningBriefEnabled")).toBool(), false);
    EXPECT_EQ(controller.values()->value(QStringLiteral("nightlyDigestHour")).toLongLong(), 21);
    EXPECT_EQ(controller.transcriptionEngine(), QStringLiteral("localFree"));
    EXPECT_TRUE(controller.floatingCompanion());
    // Nothing is written by opening the form.
    EXPECT_FALSE(QFile::exists(UserDefaults::standardFilePath())
                 && UserDefaults::standard().contains(QStringLiteral("ownerName")));
}

TEST_F(SettingsControllerTest, KeysAreSavedReadBackAndDeletedPerAccount)
{
    SettingsController controller;
    controller.setSavedDurationMs(50);
    const QByteArray canary = "sk-canary-4f1d9e0b7a";
    controller.setOpenAIKey(QString::fromLatin1(canary));
    controller.setAnthropicKey(QStringLiteral("sk-ant-one"));
    EXPECT_TRUE(saveKeys(controller));
    EXPECT_TRUE(controller.saved());
    EXPECT_TRUE(controller.keyError().isEmpty());
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default")), QString::fromLatin1(canary));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, QStringLiteral("default")), QStringLiteral("sk-ant-one"));
    EXPECT_TRUE(controller.hasStoredOpenAIKey());
    // "Saved ✓" goes after its time.
    EXPECT_TRUE(waitUntil([&] { return !controller.saved(); }, 10000));

    // A second account keeps its own keys; the form reads them after a switch.
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    accounts << work.id;
    controller.switchAccount(work.id);
    EXPECT_FALSE(controller.accountNotice().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
    EXPECT_TRUE(controller.openAIKey().isEmpty());
    controller.setOpenAIKey(QStringLiteral("sk-work"));
    EXPECT_TRUE(saveKeys(controller));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, work.id), QStringLiteral("sk-work"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default")), QString::fromLatin1(canary));

    // An emptied field deletes that key only.
    AccountStore::switchTo(QStringLiteral("default"));
    SettingsController again;
    again.refreshState();
    ASSERT_TRUE(waitUntil([&] { return again.keysLoaded(); }, 30000));
    EXPECT_EQ(again.openAIKey(), QString::fromLatin1(canary));
    again.setOpenAIKey(QString());
    EXPECT_TRUE(saveKeys(again));
    EXPECT_FALSE(KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default")).has_value());
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, QStringLiteral("default")), QStringLiteral("sk-ant-one"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, work.id), QStringLiteral("sk-work"));

    // The typed key is in no file of the home (settings, logs, traces).
    EXPECT_EQ(filesHolding(canary), QStringList());
}

// Each field saves on its own. What is not a key of the field's service
// (the other service's key, an invite code, a key broken by a blank) is
// stored in neither field, keeps its text and says what it is, while the
// other field's key is stored and said to be saved; blanks and line ends
// around a key are dropped. The passes are retried when anything was
// stored, and "Saved ✓" shows only when both fields were taken.
TEST_F(SettingsControllerTest, EachKeyFieldSavesOnItsOwnAndOnlyAKeyOfItsService)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    const QString account = QStringLiteral("default");
    const char invite[] = "jane@example.com.1766140000.abcdefghijklmnopqrstuvwxyz";
    struct Case {
        const char* openAI;
        const char* anthropic;
        // What the key ring holds afterwards (absent: no item).
        std::optional<QString> openAIKept;
        std::optional<QString> anthropicKept;
        const char* openAIRefusal;
        const char* anthropicRefusal;
    };
    const Case cases[] = {
        {"sk-ant-api03-new", "sk-ant-api03-new", QStringLiteral("sk-proj-old"), QStringLiteral("sk-ant-api03-new"),
         "That's an Anthropic key (sk-ant-…)", ""},
        {"sk-proj-new", "sk-proj-new", QStringLiteral("sk-proj-new"), QStringLiteral("sk-ant-old"), "",
         "That's an OpenAI key (sk-…)"},
        {"sk-ant-api03-new", "sk-proj-new", QStringLiteral("sk-proj-old"), QStringLiteral("sk-ant-old"),
         "That's an Anthropic key", "That's an OpenAI key"},
        {" sk-ant-api03-new\n", "", QStringLiteral("sk-proj-old"), std::nullopt, "That's an Anthropic key", ""},
        {invite, "\tsk-ant-api03-new ", QStringLiteral("sk-proj-old"), QStringLiteral("sk-ant-api03-new"),
         "That's an invite code, not a key", ""},
        {"sk-proj-new\n", invite, QStringLiteral("sk-proj-new"), QStringLiteral("sk-ant-old"), "",
         "That's an invite code, not a key"},
        {"sk-proj-ne w", "sk-ant-api03-new", QStringLiteral("sk-proj-old"), QStringLiteral("sk-ant-api03-new"),
         "This key has a blank or a line break inside it", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.openAI) + " / " + c.anthropic);
        KeychainStore::save(QStringLiteral("sk-proj-old"), ApiKeyKind::openAI, account);
        KeychainStore::save(QStringLiteral("sk-ant-old"), ApiKeyKind::anthropic, account);
        retries = 0;
        SettingsController controller;
        controller.setOpenAIKey(QString::fromUtf8(c.openAI));
        controller.setAnthropicKey(QString::fromUtf8(c.anthropic));
        const bool openAITaken = !*c.openAIRefusal;
        const bool anthropicTaken = !*c.anthropicRefusal;
        EXPECT_EQ(saveKeys(controller), openAITaken && anthropicTaken);
        // The line begins as given; none where none is given.
        const auto begins = [](const QString& line, const char* start) {
            return *start ? line.startsWith(QString::fromUtf8(start)) : line.isEmpty();
        };
        EXPECT_TRUE(begins(controller.openAIKeyRefusal(), c.openAIRefusal)) << controller.openAIKeyRefusal().toStdString();
        EXPECT_TRUE(begins(controller.anthropicKeyRefusal(), c.anthropicRefusal))
            << controller.anthropicKeyRefusal().toStdString();
        EXPECT_EQ(controller.openAIKeyRefused(), !openAITaken);
        EXPECT_EQ(controller.anthropicKeyRefused(), !anthropicTaken);
        // A field saved beside a refused one says so, and an emptied one
        // that its key was removed; the button does not.
        const bool openAIEmptied = QString::fromUtf8(c.openAI).trimmed().isEmpty();
        const bool anthropicEmptied = QString::fromUtf8(c.anthropic).trimmed().isEmpty();
        EXPECT_EQ(controller.openAIKeySaved(), openAITaken && !anthropicTaken && !openAIEmptied);
        EXPECT_EQ(controller.anthropicKeySaved(), anthropicTaken && !openAITaken && !anthropicEmptied);
        EXPECT_EQ(controller.openAIKeyRemoved(), openAITaken && !anthropicTaken && openAIEmptied);
        EXPECT_EQ(controller.anthropicKeyRemoved(), anthropicTaken && !openAITaken && anthropicEmptied);
        EXPECT_FALSE(controller.saved());
        EXPECT_TRUE(controller.keyError().isEmpty());
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), c.openAIKept);
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("anthropic"), account), c.anthropicKept);
        EXPECT_EQ(retries, openAITaken || anthropicTaken ? 1 : 0);
        // A refused field keeps its text; a taken one shows the key as kept.
        EXPECT_EQ(controller.openAIKey(),
                  openAITaken ? c.openAIKept.value_or(QString()) : QString::fromUtf8(c.openAI));
        // Editing a field takes its line away, not the other's.
        controller.setOpenAIKey(QStringLiteral("sk-proj-edited"));
        EXPECT_FALSE(controller.openAIKeyRefused());
        EXPECT_EQ(controller.anthropicKeyRefused(), !anthropicTaken);
        controller.setAnthropicKey(QStringLiteral("sk-ant-edited"));
        EXPECT_FALSE(controller.anthropicKeyRefused());
    }

    retries = 0;
    SettingsController controller;
    controller.setSavedDurationMs(50);
    controller.setOpenAIKey(QStringLiteral(" sk-proj-right\r\n"));
    controller.setAnthropicKey(QStringLiteral("sk-ant-api03-right"));
    EXPECT_TRUE(saveKeys(controller));
    EXPECT_TRUE(controller.saved());
    EXPECT_FALSE(controller.openAIKeyRefused());
    EXPECT_FALSE(controller.anthropicKeyRefused());
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), QStringLiteral("sk-proj-right"));
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("anthropic"), account), QStringLiteral("sk-ant-api03-right"));
    EXPECT_EQ(retries, 1);
    OvikLanguageResolver::resetForTesting();
}

// A kept key that is not its service's (left by an earlier version) shows
// its line under its field as soon as the keys are loaded: kept, not used.
TEST_F(SettingsControllerTest, AKeptKeyOfTheOtherServiceIsToldWhenTheFieldsLoad)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    KeychainStore::save(QStringLiteral("sk-ant-api03-left\n"), ApiKeyKind::openAI, QStringLiteral("default"));
    SettingsController controller;
    controller.refreshState();
    EXPECT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
    EXPECT_EQ(controller.openAIKey(), QStringLiteral("sk-ant-api03-left"));
    EXPECT_EQ(controller.openAIKeyRefusal(), QStringLiteral("The kept OpenAI key is an Anthropic key (sk-ant-…), so "
                                                            "it's kept but not used — a new key saved here replaces "
                                                            "it."))
        << controller.openAIKeyRefusal().toStdString();
    EXPECT_FALSE(controller.anthropicKeyRefused());
    OvikLanguageResolver::resetForTesting();
}

// A field emptied while ~/.ovik/voice-keys.json still holds its service's
// key: the key ring's item goes, and the sheet says that the file's key
// stays in use, naming only the services the file holds. Without the file,
// or for a field not emptied, there is no such line.
TEST_F(SettingsControllerTest, AnEmptiedFieldWhoseKeyTheKeyFileHoldsSaysThatKeyStaysInUse)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    const QString account = QStringLiteral("default");
    const struct {
        const char* file;  // nullptr: no key file
        const char* openAI;
        const char* anthropic;
        const char* line;
    } cases[] = {
        {R"({"openAI":"sk-proj-file"})", "", "sk-ant-api03-typed",
         "~/.ovik/voice-keys.json still holds the OpenAI key, so that key stays in use — take it out of that file too."},
        {R"({"openAI":"sk-proj-file","anthropic":"sk-ant-file"})", "", "",
         "~/.ovik/voice-keys.json still holds the OpenAI · Anthropic key, so that key stays in use — take it out of "
         "that file too."},
        {R"({"openAI":" ","anthropic":"sk-ant-file"})", "", "sk-ant-api03-typed", ""},
        // An entry the key rule refuses is never sent: nothing stays in use.
        {R"({"openAI":"ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78"})", "", "sk-ant-api03-typed", ""},
        {R"({"openAI":"ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78","anthropic":"sk-ant-file"})", "", "",
         "~/.ovik/voice-keys.json still holds the Anthropic key, so that key stays in use — take it out of that file "
         "too."},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        QFile::remove(home().home() + QStringLiteral("/.ovik/voice-keys.json"));
        if (c.file)
            home().writeFile(QStringLiteral(".ovik/voice-keys.json"), c.file);
        KeychainStore::save(QStringLiteral("sk-proj-old"), ApiKeyKind::openAI, account);
        KeychainStore::save(QStringLiteral("sk-ant-old"), ApiKeyKind::anthropic, account);
        SettingsController controller;
        controller.setOpenAIKey(QString::fromUtf8(c.openAI));
        controller.setAnthropicKey(QString::fromUtf8(c.anthropic));
        EXPECT_TRUE(saveKeys(controller));
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), std::nullopt);
        EXPECT_EQ(controller.keyFileKeeps().toStdString(), std::string(c.line));
    }
    OvikLanguageResolver::resetForTesting();
}

// A key field left by the keyboard (Tab, a click elsewhere, the sheet
// closing) without a press: a changed key of the field's service is kept,
// that field alone; a key the rule refuses is not kept, says why and holds
// the sheet; an emptied field removes nothing and says how to; an unchanged
// field does nothing.
TEST_F(SettingsControllerTest, AKeyFieldLeftWithoutAPressKeepsWhatWasTypedOrSaysWhy)
{
    const QString account = QStringLiteral("default");
    const struct {
        const char* name;
        const char* typed;
        // The key ring's OpenAI item afterwards.
        std::optional<QString> kept;
        bool refused;
        bool notRemoved;
        int retries;
    } cases[] = {
        {"a new key", " sk-proj-new\n", QStringLiteral("sk-proj-new"), false, false, 1},
        {"the other service's key", "sk-ant-api03-new", QStringLiteral("sk-proj-old"), true, false, 0},
        {"emptied", "", QStringLiteral("sk-proj-old"), false, true, 0},
        {"unchanged", "sk-proj-old", QStringLiteral("sk-proj-old"), false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeychainStore::save(QStringLiteral("sk-proj-old"), ApiKeyKind::openAI, account);
        KeychainStore::save(QStringLiteral("sk-ant-old"), ApiKeyKind::anthropic, account);
        retries = 0;
        SettingsController controller;
        controller.refreshState();
        ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
        controller.setOpenAIKey(QString::fromUtf8(c.typed));
        // The other field's edit waits for its own press or its own leaving.
        controller.setAnthropicKey(QStringLiteral("sk-ant-edited"));
        QSignalSpy done(&controller, &SettingsController::keysSaved);
        controller.leaveKeyField(QStringLiteral("openAI"));
        if (c.retries > 0)
            ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 30000));
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), c.kept);
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("anthropic"), account), QStringLiteral("sk-ant-old"));
        EXPECT_EQ(controller.openAIKeyRefused(), c.refused);
        EXPECT_EQ(controller.openAIKeySaved(), c.retries > 0);
        EXPECT_EQ(!controller.openAIKeyNotRemoved().isEmpty(), c.notRemoved);
        if (c.notRemoved)
            EXPECT_EQ(controller.openAIKeyNotRemoved(),
                      QStringLiteral("Not removed yet — press Return or \"Save keys\" to remove the kept OpenAI key."));
        EXPECT_EQ(retries, c.retries);
        controller.setAnthropicKey(QStringLiteral("sk-ant-old"));
        // Only refused text holds the sheet, once: the field says why, and
        // the next close goes, keeping nothing more.
        EXPECT_EQ(controller.holdsUnkeptKey(), c.refused);
        EXPECT_EQ(controller.keepTypedKeys(), c.refused ? QStringLiteral("openAIKeyField") : QString());
        EXPECT_TRUE(waitUntil([&] { return !controller.holdsUnkeptKey(); }, 5000));
        EXPECT_EQ(controller.keepTypedKeys(), QString());
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), c.kept);
        if (c.refused) {
            // Other refused text holds it once more; so does refused text
            // saved with Return, which says why while the sheet stays.
            controller.setOpenAIKey(QStringLiteral("ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78"));
            EXPECT_TRUE(controller.holdsUnkeptKey());
            EXPECT_EQ(controller.keepTypedKeys(), QStringLiteral("openAIKeyField"));
            EXPECT_TRUE(controller.openAIKeyRefused());
            EXPECT_TRUE(waitUntil([&] { return !controller.holdsUnkeptKey(); }, 5000));
            controller.setOpenAIKey(QStringLiteral("sk-ant-api03-typed-then-returned"));
            EXPECT_TRUE(controller.holdsUnkeptKey());
            QSignalSpy pressed(&controller, &SettingsController::keysSaved);
            controller.saveKeys();
            EXPECT_TRUE(controller.openAIKeyRefused());
            // The Anthropic key saved beside it is this case's own.
            ASSERT_TRUE(waitUntil([&] { return pressed.count() == 1; }, 30000));
            EXPECT_TRUE(waitUntil([&] { return !controller.holdsUnkeptKey(); }, 5000));
            EXPECT_EQ(controller.keepTypedKeys(), QString());
            EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), c.kept);
        }
    }
}

// Return in a key field saves that field alone: the Anthropic field
// emptied and left says its key is not removed yet, and a new OpenAI key
// saved with Return in its own field leaves the Anthropic key in the key
// ring and that line on screen; the OpenAI field says its key was saved,
// and nothing says a key was removed. Return in the emptied field itself
// removes its key, and its line says so.
TEST_F(SettingsControllerTest, ReturnInOneKeyFieldSavesThatFieldAlone)
{
    const QString account = QStringLiteral("default");
    KeychainStore::save(QStringLiteral("sk-proj-old"), ApiKeyKind::openAI, account);
    KeychainStore::save(QStringLiteral("sk-ant-old"), ApiKeyKind::anthropic, account);
    SettingsController controller;
    controller.refreshState();
    ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
    controller.setSavedDurationMs(60000);
    QSignalSpy labels(&controller, &SettingsController::savedChanged);

    controller.setAnthropicKey(QString());
    controller.leaveKeyField(QStringLiteral("anthropic"));
    EXPECT_EQ(controller.anthropicKeyNotRemoved(),
              QStringLiteral("Not removed yet — press Return or \"Save keys\" to remove the kept Anthropic key."));
    controller.setOpenAIKey(QStringLiteral("sk-proj-new"));
    QSignalSpy done(&controller, &SettingsController::keysSaved);
    controller.saveKeyField(QStringLiteral("openAI"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 30000));
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), QStringLiteral("sk-proj-new"));
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("anthropic"), account), QStringLiteral("sk-ant-old"))
        << "Return in the OpenAI field removed the Anthropic key";
    EXPECT_TRUE(controller.openAIKeySaved());
    EXPECT_FALSE(controller.saved()) << "the button spoke for a press of its own";
    EXPECT_FALSE(controller.anthropicKeyRemoved());
    EXPECT_FALSE(controller.anthropicKeyNotRemoved().isEmpty()) << "the emptied field's line went";
    EXPECT_EQ(controller.anthropicKey(), QString()) << "the emptied field was filled again";
    EXPECT_EQ(retries, 1);

    // Return in the emptied field: its own press removes its key.
    controller.saveKeyField(QStringLiteral("anthropic"));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 2; }, 30000));
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("anthropic"), account), std::nullopt);
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("openAI"), account), QStringLiteral("sk-proj-new"));
    EXPECT_TRUE(controller.anthropicKeyRemoved());
    EXPECT_TRUE(controller.openAIKeySaved()) << "the other field's line went";
    EXPECT_TRUE(controller.anthropicKeyNotRemoved().isEmpty());
    EXPECT_FALSE(controller.saved());
    EXPECT_EQ(labels.count(), 0);
    EXPECT_EQ(retries, 2);
}

// Return in a key field that still shows the kept key (the sheet opened
// at a refused key, a stray Return) stores nothing and sends the key
// nowhere again; once the field holds a new key, Return saves it.
TEST_F(SettingsControllerTest, ReturnInAnUnchangedKeyFieldSavesNothing)
{
    const QString account = QStringLiteral("default");
    KeychainStore::save(QStringLiteral("sk-ant-refused"), ApiKeyKind::anthropic, account);
    SettingsController controller;
    controller.refreshState();
    ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
    QSignalSpy done(&controller, &SettingsController::keysSaved);
    // Blanks around the kept key are no change either.
    for (const QString& text : {QStringLiteral("sk-ant-refused"), QStringLiteral(" sk-ant-refused ")}) {
        controller.setAnthropicKey(text);
        // A save under way tells its field at once.
        QSignalSpy started(&controller, &SettingsController::typedKeysChanged);
        for (int press = 0; press < 3; ++press)
            controller.saveKeyField(QStringLiteral("anthropic"));
        EXPECT_EQ(started.count(), 0) << "a Return in the field holding \"" << text.toStdString()
                                      << "\" started a save";
    }
    EXPECT_FALSE(controller.anthropicKeySaved());

    // The one press that saves: its own answer is the only one, and the
    // waiting passes run once.
    controller.setAnthropicKey(QStringLiteral("sk-ant-new"));
    controller.saveKeyField(QStringLiteral("anthropic"));
    ASSERT_TRUE(waitUntil([&] { return done.count() >= 1 && controller.anthropicKeySaved(); }, 30000));
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("anthropic"), account), QStringLiteral("sk-ant-new"));
    EXPECT_EQ(done.count(), 1) << "a Return in the unchanged field saved too";
    EXPECT_EQ(retries, 1) << "the unchanged key was sent again";
}

// Closing the sheet leaves both fields: the Anthropic key typed and never
// pressed is kept too.
TEST_F(SettingsControllerTest, ClosingTheSheetKeepsEveryKeyTyped)
{
    SettingsController controller;
    controller.refreshState();
    ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
    controller.setOpenAIKey(QStringLiteral("sk-proj-typed"));
    controller.setAnthropicKey(QStringLiteral("sk-ant-typed"));
    EXPECT_FALSE(controller.holdsUnkeptKey());
    EXPECT_EQ(controller.keepTypedKeys(), QString());
    ASSERT_TRUE(waitUntil([&] {
        return KeychainStore::readItem(QStringLiteral("openAI"), QStringLiteral("default")) == QStringLiteral("sk-proj-typed")
               && KeychainStore::readItem(QStringLiteral("anthropic"), QStringLiteral("default"))
                      == QStringLiteral("sk-ant-typed");
    }, 30000));
}

// What the transcription section says about the OpenAI key follows where the
// final pass reads it: after the field is emptied and saved while
// ~/.ovik/voice-keys.json still holds a key, the pass runs with the file's
// key, and the section says so instead of "no OpenAI key".
TEST_F(SettingsControllerTest, TheEngineSectionReadsTheKeyTheFinalPassUses)
{
    const struct {
        const char* file;  // nullptr: no key file
        bool inUse;
        bool fromFile;
        // The pass reads a key at all (one it then refuses to send counts).
        bool passReads;
    } cases[] = {
        {R"({"openAI":"sk-proj-file"})", true, true, true},
        {R"({"anthropic":"sk-ant-file"})", false, false, false},
        {nullptr, false, false, false},
        // A GitHub token as OpenAI's: no request carries it, so the section
        // says no key, not that the cloud engine bills the audio to it.
        {R"({"openAI":"ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78"})", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        QFile::remove(home().home() + QStringLiteral("/.ovik/voice-keys.json"));
        if (c.file)
            home().writeFile(QStringLiteral(".ovik/voice-keys.json"), c.file);
        KeychainStore::save(QStringLiteral("sk-proj-ring"), ApiKeyKind::openAI, QStringLiteral("default"));
        SettingsController controller;
        controller.refreshState();
        ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
        EXPECT_TRUE(controller.hasStoredOpenAIKey());
        EXPECT_FALSE(controller.openAIKeyFromFile());
        controller.setOpenAIKey(QString());
        EXPECT_TRUE(saveKeys(controller));
        EXPECT_EQ(FinalPassRunner::hasOpenAIKey(), c.passReads);
        EXPECT_EQ(controller.hasStoredOpenAIKey(), c.inUse);
        EXPECT_EQ(controller.openAIKeyFromFile(), c.fromFile);
    }
}

// A language pick changes the language only: the engine stays as the user
// left it, never written when it was not, for a language the device cannot
// transcribe too.
TEST_F(SettingsControllerTest, ALanguagePickLeavesTheEngineAsChosen)
{
    const std::optional<QString> engines[] = {std::nullopt, QStringLiteral("localFree"), QStringLiteral("cloudDiarized")};
    for (const std::optional<QString>& engine : engines) {
        for (const char* language : {"auto", "ko-KR", "en-US"}) {
            SCOPED_TRACE(engine.value_or(QStringLiteral("(none)")).toStdString() + " / " + language);
            UserDefaults defaults = UserDefaults::standard();
            defaults.remove(QStringLiteral("transcriptionEngine"));
            if (engine)
                defaults.setString(QStringLiteral("transcriptionEngine"), *engine);
            SettingsController controller;
            const QString shown = controller.transcriptionEngine();
            controller.setTranscriptionLanguage(QString::fromLatin1(language));
            EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("transcribeLocale")), QString::fromLatin1(language));
            EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("transcriptionEngine")), engine);
            EXPECT_EQ(controller.transcriptionEngine(), shown);
        }
    }
}

// A Composio key typed without a user id is not kept and holds the sheet
// until the user id is there. A kept key, whatever Composio makes of it,
// stays changeable and removable in its section: a new key saved with the
// user id field left empty keeps the kept user id; "Remove key" takes it out
// of the key ring, after which the section tells the key of
// ~/.ovik/connections.json, when that file holds one, as the one in use.
TEST_F(SettingsControllerTest, AKeptComposioKeyIsChangedAndRemovedInItsSection)
{
    FakeHttpServer composio;
    ASSERT_TRUE(composio.listen());
    composio.setFallback([](const HttpRequest&) { return HttpReply::json(R"({"items":[]})"); });
    UserDefaults::standard().setString(QString::fromLatin1(OvikCloud::composioHostKey), composio.baseUrl());
    const QString account = QStringLiteral("default");
    {
        // A first key waits for its user id: not kept, and the sheet held.
        SettingsController controller;
        controller.refreshState();
        ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
        EXPECT_FALSE(controller.composioKeyKept());
        controller.setComposioKey(QStringLiteral("ak_first_0"));
        controller.leaveKeyField(QStringLiteral("composio"));
        EXPECT_EQ(controller.composioError(), QStringLiteral("Not saved yet — the Composio user id is needed too."));
        EXPECT_EQ(controller.keepTypedKeys(), QStringLiteral("composioKeyField"));
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("composio"), account), std::nullopt);
        controller.setComposioUserId(QStringLiteral("first-user"));
        EXPECT_TRUE(controller.composioError().isEmpty());
        QSignalSpy saved(&controller, &SettingsController::composioSaved);
        EXPECT_EQ(controller.keepTypedKeys(), QString());
        ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }, 30000));
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("composio"), account), QStringLiteral("ak_first_0"));
    }
    KeychainStore::save(QStringLiteral("ak_revoked_1"), ApiKeyKind::composio, account);
    AccountDefaults::setString(QStringLiteral("kept-user"), QStringLiteral("composioUserId"));
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "connections file" : "no file");
        if (withFile)
            home().writeFile(QStringLiteral(".ovik/connections.json"),
                             R"({"userId":"file-user","composioApiKey":"ak_file_3"})");
        SettingsController controller;
        controller.refreshState();
        ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
        EXPECT_TRUE(controller.connectorsConfigured());
        EXPECT_TRUE(controller.composioKeyKept());
        EXPECT_EQ(controller.storedComposioUserId(), QStringLiteral("kept-user"));
        EXPECT_EQ(controller.composioKeptLine(),
                  QStringLiteral("A Composio key is kept — a new key saved here replaces it, and \"Remove key\" removes it."));

        controller.setComposioKey(QStringLiteral("ak_new_2"));
        ASSERT_TRUE(controller.canSaveComposio());
        QSignalSpy saved(&controller, &SettingsController::composioSaved);
        controller.saveComposio();
        ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }, 30000));
        EXPECT_TRUE(saved.first().first().toBool());
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("composio"), account), QStringLiteral("ak_new_2"));
        EXPECT_EQ(AccountDefaults::string(QStringLiteral("composioUserId")), QStringLiteral("kept-user"));

        QSignalSpy removed(&controller, &SettingsController::composioRemoved);
        controller.removeComposioKey();
        ASSERT_TRUE(waitUntil([&] { return removed.count() == 1; }, 30000));
        EXPECT_TRUE(removed.first().first().toBool());
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("composio"), account), std::nullopt);
        EXPECT_FALSE(controller.composioKeyKept());
        EXPECT_EQ(controller.composioKeptLine(),
                  withFile ? QStringLiteral("The Composio key in ~/.ovik/connections.json is in use — a key saved here "
                                            "is used in its place.")
                           : QString());
        KeychainStore::save(QStringLiteral("ak_revoked_1"), ApiKeyKind::composio, account);
    }
    EXPECT_GT(composio.requestCount(), 0);
    UserDefaults::standard().remove(QString::fromLatin1(OvikCloud::composioHostKey));
}

TEST_F(SettingsControllerTest, AFailedSaveShowsTheCaptionAndNeverSaved)
{
    installSecretBackend(std::make_shared<RefusingBackend>());
    SettingsController controller;
    const QByteArray canary = "sk-canary-failed-77";
    controller.setOpenAIKey(QString::fromLatin1(canary));
    EXPECT_FALSE(saveKeys(controller));
    EXPECT_FALSE(controller.saved());
    EXPECT_TRUE(controller.keyError().startsWith(QStringLiteral("Couldn't save the key: "))) << controller.keyError().toStdString();
    EXPECT_FALSE(controller.keyError().contains(QString::fromLatin1(canary)));
    // The pass retry still runs.
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(filesHolding(canary), QStringList());

    // The connector key stays typed, with the same caption.
    controller.setComposioKey(QStringLiteral("cmp-key"));
    controller.setComposioUserId(QStringLiteral("  me@example.com "));
    ASSERT_TRUE(controller.canSaveComposio());
    QSignalSpy done(&controller, &SettingsController::composioSaved);
    controller.saveComposio();
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 30000));
    EXPECT_FALSE(done.first().first().toBool());
    EXPECT_EQ(controller.composioKey(), QStringLiteral("cmp-key"));
    EXPECT_TRUE(controller.composioError().startsWith(QStringLiteral("Couldn't save the key: ")));
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("composioUserId")), QStringLiteral("me@example.com"));
}

TEST_F(SettingsControllerTest, ComposioButtonNeedsBothValuesWithoutBlanks)
{
    SettingsController controller;
    controller.setComposioKey(QStringLiteral("   "));
    controller.setComposioUserId(QStringLiteral("me"));
    EXPECT_FALSE(controller.canSaveComposio());
    controller.setComposioKey(QStringLiteral("k"));
    controller.setComposioUserId(QStringLiteral("\t"));
    EXPECT_FALSE(controller.canSaveComposio());
    controller.setComposioUserId(QStringLiteral("me "));
    EXPECT_TRUE(controller.canSaveComposio());
}

TEST_F(SettingsControllerTest, AddingAnAccountSwitchesAndReloadsItsFields)
{
    UserDefaults::standard().setString(QStringLiteral("summaryEmailRecipient"), QStringLiteral("first@x"));
    SettingsController controller;
    controller.refreshState();
    EXPECT_EQ(controller.emailRecipient(), QStringLiteral("first@x"));
    EXPECT_TRUE(controller.currentAccount().value(QStringLiteral("isDefault")).toBool());
    controller.addAccount(QStringLiteral(" Work "), QString());
    accounts << AccountStore::currentAccountId();
    EXPECT_EQ(controller.currentAccount().value(QStringLiteral("displayName")).toString(), QStringLiteral("Work"));
    EXPECT_FALSE(controller.currentAccount().value(QStringLiteral("isDefault")).toBool());
    EXPECT_TRUE(controller.emailRecipient().isEmpty());
    EXPECT_EQ(controller.accountNotice(), QStringLiteral("Switching accounts takes effect after you restart OVIK."));
    EXPECT_EQ(controller.accounts().size(), 2);
}

// In the program, which runs as the account it opened at start: an account
// added (and so chosen for the next start) leaves the form on the running
// account until the restart. It shows that account, its recipient and its
// keys, and what is typed is stored as that account's; the new account is
// the one marked for the next start.
TEST_F(SettingsControllerTest, AnAccountAddedBeforeTheRestartLeavesTheFormOnTheRunningAccount)
{
    AccountStore::fixRunningAccount();
    const std::shared_ptr<void> forget(nullptr, [](void*) { AccountStore::resetRunningAccountForTesting(); });
    UserDefaults::standard().setString(QStringLiteral("summaryEmailRecipient"), QStringLiteral("first@x"));
    KeychainStore::save(QStringLiteral("sk-proj-me"), ApiKeyKind::openAI, QStringLiteral("default"));
    SettingsController controller;
    controller.refreshState();
    ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));

    controller.addAccount(QStringLiteral("Work"), QString());
    const QString work = AccountStore::nextStartAccountId();
    ASSERT_NE(work, QStringLiteral("default"));
    accounts << work;
    EXPECT_EQ(controller.accountNotice(), QStringLiteral("Switching accounts takes effect after you restart OVIK."));
    EXPECT_TRUE(controller.restartNeeded());
    EXPECT_EQ(controller.currentAccount().value(QStringLiteral("id")).toString(), QStringLiteral("default"));
    EXPECT_EQ(controller.emailRecipient(), QStringLiteral("first@x"));
    ASSERT_TRUE(waitUntil([&] { return controller.keysLoaded(); }, 30000));
    EXPECT_EQ(controller.openAIKey(), QStringLiteral("sk-proj-me"));
    ASSERT_EQ(controller.accounts().size(), 2);
    for (const QVariant& entry : controller.accounts()) {
        const QVariantMap account = entry.toMap();
        EXPECT_EQ(account.value(QStringLiteral("startsNext")).toBool(), account.value(QStringLiteral("id")) == work)
            << account.value(QStringLiteral("id")).toString().toStdString();
    }

    controller.setOpenAIKey(QStringLiteral("sk-proj-typed"));
    EXPECT_TRUE(saveKeys(controller));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default")), QStringLiteral("sk-proj-typed"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, work), std::nullopt);
    controller.setEmailRecipient(QStringLiteral("second@x"));
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("summaryEmailRecipient")), QStringLiteral("second@x"));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("acct.") + work + QStringLiteral(".summaryEmailRecipient")));
}

// A name of nothing but white space adds no account (the store would call
// it "Me", beside the first one) and switches nowhere; the section says so
// in the language in use, and the next add with a name clears the text.
TEST_F(SettingsControllerTest, ANamelessAccountIsNotAdded)
{
    SettingsController controller;
    controller.refreshState();
    const struct {
        QString name;
        OvikLanguageChoice language;
        QString start;
    } cases[] = {
        {QString(), OvikLanguageChoice::english, QStringLiteral("The new account had no name")},
        {QStringLiteral("   "), OvikLanguageChoice::english, QStringLiteral("The new account had no name")},
        {QStringLiteral("\t\n "), OvikLanguageChoice::korean, QStringLiteral("새 계정에 이름이 없어")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        OvikLanguageResolver::setChoice(c.language);
        controller.addAccount(c.name, QStringLiteral("me@example.com"));
        EXPECT_TRUE(controller.accountError().startsWith(c.start)) << controller.accountError().toStdString();
        EXPECT_EQ(AccountStore::allAccounts().size(), 1);
        EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
        EXPECT_TRUE(controller.accountNotice().isEmpty());
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    controller.addAccount(QStringLiteral("Studio"), QString());
    accounts << AccountStore::currentAccountId();
    EXPECT_TRUE(controller.accountError().isEmpty());
    EXPECT_EQ(controller.accounts().size(), 2);
}

// Choosing the account this launch runs with needs no restart: the section
// says it is the account in use and offers no "Restart now", also after a
// switch to another account was chosen first; any other account asks for
// the restart.
TEST_F(SettingsControllerTest, ChoosingTheAccountInUseAsksForNoRestart)
{
    SettingsController::setRunningAccountIdForTesting(QStringLiteral("default"));
    const std::shared_ptr<void> restore(nullptr, [](void*) { SettingsController::setRunningAccountIdForTesting(std::nullopt); });
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    accounts << work.id;
    AccountStore::switchTo(QStringLiteral("default"));
    SettingsController controller;
    controller.refreshState();

    controller.switchAccount(QStringLiteral("default"));
    EXPECT_FALSE(controller.restartNeeded());
    EXPECT_EQ(controller.accountNotice(), QStringLiteral("This is the account in use."));

    controller.switchAccount(work.id);
    EXPECT_TRUE(controller.restartNeeded());
    EXPECT_EQ(controller.accountNotice(), QStringLiteral("Switching accounts takes effect after you restart OVIK."));
    EXPECT_EQ(AccountStore::currentAccountId(), work.id);

    controller.switchAccount(QStringLiteral("default"));
    EXPECT_FALSE(controller.restartNeeded());
    EXPECT_EQ(controller.accountNotice(), QStringLiteral("This is the account in use."));
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
}

// The account registry cannot be written (a plain file where ~/.ovik should
// be): adding an account or starting as a new user changes nothing and the
// account section says why; a later add that works clears the text.
TEST_F(SettingsControllerTest, AnAccountRegistryThatCannotBeWrittenIsReportedAndNothingChanges)
{
    home().writeFile(QStringLiteral(".ovik"), "not a folder");
    SettingsController controller;
    controller.refreshState();
    QSignalSpy errors(&controller, &SettingsController::accountErrorChanged);
    controller.addAccount(QStringLiteral("Work"), QString());
    EXPECT_TRUE(controller.accountError().startsWith(QStringLiteral("OVIK could not save the account list")))
        << controller.accountError().toStdString();
    EXPECT_TRUE(controller.accountError().contains(QStringLiteral("/.ovik/accounts.json")));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
    EXPECT_TRUE(controller.accountNotice().isEmpty());
    EXPECT_EQ(controller.accounts().size(), 1);

    controller.startAsNewUser();
    EXPECT_FALSE(controller.accountError().isEmpty());
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    controller.addAccount(QStringLiteral("Work"), QString());
    EXPECT_TRUE(controller.accountError().startsWith(QStringLiteral("계정 목록을 저장할 수 없어"))) << controller.accountError().toStdString();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

    ASSERT_TRUE(QFile::remove(home().home() + QStringLiteral("/.ovik")));
    controller.addAccount(QStringLiteral("Work"), QString());
    accounts << AccountStore::currentAccountId();
    EXPECT_TRUE(controller.accountError().isEmpty());
    EXPECT_EQ(controller.accounts().size(), 2);
}

TEST_F(SettingsControllerTest, SummaryFooterNamesTheVaultOrAsksForOne)
{
    UserDefaults::standard().setString(QStringLiteral("obsidianVaultPath"), QStringLiteral("   "));
    SettingsController controller;
    controller.refreshState();
    EXPECT_TRUE(controller.summaryEmailFooter().endsWith(QStringLiteral("\nObsidian: Connect a vault in Connectors")));
    UserDefaults::standard().setString(QStringLiteral("obsidianVaultPath"), QStringLiteral(" /v/notes\n"));
    controller.refreshState();
    EXPECT_TRUE(controller.summaryEmailFooter().endsWith(QStringLiteral("\nObsidian: /v/notes")));
}

// The permissions section binds each of these fields of every row, from the
// moment the form shows: rows made before the machine has answered carry
// them too, and the user's yes to screen pictures shows at once.
TEST_F(SettingsControllerTest, PermissionRowsCarryEveryFieldBeforeAndAfterTheCheck)
{
    const QStringList ids{QStringLiteral("screenRecording"), QStringLiteral("accessibility"),
                          QStringLiteral("microphone")};
    const auto expectWhole = [&](const QVariantList& rows, const char* when) {
        ASSERT_EQ(rows.size(), ids.size()) << when;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QVariantMap row = rows[i].toMap();
            EXPECT_EQ(row.value(QStringLiteral("id")).toString(), ids[i]) << when;
            for (const char* flag : {"granted", "allowedByUser", "canOpenSettings"})
                EXPECT_EQ(row.value(QLatin1String(flag)).typeId(), QMetaType::Bool)
                    << when << ": " << ids[i].toStdString() << " lacks " << flag;
            EXPECT_FALSE(row.value(QStringLiteral("instruction")).toString().isEmpty())
                << when << ": " << ids[i].toStdString() << " lacks its instruction";
        }
        EXPECT_TRUE(rows[0].toMap().value(QStringLiteral("allowedByUser")).toBool()) << when;
    };
    ScreenCaptureConsent::setUserAllows(true);
    SettingsController controller;
    expectWhole(controller.permissions(), "before the check");
    QSignalSpy checked(&controller, &SettingsController::permissionsChanged);
    controller.refreshPermissions();
    ASSERT_TRUE(waitUntil([&] { return !checked.isEmpty(); }, 30000));
    expectWhole(controller.permissions(), "after the check");
}

} // namespace
} // namespace ovik::test
