// The start-up sequence: the store of the current account with its fallback,
// and the hub's switches.
#include "App/AppServices.h"
#include "App/Shared/OvikLanguage.h"
#include "App/Life/OvikVoiceApp.h"

#include "Capture/CaptureTrace.h"
#include "Core/AccountStore.h"
#include "Core/NetworkSession.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"
#include "Intelligence/Generators.h"
#include "Store/ModelContainer.h"

#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::waitUntil;

namespace {

// A Qt message handler is a plain function pointer and cannot capture the fixture, so what it
// collects lives in these globals. They survive from test to test and are emptied in SetUp.
QStringList g_warnings;
QStringList g_log;

// Replaces Qt's handler while a test runs and does not call the previous one, so messages are
// collected here instead of printed.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
    // Outside the condition on purpose: a warning lands in both lists, so tests can search g_log
    // whatever the level of a message.
    g_log.append(message);
}

// Gives each test its own temporary home, hub and language object, and makes the latter two the
// shared instances. A test then builds an OvikVoiceApp and inspects the hub, which stays alive
// after the app is gone.
class StartupTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The base goes first so that the trace log, the language and the hub are set up with the
        // temporary home in place; TearDown calls the base last.
        TempHomeTest::SetUp();
        TraceLog::resetForTesting();
        OvikLanguageResolver::resetForTesting();
        language = std::make_unique<OvikLanguage>(nullptr);
        hub = std::make_unique<AppServices>(nullptr);
        // The hub sees only the map of this fixture, looked up at the time of the call, so a test
        // may fill it after SetUp. A missing name gives nullopt, which differs from a present but
        // empty value.
        hub->setEnvironmentReader([this](const char* name) -> std::optional<QByteArray> {
            if (environment.contains(name))
                return environment.value(name);
            return std::nullopt;
        });
        // With the key reported as present, no missing-key notice gets in the way; tests that need
        // that notice use a hub of their own.
        hub->setSummarizerKeyCheck([] { return true; });
        // The shared instances are set from raw pointers while the fixture keeps ownership, so
        // TearDown must clear them before the members are destroyed.
        OvikLanguage::setSharedForTesting(language.get());
        AppServices::setSharedForTesting(hub.get());
        // Emptied after the hub and the language are made, so a test counts only what is logged
        // from its own body on.
        g_warnings.clear();
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override
    {
        // Restored before the rest is taken apart, so messages of the teardown are no longer
        // collected.
        qInstallMessageHandler(m_previousHandler);
        installSecretBackend(nullptr);
        // Starting the application sets this static hook, so without the reset it would carry over
        // into the next test.
        ClaudeVisionPlanner::debugLog = nullptr;
        AppServices::setSharedForTesting(nullptr);
        OvikLanguage::setSharedForTesting(nullptr);
        TraceLog::resetForTesting();
        TempHomeTest::TearDown();
    }

    QString data() { return home().dataHome(); }
    // Drops the first word of each line, up to and including the first space, so tests compare the
    // text alone. A line without a space stays whole, since indexOf gives -1 and the cut then
    // starts at 0. A log that cannot be opened gives an empty list.
    QStringList traceLines() const
    {
        QFile file(TraceLog::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
        return lines;
    }

    // The installer the application is given: the memory key store, or none.
    OvikVoiceApp::KeyStoreInstaller memoryKeyStore()
    {
        // The returned string is the verdict: empty means a key store is in place, anything else
        // is the reason why there is none.
        return [this] {
            installSecretBackend(keyStore);
            return QString();
        };
    }
    // Static, so it can be passed as a plain function where an installer is expected. Its text
    // must come back word for word at the end of the start-up warning.
    static QString noKeyStore() { return QStringLiteral("The name org.freedesktop.secrets was not provided"); }

    QHash<QByteArray, QByteArray> environment;
    // Shared between the fixture and the installed backend, so a test can look at the items and
    // the read count while the application uses the same store.
    std::shared_ptr<ovik::test::MemorySecretBackend> keyStore = std::make_shared<ovik::test::MemorySecretBackend>();
    std::unique_ptr<OvikLanguage> language;
    std::unique_ptr<AppServices> hub;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

TEST_F(StartupTest, DefaultAccountOpensItsFileUnderOvikVoiceBeta)
{
    OvikVoiceApp app({}, memoryKeyStore());
    ASSERT_TRUE(app.container());
    EXPECT_FALSE(app.container()->isInMemory());
    // Both sides go through QFileInfo, so the comparison is between absolute paths and not between
    // two spellings.
    EXPECT_EQ(QFileInfo(app.container()->filePath()).absoluteFilePath(),
              QFileInfo(data() + "/OvikVoiceBeta/ovik-beta.store").absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(data() + "/OvikVoiceBeta/ovik-beta.store"));
    EXPECT_EQ(hub->container(), app.container());
    EXPECT_FALSE(hub->startupNotice());
    EXPECT_FALSE(hub->containerIsTemporary());
    // Compares addresses: the application must use the language object installed in SetUp, not one
    // of its own.
    EXPECT_EQ(&app.language(), language.get());
}

TEST_F(StartupTest, CaptureDiagnosticsGoToTheTraceLog)
{
    OvikVoiceApp app({}, memoryKeyStore());
    CaptureTrace::log(QStringLiteral("mic started 48000 Hz"));
    EXPECT_TRUE(traceLines().contains("capture: mic started 48000 Hz")) << traceLines().join('\n').toStdString();
    // The sink is static and TearDown does not reset it, so this test clears it itself.
    CaptureTrace::sink = nullptr;
}

// One HTTP session for the whole application: the hub's, installed for every
// client at start, and gone before the application object is.
TEST_F(StartupTest, TheHubsSessionServesEveryClientAndEndsBeforeTheApplication)
{
    // A QPointer turns null when its object is destroyed, which lets the test see the end of the
    // session without owning it.
    QPointer<QNetworkAccessManager> session;
    {
        OvikVoiceApp app({}, memoryKeyStore());
        session = hub->network();
        ASSERT_TRUE(session);
        EXPECT_EQ(&NetworkSession::shared(), session.data());
        EXPECT_EQ(&NetworkSession::orShared(nullptr), session.data());
    }
    // The hub belongs to the fixture and is still alive here, so the session must have ended with
    // the application and not with the hub.
    EXPECT_TRUE(session.isNull()) << "the session outlived the application";
    EXPECT_NE(&NetworkSession::shared(), session.data());
}

// Request bodies that a killed run left in the temporary folder (they hold
// transcripts) are removed at the next start; other files stay.
TEST_F(StartupTest, StartRemovesTheBodyFilesAKilledRunLeftBehind)
{
    // Both files have the same folder, extension and content, so only the name can decide which
    // one goes.
    const QString stale = QDir(QDir::tempPath()).filePath(QStringLiteral("ovik-curl-Zq81Xa.bin"));
    const QString other = QDir(QDir::tempPath()).filePath(QStringLiteral("notes.bin"));
    for (const QString& path : {stale, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("meeting transcript");
    }
    OvikVoiceApp app({}, memoryKeyStore());
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(StartupTest, VisionPlannerDiagnosticsGoToTheTraceLog)
{
    OvikVoiceApp app({}, memoryKeyStore());
    // Building the application must have set the hook. It is called directly below, so no planner
    // and no request are needed.
    ASSERT_TRUE(ClaudeVisionPlanner::debugLog);
    ClaudeVisionPlanner::debugLog(QStringLiteral("plan() entered, image=12 bytes"));
    EXPECT_TRUE(traceLines().contains("vision: plan() entered, image=12 bytes")) << traceLines().join('\n').toStdString();
}

// The key store is in place before the import and before anything reads a
// key: the keys of the file land in it under the current account.
TEST_F(StartupTest, KeyStoreIsInstalledBeforeAnyKeyIsRead)
{
    home().writeFile(".ovik/voice-keys.json", R"({"openAI":"sk-file-openai"})");
    // Starts at -1 so that an installer that never ran is not mistaken for one that ran before any
    // read.
    int readsWhenInstalled = -1;
    OvikVoiceApp app({}, [&] {
        readsWhenInstalled = keyStore->reads;
        installSecretBackend(keyStore);
        return QString();
    });
    EXPECT_EQ(readsWhenInstalled, 0);
    // The service name is part of the item's key, which ties the stored value to the current
    // account.
    EXPECT_EQ(keyStore->items.value(KeychainStore::service() + "/openAI"), "sk-file-openai");
    EXPECT_TRUE(g_log.contains("[OvikVoice] key import: openAI stored")) << g_log.join('|').toStdString();
    EXPECT_TRUE(hub->keysKept());
    EXPECT_EQ(hub->keyStoreNotice(), "");
}

// Without a key store: one line, the notice, no import and no failure line
// for each key; the key file still works for the default account.
TEST_F(StartupTest, WithoutAKeyStoreNoKeysAreKeptAndItIsSaidOnce)
{
    home().writeFile(".ovik/voice-keys.json", R"({"openAI":"sk-file-openai","anthropic":"sk-file-ant"})");
    // Set before the start because the notice is compared with its English words further down.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    OvikVoiceApp app({}, &StartupTest::noKeyStore);
    // The whole list is compared, so a second warning of any kind fails the test, even though the
    // file holds two keys.
    EXPECT_EQ(g_warnings, QStringList{"[OvikVoice] no Secret Service on the session bus, so no API keys are kept "
                                      "in this launch: " + noKeyStore()});
    EXPECT_TRUE(g_log.filter("key import").isEmpty()) << g_log.join('|').toStdString();
    // No hash is stored, so the launch leaves no mark of an import that did not happen.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("importedVoiceKeysHash")));
    EXPECT_FALSE(hub->keysKept());
    EXPECT_EQ(hub->keyStoreNotice(), AppServices::keyStoreMissingNotice());
    EXPECT_TRUE(hub->keyStoreNotice().startsWith("No Secret Service")) << hub->keyStoreNotice().toStdString();
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI), "sk-file-openai");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The same hub answers in Korean without a new start, so the notice is put into words when it
    // is asked for and not kept as text.
    EXPECT_TRUE(hub->keyStoreNotice().startsWith(QStringLiteral("이 데스크톱에서"))) << hub->keyStoreNotice().toStdString();
}

TEST_F(StartupTest, AnotherAccountOpensItsFileUnderOvikVoiceAccounts)
{
    // The account is added and made current before the application is built, because the
    // constructor opens the store of the account that is current then.
    const OvikAccount account = AccountStore::addAccount(QStringLiteral("Mina"), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(account.id));
    OvikVoiceApp app({}, memoryKeyStore());
    const QString expected = data() + "/OvikVoice/accounts/" + account.id + "/ovik.store";
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(QFileInfo(app.container()->filePath()).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    // The default account's file must not appear as a side effect of opening another one.
    EXPECT_FALSE(QFileInfo::exists(data() + "/OvikVoiceBeta/ovik-beta.store"));
    EXPECT_FALSE(hub->startupNotice());
}

TEST_F(StartupTest, AStoreThatCannotBeOpenedFallsBackToATemporaryOneWithANotice)
{
    // One way to make the store unusable: what labels the failures, spoil prepares a fresh home
    // before the launch.
    struct Row {
        const char* what;
        std::function<void(ovik::test::TempHome&)> spoil;
    };
    const QList<Row> rows = {
        {"a file that is not a database",
         [](ovik::test::TempHome& h) {
             QDir().mkpath(h.dataHome() + "/OvikVoiceBeta");
             QFile f(h.dataHome() + "/OvikVoiceBeta/ovik-beta.store");
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, 'x'));
         }},
        {"a folder that cannot be created",
         [](ovik::test::TempHome& h) {
             QDir().mkpath(h.dataHome());
             // An ordinary file takes the name of the folder, so the folder cannot be made and the
             // store has no place to go.
             QFile f(h.dataHome() + "/OvikVoiceBeta");
             f.open(QIODevice::WriteOnly);
             f.write("in the way");
         }},
    };
    for (const Row& row : rows) {
        // Each row gets its own home and hub, so damage or a notice from one row cannot pass for
        // the result of the next.
        ovik::test::TempHome fresh;
        TraceLog::resetForTesting();
        AppServices localHub(nullptr);
        // The key is reported as missing here, so two notices compete and the order between them
        // can be checked.
        localHub.setSummarizerKeyCheck([] { return false; });
        localHub.setEnvironmentReader([](const char*) { return std::nullopt; });
        AppServices::setSharedForTesting(&localHub);
        row.spoil(fresh);
        g_warnings.clear();

        OvikVoiceApp app({}, memoryKeyStore());
        ASSERT_TRUE(app.container()) << row.what;
        EXPECT_TRUE(app.container()->isInMemory()) << row.what;
        EXPECT_TRUE(localHub.containerIsTemporary()) << row.what;
        EXPECT_EQ(localHub.startupNotice(), AppServices::storeFailureNotice()) << row.what;
        // Stops the test before first() is called on an empty list.
        ASSERT_FALSE(g_warnings.isEmpty()) << row.what;
        EXPECT_TRUE(g_warnings.first().startsWith(
            "[OvikVoice] persistent store failed, falling back to in-memory store: "))
            << g_warnings.first().toStdString();

        // The store notice wins over the missing-key notice.
        ASSERT_TRUE(waitUntil([&] { return !localHub.bootNotice().isEmpty(); })) << row.what;
        // The boot notice arrives some time after the constructor returns, hence the wait before
        // this check.
        EXPECT_EQ(localHub.bootNotice(), AppServices::storeFailureNotice()) << row.what;
        // Puts the fixture's hub back so that the shared pointer does not outlive localHub, which
        // ends with this pass of the loop.
        AppServices::setSharedForTesting(hub.get());
    }
}

// A log beside the store that the store did not write is moved aside, not
// replayed; the launch opens the library as it was saved and says where the
// log went, in the interface language.
TEST_F(StartupTest, ALogThatIsNotTheStoresIsSetAsideAndTheLaunchSaysSo)
{
    const QString path = ModelContainer::storeFilePath(QStringLiteral("default"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Opened and dropped at once, which leaves a real library on disk that nobody holds open while
    // the foreign log is laid beside it.
    ModelContainer::open(path).reset();
    QFile log(path + "-wal");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    QByteArray header(32, '\0');  // a valid-looking header of a log that is not this store's
    header[0] = char(0x37), header[1] = char(0x7f), header[2] = char(0x06), header[3] = char(0x82);
    // The page size is a four-byte number with the highest byte first, starting at index 8. Index
    // 10 is worth 256, so 0x10 there gives 16 * 256 = 4096.
    header[10] = char(0x10);  // page size 4096
    header[16] = char(0x5a), header[20] = char(0xa5);
    log.write(header + QByteArray(4096 + 24, 'x'));
    // Closed here so that all bytes are in the file before the application looks at it.
    log.close();

    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    OvikVoiceApp app({}, memoryKeyStore());
    EXPECT_FALSE(app.container()->isInMemory());
    const QString aside = app.container()->setAsideLog();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(aside));
    // Stops the test if there is no notice, since the lines below dereference the optional.
    ASSERT_TRUE(hub->startupNotice());
    EXPECT_EQ(*hub->startupNotice(), AppServices::setAsideLogNotice(aside));
    EXPECT_TRUE(hub->startupNotice()->startsWith("A log file beside OVIK's library")) << hub->startupNotice()->toStdString();
    EXPECT_TRUE(hub->startupNotice()->contains(aside));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_TRUE(AppServices::setAsideLogNotice(aside).startsWith(QStringLiteral("OVIK 라이브러리 옆에")));
    EXPECT_TRUE(g_warnings.filter("set aside").size() == 1) << g_warnings.join('|').toStdString();
}

// A store file the program may not write is said at start, naming the file,
// in the user's language, instead of failing at the first save.
TEST_F(StartupTest, AReadOnlyStoreIsSaidAtStartInTheUsersLanguage)
{
    // Root writes through permission bits, so the store lives where another
    // uid can reach it, and that uid opens it.
    QTemporaryDir shared(QStringLiteral("/tmp/ovik-startup-readonly-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    // QTemporaryDir makes a folder only its owner can enter, so it is opened up for the other uid.
    ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(shared.path()));
    const QString path = ModelContainer::storeFilePath(QStringLiteral("default"));
    ASSERT_TRUE(path.startsWith(shared.path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ModelContainer::open(path).reset();
    // The folder stays writable for everyone while the files in it do not, so the refusal comes
    // from the files' own modes.
    ASSERT_EQ(chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path + "-walmark").constData(), 0444), 0);
    QFile store(path);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray before = store.readAll();
    store.close();

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    const uid_t uid = geteuid();
    // Without root the mode 0444 already stops the current user, so only root has to change its
    // effective uid.
    if (uid == 0) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    // Held by pointer so that the application is built under the other uid but lives on until it
    // is ended by hand, before the file is read again.
    std::unique_ptr<OvikVoiceApp> app = std::make_unique<OvikVoiceApp>(OvikVoiceApp::FeatureInstaller{}, memoryKeyStore());
    if (uid == 0) {
        // The uid goes back before the checks and the clean-up, which need the rights the test
        // started with.
        ASSERT_EQ(seteuid(0), 0);
    }
    qputenv("XDG_DATA_HOME", previousData);

    EXPECT_TRUE(app->container()->isInMemory());
    ASSERT_TRUE(hub->startupNotice());
    EXPECT_EQ(*hub->startupNotice(), AppServices::readOnlyStoreNotice(path));
    EXPECT_TRUE(hub->startupNotice()->startsWith(QStringLiteral("OVIK의 라이브러리 파일이 읽기 전용"))) << hub->startupNotice()->toStdString();
    EXPECT_TRUE(hub->startupNotice()->contains(path));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_TRUE(AppServices::readOnlyStoreNotice(path).startsWith("OVIK's library file is read-only"));
    app.reset();
    // Read only after the application is gone, so a write made while closing would show as well.
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_TRUE(store.readAll() == before) << "the read-only store was written to";
}

TEST_F(StartupTest, NetworkSelfTestRunsOnlyWithItsSwitch)
{
    ovik::test::FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setFallback([](const auto&) { return ovik::test::HttpReply::json("{}"); });
    UserDefaults defaults = UserDefaults::standard();
    // The addresses point at the local server, so a self-test that ran without its switch would
    // show up in the request count.
    defaults.setString(QStringLiteral("netTestPageURL"), server.baseUrl() + "/");
    defaults.setString(QStringLiteral("netTestEchoURL"), server.baseUrl());
    defaults.setString(QString::fromLatin1(OvikCloud::anthropicHostKey), server.baseUrl());

    hub->start(nullptr);
    ASSERT_TRUE(waitUntil([&] { return hub->bootNotice().isEmpty(); }));
    // Meant to time out: it gives a stray self-test 200 ms to show itself before the count is
    // checked.
    waitUntil([] { return false; }, 200);
    for (const QString& line : traceLines())
        EXPECT_FALSE(line.startsWith("nettest ")) << line.toStdString();
    EXPECT_EQ(server.requestCount(), 0);

    AppServices second(nullptr);
    second.setSummarizerKeyCheck([] { return true; });
    second.setEnvironmentReader([](const char* name) -> std::optional<QByteArray> {
        if (QByteArray(name) == "OVIK_NETTEST")
            return QByteArray();  // present, even empty
        return std::nullopt;
    });
    second.start(nullptr);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 4; }, 10000));
    const QRegularExpression nettest("^nettest ");
    ASSERT_TRUE(waitUntil([&] { return traceLines().filter(nettest).size() >= 9; }));
    const QStringList lines = traceLines().filter(nettest);
    // The wait above accepts nine or more lines; this check then fails on a tenth.
    ASSERT_EQ(lines.size(), 9);
    // The two bytes are the "{}" that the server's fallback sends for every request.
    EXPECT_EQ(lines.last(), "nettest POST-small-anthropic: OK 200, 2 bytes");
    EXPECT_EQ(server.lastRequest().path, "/v1/messages");
}
