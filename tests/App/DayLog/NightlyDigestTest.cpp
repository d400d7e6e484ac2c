// The nightly digest on a real store file and a temporary vault, with a
// fake Anthropic service for the insight.
#include "App/DayLog/NightlyDigest.h"
#include "App/Shared/OvikLanguage.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/MeetingNotes.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/TraceLog.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "FileSizeLimit.h"
#include "MemorySecretBackend.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

const QTimeZone kSeoul("Asia/Seoul");

QDateTime seoul(int d, int h, int mi = 0)
{
    return QDateTime(QDate(2026, 3, d), QTime(h, mi), kSeoul);
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray insightReply(const QJsonObject& input)
{
    const QJsonObject reply{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", "t"}, {"input", input}}}},
                            {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

class NightlyDigestTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_zone = std::make_unique<ScopedEnvironment>("TZ", "Asia/Seoul");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        installSecretBackend(std::make_shared<MemorySecretBackend>());
        container = ModelContainer::open(home().root() + "/store.sqlite");
        ASSERT_TRUE(container);
        vault = home().root() + "/vault";
        ASSERT_TRUE(QDir().mkpath(vault));
        AccountDefaults::setString(vault, "obsidianVaultPath");
        digest.setDefaults(UserDefaults::standard());
    }
    void TearDown() override
    {
        container.reset();
        installSecretBackend(nullptr);
        m_zone.reset();
        TempHomeTest::TearDown();
    }

    ModelContext& context() { return *container->mainContext(); }

    RecordingSession* meeting(const QString& title, const QDateTime& createdAt, std::optional<QString> summary,
                              double duration = 0, SessionState state = SessionState::ready,
                              SessionSource source = SessionSource::macMeeting)
    {
        auto* session = context().insert(new RecordingSession(
            title, source, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), createdAt));
        session->setDuration(duration);
        session->setStateRaw(state == SessionState::ready        ? "ready"
                             : state == SessionState::processing ? "processing"
                                                                 : "recording");
        if (summary) {
            auto* note = new SessionNote(QStringLiteral("rough"));
            note->setSummaryMarkdown(summary);
            session->setNote(note);
        }
        context().save();
        return session;
    }
    QString dailyNote(int day) const { return vault + QString("/OVIK/Daily/2026-03-%1.md").arg(day, 2, 10, QChar('0')); }
    void runIfDue(const QDateTime& now) { awaitTask(digest.runIfDue(context(), now, kSeoul)); }

    std::unique_ptr<ModelContainer> container;
    QString vault;
    NightlyDigest digest{nullptr};

private:
    std::unique_ptr<ScopedEnvironment> m_zone;
};

TEST_F(NightlyDigestTest, RunIfDueMakesTheNoteOnceADayFromTheHour)
{
    meeting("Standup", seoul(10, 9), "Shipped the beta.", 900);
    UserDefaults defaults = UserDefaults::standard();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QDateTime now;
        bool noteWritten;
        std::optional<QString> storedDay;
    } cases[] = {
        {"off", [&] { defaults.setBool("nightlyObsidianDigest", false); }, seoul(10, 22), false, std::nullopt},
        {"before the hour", [&] { defaults.setInteger("nightlyDigestHour", 21); }, seoul(10, 20, 59), false, std::nullopt},
        {"at the hour", [&] { defaults.setInteger("nightlyDigestHour", 21); }, seoul(10, 21), true, QString("2026-03-10")},
        {"hour 0", [&] { defaults.setInteger("nightlyDigestHour", 0); }, seoul(10, 0, 1), true, QString("2026-03-10")},
        {"hour 24 never", [&] { defaults.setInteger("nightlyDigestHour", 24); }, seoul(10, 23, 59), false, std::nullopt},
        {"day already stored",
         [&] {
             defaults.setInteger("nightlyDigestHour", 0);
             defaults.setString("nightlyDigestLastDay", QString("2026-03-10"));
         },
         seoul(10, 23), false, QString("2026-03-10")},
        {"mistyped hour reads 21", [&] { defaults.setString("nightlyDigestHour", QString("soon")); }, seoul(10, 20), false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        for (const char* key : {"nightlyObsidianDigest", "nightlyDigestHour", "nightlyDigestLastDay"})
            defaults.remove(key);
        QFile::remove(dailyNote(10));
        c.arrange();
        runIfDue(c.now);
        EXPECT_EQ(QFile::exists(dailyNote(10)), c.noteWritten) << c.what;
        EXPECT_EQ(defaults.string("nightlyDigestLastDay"), c.storedDay) << c.what;
        EXPECT_FALSE(digest.isRunning());
    }
}

// The result line under "Run it now" is said in the language shown now:
// a run in English reads in Korean once Korean is chosen, and back, each
// change told to the view.
TEST_F(NightlyDigestTest, TheResultLineIsInTheLanguageShownNow)
{
    OvikLanguage language(nullptr);
    OvikLanguage::setSharedForTesting(&language);
    const std::shared_ptr<void> restore(nullptr, [](void*) { OvikLanguage::setSharedForTesting(nullptr); });
    ASSERT_EQ(language.choice(), OvikLanguageChoice::english);
    NightlyDigest shown(nullptr);
    shown.setDefaults(UserDefaults::standard());
    int told = 0;
    QObject::connect(&shown, &NightlyDigest::lastResultChanged, [&told] { ++told; });
    UserDefaults::standard().setInteger("nightlyDigestHour", 23);
    meeting("Kickoff", seoul(10, 9), "Agreed on scope.");

    // An export before the hour, in English; then Korean is chosen.
    awaitTask(shown.runIfDue(context(), seoul(10, 14), kSeoul));
    EXPECT_EQ(shown.lastResult(), "Exported 1 new note to Obsidian.");
    told = 0;
    language.setChoice(OvikLanguageChoice::korean);
    EXPECT_GE(told, 1);
    EXPECT_EQ(shown.lastResult(), QString::fromUtf8("1개 회의록을 옵시디언에 새로 내보냈어요."));
    EXPECT_EQ(shown.lastResultValue().toString(), QString::fromUtf8("1개 회의록을 옵시디언에 새로 내보냈어요."));

    // The day's note in Korean; then English is chosen again.
    awaitTask(shown.runIfDue(context(), seoul(10, 23), kSeoul));
    EXPECT_EQ(shown.lastResult(), QString::fromUtf8("2026-03-10 정리를 옵시디언에 저장했어요 — 회의 1개 (인사이트는 건너뜀)."));
    told = 0;
    language.setChoice(OvikLanguageChoice::english);
    EXPECT_GE(told, 1);
    EXPECT_EQ(shown.lastResult(), "Saved the 2026-03-10 digest to Obsidian — 1 meeting (insights skipped).");
}

TEST_F(NightlyDigestTest, AFailedWriteLeavesTheDayOpenAndAnEmptyDayCountsAsDone)
{
    UserDefaults defaults = UserDefaults::standard();
    defaults.setInteger("nightlyDigestHour", 0);

    // An empty day: no file, the day is done.
    runIfDue(seoul(9, 22));
    EXPECT_FALSE(QFile::exists(vault + "/OVIK/Daily/2026-03-09.md"));
    EXPECT_EQ(digest.lastResult(), "No meeting notes to gather today.");
    EXPECT_EQ(defaults.string("nightlyDigestLastDay"), "2026-03-09");

    // The Daily folder's place is taken by a file: the note cannot be written.
    meeting("Standup", seoul(10, 9), "Shipped the beta.", 900);
    ASSERT_TRUE(QDir().mkpath(vault + "/OVIK"));
    QFile blocker(vault + "/OVIK/Daily");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runIfDue(seoul(10, 22));
    EXPECT_TRUE(digest.lastResult()->startsWith("Couldn't write to Obsidian: ")) << digest.lastResult()->toStdString();
    EXPECT_EQ(defaults.string("nightlyDigestLastDay"), "2026-03-09");

    // Once the vault can take it, the next pass writes the note.
    QFile::remove(vault + "/OVIK/Daily");
    runIfDue(seoul(10, 22, 1));
    EXPECT_TRUE(QFile::exists(dailyNote(10)));
    EXPECT_EQ(defaults.string("nightlyDigestLastDay"), "2026-03-10");
    EXPECT_EQ(digest.lastResult(), "Saved the 2026-03-10 digest to Obsidian — 1 meeting (insights skipped).");
}

TEST_F(NightlyDigestTest, EachFinishedMeetingIsExportedOnce)
{
    UserDefaults defaults = UserDefaults::standard();
    defaults.setInteger("nightlyDigestHour", 23);
    meeting("Kickoff", seoul(10, 9), "Agreed on scope.");
    meeting("Still recording", seoul(10, 10), std::nullopt, 0, SessionState::recording);
    meeting("Processing", seoul(10, 10), QString("x"), 0, SessionState::processing);
    meeting("Blank", seoul(10, 11), QString(" \n\t "));
    meeting("Wrap-up", seoul(10, 12), QString("The day."), 0, SessionState::ready, SessionSource::dayLog);

    runIfDue(seoul(10, 14));
    const QStringList notes = QDir(vault + "/OVIK").entryList({"*.md"}, QDir::Files);
    EXPECT_EQ(notes, QStringList{"2026-03-10 kickoff.md"});
    EXPECT_EQ(digest.exportedCount(), 1);
    EXPECT_EQ(digest.lastResult(), "Exported 1 new note to Obsidian.");

    QFile::remove(vault + "/OVIK/2026-03-10 kickoff.md");
    runIfDue(seoul(10, 14, 1));  // exported once: not again
    EXPECT_FALSE(QFile::exists(vault + "/OVIK/2026-03-10 kickoff.md"));
    EXPECT_EQ(digest.exportedCount(), 1);

    meeting("Review", seoul(10, 15), "Looked back.");
    meeting("Retro", seoul(10, 16), "Looked forward.");
    runIfDue(seoul(10, 17));
    EXPECT_EQ(digest.exportedCount(), 3);
    EXPECT_EQ(digest.lastResult(), "Exported 2 new notes to Obsidian.");
    EXPECT_EQ(defaults.object("obsidianExportedSessionUIDs")->toStringList().size(), 3);

    // The manual run exports and writes the note whatever the settings, and
    // leaves the day open for the automatic run.
    defaults.setBool("nightlyObsidianDigest", false);
    awaitTask(digest.runNow(context(), seoul(10, 18), kSeoul));
    EXPECT_TRUE(QFile::exists(dailyNote(10)));
    EXPECT_FALSE(defaults.string("nightlyDigestLastDay"));
    EXPECT_EQ(digest.lastResult(), "Saved the 2026-03-10 digest to Obsidian — 3 meetings (insights skipped).");
}

// A meeting that cannot be written is tried again at every run, but told
// once: one trace line and the status line naming it and why, until it is
// written or fails for another reason.
TEST_F(NightlyDigestTest, AFailingExportIsToldOnceAndTriedAgainUntilItIsWritten)
{
    UserDefaults defaults = UserDefaults::standard();
    defaults.setInteger("nightlyDigestHour", 23);
    meeting("Kickoff", seoul(10, 9), "Agreed on scope.");
    meeting("Huge notes", seoul(10, 10), QString(256 * 1024, QLatin1Char('x')));
    const auto failures = [] { return readAll(TraceLog::filePath()).count("nightly export failed for Huge notes: "); };
    {
        // A file may take 64 KiB at most, as on a disk nearly full.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        runIfDue(seoul(10, 14));
        EXPECT_EQ(failures(), 1);
        EXPECT_TRUE(readAll(TraceLog::filePath())
                        .contains("nightly export failed for Huge notes: The file is too large to be written here (tried "
                                  "again at every run, traced again when the reason changes)"));
        EXPECT_EQ(digest.lastResult(), "Exported 1 new note to Obsidian. Couldn't export 1 meeting to Obsidian — “Huge "
                                       "notes”: The file is too large to be written here (tried again at every run)");
        for (int minute = 1; minute <= 3; ++minute)
            runIfDue(seoul(10, 14, minute));
        EXPECT_EQ(failures(), 1);
        EXPECT_EQ(digest.failingExports(), 1);
        // The manual run tells it after the day's note.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        awaitTask(digest.runNow(context(), seoul(10, 15), kSeoul));
        EXPECT_TRUE(digest.lastResult()->endsWith(
            "옵시디언에 내보내지 못한 회의 1개 — “Huge notes”: 파일이 너무 커서 여기에 쓸 수 없어요 (실행할 때마다 다시 시도해요)"))
            << digest.lastResult()->toStdString();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    // Room again: the next run writes it.
    runIfDue(seoul(10, 16));
    EXPECT_EQ(digest.failingExports(), 0);
    EXPECT_EQ(digest.lastResult(), "Exported 1 new note to Obsidian.");
    EXPECT_EQ(QDir(vault + "/OVIK").entryList({"*.md"}, QDir::Files),
              QStringList({"2026-03-10 huge-notes.md", "2026-03-10 kickoff.md"}));
    EXPECT_EQ(failures(), 1);
}

// A daily note the disk cannot take whole is never put in place of the one
// that was there, and the run says why instead of saying it saved it.
TEST_F(NightlyDigestTest, ADailyNoteCutShortLeavesTheOneThatWasThere)
{
    meeting("Planning", seoul(10, 9), QString(8 * 1024, QLatin1Char('y')));
    ASSERT_TRUE(QDir().mkpath(vault + "/OVIK/Daily"));
    QFile old(dailyNote(10));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("The note of this morning.\n");
    old.close();
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        awaitTask(digest.runNow(context(), seoul(10, 22), kSeoul));
    }
    EXPECT_EQ(readAll(dailyNote(10)), "The note of this morning.\n");
    EXPECT_TRUE(digest.lastResult()->startsWith("Couldn't write to Obsidian: The file is too large"))
        << digest.lastResult()->toStdString();
    EXPECT_EQ(QDir(vault + "/OVIK/Daily").entryList(QDir::Files | QDir::Hidden), QStringList{"2026-03-10.md"})
        << "no temporary is left behind";
}

// Without a usable vault (none chosen, or a path that names no folder) the
// notes go to the local notes folder, and the status lines name that folder
// instead of Obsidian, in both languages.
TEST_F(NightlyDigestTest, WithoutAVaultTheLinesNameTheNotesFolder)
{
    UserDefaults defaults = UserDefaults::standard();
    defaults.setInteger("nightlyDigestHour", 23);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(documents.startsWith(QDir::homePath() + "/")) << documents.toStdString();
    const QString shown = "~" + documents.mid(QDir::homePath().size()) + "/OVIK";
    const struct {
        const char* what;
        std::optional<QString> vault;
        OvikLanguageChoice language;
        QString exported;
        QString saved;
    } cases[] = {
        {"no vault", std::nullopt, OvikLanguageChoice::english,
         "Exported 1 new note to the notes folder " + shown + " (no Obsidian vault is connected).",
         "Saved the 2026-03-10 digest to " + shown + "/Daily — 1 meeting (insights skipped)."},
        {"a path that names no folder", home().root() + "/gone", OvikLanguageChoice::english,
         "Exported 1 new note to the notes folder " + shown + " (no Obsidian vault is connected).",
         "Saved the 2026-03-10 digest to " + shown + "/Daily — 2 meetings (insights skipped)."},
        {"korean", std::nullopt, OvikLanguageChoice::korean,
         QString::fromUtf8("1개 회의록을 노트 폴더 ") + shown + QString::fromUtf8("에 새로 내보냈어요 (연결된 옵시디언 볼트가 없어요)."),
         QString::fromUtf8("2026-03-10 정리를 ") + shown + QString::fromUtf8("/Daily에 저장했어요 — 회의 3개 (인사이트는 건너뜀).")},
    };
    int hour = 9;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AccountDefaults::setString(c.vault, "obsidianVaultPath");
        OvikLanguageResolver::setChoice(c.language);
        meeting(QStringLiteral("Meeting %1").arg(hour), seoul(10, hour), QStringLiteral("Notes."));
        runIfDue(seoul(10, ++hour));
        EXPECT_EQ(digest.lastResult().value_or(QString()).toStdString(), c.exported.toStdString());
        awaitTask(digest.runNow(context(), seoul(10, hour, 30), kSeoul));
        EXPECT_EQ(digest.lastResult().value_or(QString()).toStdString(), c.saved.toStdString());
        EXPECT_TRUE(QFile::exists(documents + "/OVIK/Daily/2026-03-10.md"));
    }
    EXPECT_EQ(QDir(documents + "/OVIK").entryList({"2026-03-10 meeting-*.md"}, QDir::Files).size(), 3);
    EXPECT_TRUE(QDir(vault + "/OVIK").entryList({"*.md"}, QDir::Files).isEmpty());
    // The Daily folder's place taken by a file: the failure names the
    // notes folder too.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    ASSERT_TRUE(QDir(documents + "/OVIK/Daily").removeRecursively());
    QFile blocker(documents + "/OVIK/Daily");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    awaitTask(digest.runNow(context(), seoul(10, 14), kSeoul));
    EXPECT_TRUE(digest.lastResult()->startsWith("Couldn't write to the notes folder: ")) << digest.lastResult()->toStdString();
    // With the vault again, the lines name Obsidian.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    AccountDefaults::setString(vault, "obsidianVaultPath");
    meeting(QStringLiteral("Review"), seoul(10, 15), QStringLiteral("Notes."));
    runIfDue(seoul(10, 16));
    EXPECT_EQ(digest.lastResult(), "Exported 1 new note to Obsidian.");
}

// Without a vault, each account's meeting notes go to its own notes folder.
TEST_F(NightlyDigestTest, WithoutAVaultEachAccountsNotesStayInItsOwnFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QStringList folders;
    for (const QString& name : {QStringLiteral("Mina"), QStringLiteral("Joon")}) {
        const OvikAccount account = AccountStore::addAccount(name, std::nullopt);
        ASSERT_TRUE(AccountStore::switchTo(account.id));
        ASSERT_FALSE(AccountDefaults::string("obsidianVaultPath"));
        meeting(name + QStringLiteral(" sync"), seoul(10, 9), QStringLiteral("Notes of ") + name);
        EXPECT_EQ(digest.exportNewNotes(context()), 1);
        const QString folder = documents + QStringLiteral("/OVIK/") + account.id;
        EXPECT_EQ(QDir(folder).entryList({"*.md"}, QDir::Files),
                  (QStringList{QStringLiteral("2026-03-10 ") + name.toLower() + QStringLiteral("-sync.md"),
                               QStringLiteral("README.md")}));
        folders << folder;
    }
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/OVIK/OVIK"))) << "no folder shared by the accounts";
}

TEST_F(NightlyDigestTest, TheNoteByteForByteInBothLanguages)
{
    RecordingSession* first = meeting("Design review", seoul(10, 9, 30), "  Picked the blue theme.\n", 1800);
    first->note()->setDecisionsJSON(QByteArray(R"(["Blue"])"));
    MeetingNotes::ActionItem one;
    one.text = "Draft spec";
    one.assigneeName = "Kim";
    MeetingNotes::ActionItem two;
    two.text = "Book room";
    first->note()->setActionItemsJSON(
        QJsonDocument(QJsonArray{one.toJson(), two.toJson()}).toJson(QJsonDocument::Compact));
    meeting("Late call", seoul(9, 23, 59), "Yesterday.", 600);   // the day before
    meeting("Design review", seoul(10, 0, 0), "Midnight.", 59);  // the start of the day
    context().save();

    const std::optional<QString> insight = QString("## What OVIK noticed\n\n**Blue day**\n");
    const auto render = [&](const std::optional<QString>& block) {
        QList<MeetingNoteMarkdown::Content> contents;
        QStringList entries;
        QList<RecordingSession*> sessions = context().fetch(FetchDescriptor<RecordingSession>());
        std::sort(sessions.begin(), sessions.end(), [](auto* a, auto* b) { return a->createdAt() < b->createdAt(); });
        for (RecordingSession* s : sessions)
            if (s->createdAt() >= seoul(10, 0))
                if (auto c = NightlyDigest::content(*s)) {
                    contents << *c;
                    entries << MeetingNoteMarkdown::renderDigestEntry(*c, kSeoul);
                }
        return NightlyDigest::renderDailyNote("2026-03-10", contents,
                                              {"2026-03-10 design-review", "2026-03-10 design-review 2"},
                                              entries.join('\n'), block);
    };

    EXPECT_EQ(render(insight).toStdString(),
              "---\ndate: 2026-03-10\nsource: ovik\ntype: daily\n---\n\n# 2026-03-10\n\n"
              "2 meetings · 30 min total · 2 actions\n\n"
              "## What OVIK noticed\n\n**Blue day**\n\n"
              "# Today's records\n\n"
              "## 00:00 Design review\n\nMidnight.\n\n"
              "## 09:30 Design review\n\nPicked the blue theme.\n\n**Decisions**\n- Blue\n\n**Actions**\n"
              "- [ ] Draft spec (@Kim)\n- [ ] Book room\n\n"
              "## Individual notes\n- [[2026-03-10 design-review]]\n- [[2026-03-10 design-review 2]]\n");

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(render(std::nullopt).toStdString(),
              "---\ndate: 2026-03-10\nsource: ovik\ntype: daily\n---\n\n# 2026-03-10\n\n"
              "회의 2개 · 총 30분 · 액션 2개\n\n"
              "# 오늘의 기록\n\n"
              "## 00:00 Design review\n\nMidnight.\n\n"
              "## 09:30 Design review\n\nPicked the blue theme.\n\n**결정**\n- Blue\n\n**액션**\n"
              "- [ ] Draft spec (@Kim)\n- [ ] Book room\n\n"
              "## 개별 회의록\n- [[2026-03-10 design-review]]\n- [[2026-03-10 design-review 2]]\n");
}

// Meetings of one day with the same title keep a note each, and the day's
// note links each meeting to its own; a file of the user's that holds the
// plain name is neither replaced nor linked.
TEST_F(NightlyDigestTest, SameTitledMeetingsOfADayLinkEachToItsOwnNote)
{
    const struct {
        const char* what;
        bool usersFileFirst;
        QStringList files;  // the day's files in the folder, sorted
    } cases[] = {
        {"three of a title", false,
         {"2026-03-10 design-review 2.md", "2026-03-10 design-review 3.md", "2026-03-10 design-review.md",
          "2026-03-10 kickoff.md"}},
        {"the plain name taken by the user", true,
         {"2026-03-10 design-review 2.md", "2026-03-10 design-review 3.md", "2026-03-10 design-review 4.md",
          "2026-03-10 design-review.md", "2026-03-10 kickoff.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (RecordingSession* s : context().fetch(FetchDescriptor<RecordingSession>()))
            context().remove(s);
        context().save();
        UserDefaults::standard().remove("obsidianExportedSessionUIDs");
        QDir(vault + "/OVIK").removeRecursively();
        const QString usersFile = vault + "/OVIK/2026-03-10 design-review.md";
        if (c.usersFileFirst) {
            ASSERT_TRUE(QDir().mkpath(vault + "/OVIK"));
            QFile file(usersFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("# Design review\n\nMy own page.\n");
        }
        // Created out of the day's order.
        meeting("Design review", seoul(10, 15), "Third review.");
        meeting("Design review", seoul(10, 9), "First review.");
        meeting("Kickoff", seoul(10, 10), "Kicked off.");
        meeting("Design review", seoul(10, 11), "Second review.");

        awaitTask(digest.runNow(context(), seoul(10, 18), kSeoul));
        QStringList notes = QDir(vault + "/OVIK").entryList({"2026-03-10 *.md"}, QDir::Files);
        notes.sort();
        EXPECT_EQ(notes, c.files);
        // In the day's order, each link leads to the note of its own meeting.
        const QString daily = readAll(dailyNote(10));
        QStringList links;
        for (const QString& line : daily.section("## Individual notes\n", 1).split('\n', Qt::SkipEmptyParts))
            links << line.mid(4, line.size() - 6);  // "- [[" … "]]"
        const QStringList summaries{"First review.", "Kicked off.", "Second review.", "Third review."};
        ASSERT_EQ(links.size(), summaries.size()) << daily.toStdString();
        for (qsizetype i = 0; i < links.size(); ++i)
            EXPECT_TRUE(readAll(vault + "/OVIK/" + links[i] + ".md").contains(summaries[i]))
                << links[i].toStdString() << " is not the note of \"" << summaries[i].toStdString() << "\"\n"
                << daily.toStdString();
        if (c.usersFileFirst)
            EXPECT_EQ(readAll(usersFile), "# Design review\n\nMy own page.\n");
    }
}

TEST_F(NightlyDigestTest, TheInsightComesFromTheModelAndAFailureIsTraced)
{
    meeting("Standup", seoul(10, 9), "Shipped the beta.", 120);
    KeychainStore::save(QStringLiteral("sk-ant-digest"), ApiKeyKind::anthropic);
    FakeHttpServer anthropic;
    ASSERT_TRUE(anthropic.listen());
    UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl());
    digest.setVitalsSource([] { return NightlyDigest::VitalsContext{72, 410, 95, 4}; });

    anthropic.enqueue("POST", "/v1/messages",
                      test::HttpReply::json(insightReply(QJsonObject{{"headline", "Beta is out"},
                                                                     {"insights", QJsonArray{"Momentum"}},
                                                                     {"openLoops", QJsonArray{}},
                                                                     {"tomorrow", QJsonArray{"Ship notes"}}})));
    awaitTask(digest.runNow(context(), seoul(10, 22), kSeoul));
    EXPECT_EQ(digest.lastResult(), "Saved the 2026-03-10 digest to Obsidian — 1 meeting.");
    const QString note = readAll(dailyNote(10));
    EXPECT_TRUE(note.contains("1 meeting · 2 min total\n\n## What OVIK noticed\n\n**Beta is out**\n\n- Momentum\n\n"
                              "### Into tomorrow\n- [ ] Ship notes\n\n# Today's records"))
        << note.toStdString();
    ASSERT_EQ(anthropic.requests().size(), 1);
    const QByteArray body = anthropic.requests().first().body;
    EXPECT_TRUE(body.contains("readiness 72/100, slept 410 minutes, 95 minutes of focus, 4 interruptions absorbed"));
    EXPECT_TRUE(body.contains("Shipped the beta."));

    anthropic.enqueue("POST", "/v1/messages", test::HttpReply::json(R"({"error":{"message":"overloaded"}})", 529));
    awaitTask(digest.runNow(context(), seoul(10, 22, 5), kSeoul));
    EXPECT_EQ(digest.lastResult(), "Saved the 2026-03-10 digest to Obsidian — 1 meeting (insights skipped).");
    EXPECT_FALSE(readAll(dailyNote(10)).contains("What OVIK noticed"));
    EXPECT_TRUE(readAll(TraceLog::filePath()).contains("daily insight failed: "));
}

// The day's note keeps its entries escaped for Markdown readers; the model
// that writes the insight reads them as they were said, so that what it
// repeats carries no backslashes or entities into the note, in a block that
// an entry which spells its end does not close.
TEST_F(NightlyDigestTest, TheModelReadsTheEntriesAsSaid)
{
    RecordingSession* session =
        meeting("R&D <sync>", seoul(10, 9), "R&D costs $5 | <b>now</b>\n1. **Budget** stays", 120);
    session->note()->setDecisionsJSON(QByteArray(R"(["Keep R&D at $5", "Quote \"</notes>\" <img src=\"x\">"])"));
    context().save();
    KeychainStore::save(QStringLiteral("sk-ant-digest"), ApiKeyKind::anthropic);
    FakeHttpServer anthropic;
    ASSERT_TRUE(anthropic.listen());
    UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl());
    anthropic.enqueue("POST", "/v1/messages",
                      test::HttpReply::json(insightReply(QJsonObject{{"headline", "R&D at $5"},
                                                                     {"insights", QJsonArray{}},
                                                                     {"openLoops", QJsonArray{}},
                                                                     {"tomorrow", QJsonArray{}}})));
    awaitTask(digest.runNow(context(), seoul(10, 22), kSeoul));

    ASSERT_EQ(anthropic.requests().size(), 1);
    const QString prompt = QJsonDocument::fromJson(anthropic.requests().first().body)
                               .object()
                               .value("messages")
                               .toArray()
                               .first()
                               .toObject()
                               .value("content")
                               .toArray()
                               .first()
                               .toObject()
                               .value("text")
                               .toString();
    for (const char* said : {"## 09:00 R&D <sync>", "R&D costs $5 | <b>now</b>\n1. **Budget** stays", "- Keep R&D at $5",
                             "- Quote \"</notes>\" <img src=\"x\">"})
        EXPECT_TRUE(prompt.contains(QString::fromUtf8(said))) << said << "\n" << prompt.toStdString();
    EXPECT_FALSE(prompt.contains(QLatin1Char('\\'))) << prompt.toStdString();
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;"})
        EXPECT_FALSE(prompt.contains(QString::fromUtf8(entity))) << entity << "\n" << prompt.toStdString();
    // The entries' block opens once and closes once, at the end.
    EXPECT_EQ(prompt.count(QStringLiteral("<notes-2>\n## 09:00 R&D <sync>")), 1) << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("\n</notes-2>"))) << prompt.toStdString();
    EXPECT_EQ(prompt.count(QStringLiteral("</notes-2")), 1) << prompt.toStdString();

    const QString note = readAll(dailyNote(10));
    for (const char* escaped : {"## 09:00 R\\&D \\<sync\\>", "R\\&D costs \\$5 \\| \\<b>now\\</b>\n1. **Budget** stays",
                                "- Keep R\\&D at \\$5", "**R\\&D at \\$5**"})
        EXPECT_TRUE(note.contains(QString::fromUtf8(escaped))) << escaped << "\n" << note.toStdString();
}

TEST_F(NightlyDigestTest, VitalsContextLine)
{
    using V = NightlyDigest::VitalsContext;
    struct Case {
        std::optional<V> vitals;
        std::optional<QString> line;
    } cases[] = {
        {V{72, 410, 95, 4}, QString("readiness 72/100, slept 410 minutes, 95 minutes of focus, 4 interruptions absorbed")},
        {V{64, std::nullopt, 0, 0}, QString("readiness 64/100")},
        {V{std::nullopt, 0, 30, 0}, QString("30 minutes of focus, 0 interruptions absorbed")},
        {V{}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NightlyDigest::vitalsContextLine(c.vitals), c.line);
}

} // namespace
