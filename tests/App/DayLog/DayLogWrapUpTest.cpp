// The day's wrap-up on a real store file, a temporary vault and a fake
// Anthropic service.
#include "App/DayLog/DayLogEngine.h"

#include "App/Companion/CompanionProgress.h"
#include "Core/PromptData.h"
#include "Core/AccountDefaults.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/TraceLog.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"
#include "Store/TaskTypes.h"
#include "Store/TodoTask.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

const QTimeZone kSeoul("Asia/Seoul");

QDateTime seoul(int d, int h, int mi = 0)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, mi), kSeoul);
}

QByteArray digestReply(const QString& suffix)
{
    const QJsonObject input{{"titleSuffix", suffix},
                            {"summaryMarkdown", "Built the release."},
                            {"unfinished", QJsonArray{"Review notes"}},
                            {"progress", QJsonArray{"Shipped"}}};
    const QJsonObject reply{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", "t"}, {"input", input}}}},
                            {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

void execOnFile(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class DayLogWrapUpTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_zone = std::make_unique<ScopedEnvironment>("TZ", "Asia/Seoul");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        installSecretBackend(std::make_shared<MemorySecretBackend>());
        CompanionProgress::setSharedForTesting(&progress);
        storePath = home().root() + "/store.sqlite";
        container = ModelContainer::open(storePath);
        ASSERT_TRUE(container);
        engine.setDefaults(UserDefaults::standard());
        engine.setCalendar(kSeoul);
        DayLogEngine::Sources sources;
        sources.now = [this] { return clock; };
        sources.idleSeconds = [] { return 1.0; };
        sources.frontmost = [] { return std::nullopt; };
        engine.setSources(sources);
        ASSERT_TRUE(anthropic.listen());
        UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl());
    }
    void TearDown() override
    {
        CompanionProgress::setSharedForTesting(nullptr);
        container.reset();
        installSecretBackend(nullptr);
        m_zone.reset();
        TempHomeTest::TearDown();
    }
    ModelContext& context() { return *container->mainContext(); }
    RecordingSession* generate() { return awaitTask(engine.generateDigest(context())); }
    QList<RecordingSession*> wrapUps()
    {
        QList<RecordingSession*> list;
        for (RecordingSession* s : context().fetch(FetchDescriptor<RecordingSession>()))
            if (s->source() == SessionSource::dayLog)
                list << s;
        return list;
    }
    void withKey() { KeychainStore::save(QStringLiteral("sk-ant-day"), ApiKeyKind::anthropic); }

    QDateTime clock = seoul(10, 21, 30);
    CompanionProgress progress{nullptr};
    QString storePath;
    std::unique_ptr<ModelContainer> container;
    DayLogEngine engine{nullptr};
    FakeHttpServer anthropic;

private:
    std::unique_ptr<ScopedEnvironment> m_zone;
};

TEST_F(DayLogWrapUpTest, TheRequestCarriesTheDayAndTenOfItsSnapshots)
{
    withKey();
    // Today's timeline, a meeting of today and one of yesterday, a wrap-up,
    // and to-dos.
    const QString timeline = QDir(engine.dayFolderFor(clock)).filePath("timeline.jsonl");
    DayLogEngine::appendTimelineEntry({seoul(10, 9), "firefox", "Firefox"}, timeline);
    DayLogEngine::appendTimelineEntry({seoul(10, 9, 20), "gimp", "GIMP"}, timeline);
    DayLogEngine::appendTimelineEntry({seoul(10, 9, 30), "firefox", "Firefox"}, timeline);
    const auto meeting = [&](const char* title, const QDateTime& at, SessionSource source) {
        auto* s = new RecordingSession(title, source, QUuid::createUuid().toString(QUuid::WithoutBraces), at);
        s->setState(SessionState::ready);
        context().insert(s);
    };
    meeting("Standup", seoul(10, 10), SessionSource::macMeeting);
    meeting("Yesterday's call", seoul(9, 23), SessionSource::macMeeting);
    meeting("하루 정리 — 3월 10일 (earlier)", seoul(10, 12), SessionSource::dayLog);
    const auto todo = [&](const char* title, const QDateTime& created, TaskState state, const QDateTime& updated) {
        auto* t = new TodoTask(title, QString(), TaskActionKind::manual, QString(), "manual", created);
        t->setState(state);
        t->setUpdatedAt(updated);
        context().insert(t);
    };
    todo("Write notes", seoul(10, 8), TaskState::open, seoul(10, 8));
    todo("Old and done", seoul(9, 8), TaskState::done, seoul(10, 11));
    todo("Old and open", seoul(9, 8), TaskState::open, seoul(9, 8));
    context().save();

    // 25 snapshots of today: 10 go out, the first and the last among them.
    const QString folder = engine.dayFolderFor(clock);
    for (int i = 0; i < 25; ++i) {
        QFile file(folder + QString("/%1.jpg").arg(1000 + i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("JPEG-") + QByteArray::number(i));
    }
    engine.refreshToday();
    engine.waitForBackgroundWork();
    ASSERT_EQ(engine.todaySnapshots().size(), 25);

    anthropic.enqueue("POST", "/v1/messages", HttpReply::json(digestReply("  ")));
    RecordingSession* saved = generate();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), "하루 정리 — 3월 10일 (오늘의 흐름)");
    EXPECT_EQ(saved->source(), SessionSource::dayLog);
    EXPECT_EQ(saved->state(), SessionState::ready);
    EXPECT_TRUE(saved->note()->summaryMarkdown()->contains("Built the release."));
    EXPECT_EQ(engine.statusMessage(), DayLogEngine::savedText());
    EXPECT_FALSE(engine.isGenerating());
    EXPECT_GT(progress.xp(), 0);

    const QJsonObject body = QJsonDocument::fromJson(anthropic.lastRequest().body).object();
    const QJsonArray content = body["messages"].toArray().first().toObject()["content"].toArray();
    QString text;
    QStringList images;
    for (const QJsonValue& part : content) {
        if (part["type"] == "text")
            text += part["text"].toString();
        if (part["type"] == "image")
            images << QString::fromLatin1(QByteArray::fromBase64(part["source"]["data"].toString().toLatin1()));
    }
    // The generator's instruction comes first, then the day's text as data
    // (window titles are other people's words).
    EXPECT_TRUE(text.endsWith(PromptData::fenced(
              "timeline",
              "# 오늘의 로컬 타임라인\n\n## 앱별 사용 시간\n- Firefox: 50분\n- GIMP: 10분"
              "\n\n## 앱 전환 흐름\n09:00 Firefox -> 09:20 GIMP -> 09:30 Firefox"
              "\n\n## 오늘의 회의/세션\n- Standup"
              "\n\n## 오늘 생성/완료한 Todo\n- Write notes\n- Old and done")))
        << text.toStdString();
    ASSERT_EQ(images.size(), 10);
    EXPECT_EQ(images.first(), "JPEG-0");
    EXPECT_EQ(images.last(), "JPEG-24");
}

TEST_F(DayLogWrapUpTest, NoKeyAnErrorAndAFailedSaveKeepNothing)
{
    // No key.
    EXPECT_FALSE(generate());
    EXPECT_EQ(engine.statusMessage(), DayLogEngine::missingKeyText());
    EXPECT_EQ(anthropic.requestCount(), 0);
    EXPECT_TRUE(QString::fromUtf8([] {
                    QFile f(TraceLog::filePath());
                    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                }()).contains("daylog digest skipped: missing anthropic key"));

    // An error status.
    withKey();
    anthropic.enqueue("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"overloaded"}})", 529));
    EXPECT_FALSE(generate());
    EXPECT_TRUE(engine.statusMessage().has_value());
    EXPECT_NE(engine.statusMessage(), DayLogEngine::missingKeyText());
    EXPECT_TRUE(wrapUps().isEmpty());

    // A save the store refuses: nothing kept, and no award for it.
    execOnFile(storePath, "CREATE TRIGGER refuse BEFORE INSERT ON RecordingSession BEGIN SELECT RAISE(ABORT, 'refused'); END");
    anthropic.enqueue("POST", "/v1/messages", HttpReply::json(digestReply("Release day")));
    EXPECT_FALSE(generate());
    EXPECT_EQ(progress.xp(), 0);
    EXPECT_FALSE(engine.isGenerating());
    EXPECT_NE(engine.statusMessage(), DayLogEngine::savedText());
}

TEST_F(DayLogWrapUpTest, TheVaultGetsACopyUnlessTurnedOff)
{
    withKey();
    const QString vault = home().home() + "/Vault";
    ASSERT_TRUE(QDir().mkpath(vault));
    AccountDefaults::setString(QString("~/Vault"), "obsidianVaultPath");
    anthropic.on("POST", "/v1/messages", HttpReply::json(digestReply("Release day")));
    ASSERT_TRUE(generate());
    EXPECT_EQ(QDir(vault + "/OVIK").entryList({"*.md"}, QDir::Files).size(), 1);

    UserDefaults::standard().setBool("autoObsidianExport", false);
    clock = clock.addSecs(120);
    ASSERT_TRUE(generate());
    EXPECT_EQ(QDir(vault + "/OVIK").entryList({"*.md"}, QDir::Files).size(), 1);
}

TEST_F(DayLogWrapUpTest, TheAutomaticWrapUpIsDueOnceADayFromTheHour)
{
    withKey();
    anthropic.on("POST", "/v1/messages", HttpReply::json(digestReply("Release day")));
    UserDefaults defaults = UserDefaults::standard();
    defaults.setBool("dayTrackerEnabled", true);
    defaults.setInteger("dayTrackerDigestHour", 21);
    engine.start(container.get());
    engine.setEnabled(false);  // the check looks at the switch itself
    const auto check = [&](const QDateTime& at) {
        clock = at;
        engine.runDigestIfDue();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.isGenerating(); }, 10000));
    };
    struct Case {
        bool enabled;
        QDateTime at;
        int wrapUps;
        std::optional<QString> lastDay;
    } cases[] = {
        {false, seoul(10, 22), 0, std::nullopt},
        {true, seoul(10, 20, 55), 0, std::nullopt},
        {true, seoul(10, 21, 0), 1, QString("2026-03-10")},
        {true, seoul(10, 23, 50), 1, QString("2026-03-10")},
        {true, seoul(11, 20, 0), 1, QString("2026-03-10")},
        {true, seoul(11, 21, 5), 2, QString("2026-03-11")},
    };
    for (const Case& c : cases) {
        defaults.setBool("dayTrackerEnabled", c.enabled);
        engine.reloadSettings();
        check(c.at);
        EXPECT_EQ(wrapUps().size(), c.wrapUps) << c.at.toString().toStdString();
        EXPECT_EQ(defaults.string("lastDigestDay"), c.lastDay) << c.at.toString().toStdString();
    }
}

} // namespace
