// The meeting library in the running program: a finished meeting in the
// store shows its row and page; the Delete key removes it and moves its
// folder to the desktop's trash, its text too when its audio was cleaned
// up, and keeps it (saying why) while the trash cannot take it;
// its "Chat about this" chip talks about it in the meeting chat sheet, which
// says what it knows of a recording without transcript or notes; its
// "Share" chip opens the Markdown save dialog, and saves the note through it
// to the file named there; the
// storage janitor's automatic run drops the audio of a meeting past the
// retention period when the home window appears; meetings of one title on
// one day keep a note each in the notes folder.
#include "Clipboard.h"
#include "Harness.h"
#include "Speech.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/MeetingNotes.h"
#include "Core/OvikCloud.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// Writes a finished meeting with notes into the store (defined below), of
// 21 September 2025 at `at`.
void seedMeeting(const QString& storePath, const QString& folder, const QTime& at = QTime(14, 5));

class Library : public OvikE2eTest {
protected:
    // The sidebar's Library row: the list, the keyboard left where it was.
    void openLibrary()
    {
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    }

    // A seeded meeting's microphone file on disk (8 KiB of filler); its path,
    // or empty when it cannot be written.
    QString writeMeetingAudio(const QString& folder)
    {
        const QString recordingFolder = sessionsDirectory() + QLatin1Char('/') + folder;
        QFile audio(recordingFolder + QStringLiteral("/microphone.m4a"));
        if (!QDir().mkpath(recordingFolder) || !audio.open(QIODevice::WriteOnly)
            || audio.write(QByteArray(8192, 'a')) != 8192)
            return {};
        return audio.fileName();
    }

    // From the home window, opens the first recording's page (checked by
    // `pageParts`) and its "Chat about this" chip: the meeting's chat sheet
    // of `folder` opens.
    void openMeetingChat(const QString& folder, const QStringList& pageParts)
    {
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
        ASSERT_EQ(handOver({}).exitCode, 0);
        openLibrary();
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(expectOnScreen(pageParts)) << "the meeting page did not open";
        ASSERT_TRUE(openMeetingChatOnThePage(folder));
    }

    // Starts in `language`, opens the chat sheet of the first recording
    // (`folder`) and waits for its empty state to say `knows`; keeps a
    // picture named `shot`. The shown text, if it came.
    std::optional<test::ProbeItem> openChatSaying(const QString& folder, OvikLanguageChoice language, const char* knows,
                                                  const QString& shot)
    {
        setLanguage(language);
        if (!start()) {
            ADD_FAILURE() << "the program did not start";
            return std::nullopt;
        }
        openMeetingChat(folder, {"sessionDetailView", "pageHeader"});
        const std::optional<test::ProbeItem> shown = waitForText("emptyDescription", QString::fromUtf8(knows));
        EXPECT_TRUE(shown) << probe().describe().toStdString();
        keepScreenshot(display().grab(display().windowsOf(pid()).first()), shot);
        return shown;
    }

    // Clicks the row of the recording titled `title` once it stands still
    // and waits until it is the selected one (its page opens).
    ::testing::AssertionResult selectRow(const QString& title)
    {
        if (auto clicked = clickRowOf(title); !clicked)
            return clicked;
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                for (const test::ProbeItem& candidate : seen.itemsNamed("sessionRow"))
                    if (seen.itemInside(candidate, "rowTitle", title) && seen.itemInside(candidate, "selectedRowMark"))
                        return true;
                return false;
            },
            "the row of " + title + " selected");
    }

    // Starts the program on a library holding the seeded meeting `folder`
    // and opens Share › "Save as Markdown…" from the meeting's page.
    void openSaveDialog(const QString& folder)
    {
        seedMeeting(storePath(), folder);
        writeHomeFile("Documents/other.txt", "not a note");
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
        ASSERT_EQ(handOver({}).exitCode, 0);
        openLibrary();
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        const std::optional<test::ProbeItem> share = waitForItem("shareChip");
        ASSERT_TRUE(share) << "no Share on the meeting page:\n" << probe().describe().toStdString();
        keepScreenshot(waitForWindow("^OVIK$"), "share-page");
        clickItem(*share);
        // The menu: "Copy", then "Save as Markdown…".
        const std::optional<test::ProbeItem> save = waitForItem("shareSave");
        ASSERT_TRUE(save) << "no Share menu:\n" << probe().describe().toStdString();
        EXPECT_EQ(save->text, "Save as Markdown…");
        clickItem(*save);
        ASSERT_TRUE(waitForTrace("^library: save dialog opened$"));
    }
};

// What a meeting's chat sheet says it knows, in one language.
struct ChatEmptyState {
    OvikLanguageChoice language;
    const char* name;
    const char* knows;
};

// A finished meeting with a transcript, notes and one channel file, written
// into the default account's store before the program starts.
void seedMeeting(const QString& storePath, const QString& folder, const QTime& at)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Weekly product sync"), SessionSource::macMeeting, folder,
                                         QDateTime(QDate(2025, 9, 21), at, Qt::LocalTime));
    session->setState(SessionState::ready);
    session->setDuration(1865);
    session->setMeetingApp(QStringLiteral("Zoom"));
    context->insert(session);
    const QList<std::tuple<QString, double, CaptureChannel, std::optional<QString>>> lines{
        {QStringLiteral("Let's go over the launch checklist."), 2, CaptureChannel::microphone, std::nullopt},
        {QStringLiteral("The beta build is ready for the store review."), 9, CaptureChannel::systemAudio,
         QStringLiteral("Ana")},
        {QStringLiteral("Great, I'll send the release notes by Friday."), 17, CaptureChannel::microphone, std::nullopt},
    };
    for (const auto& [text, start, channel, key] : lines)
        session->appendToSegments(new StoredSegment(text, start, start + 6, channel, key, true));
    auto* note = new SessionNote(QString());
    note->setSummaryMarkdown(QStringLiteral("The team agreed to **ship the beta** next week.\n\n- Store review passed\n"
                                            "- Release notes still open"));
    note->setDecisionsJSON(QByteArrayLiteral("[\"Ship the beta on Tuesday\"]"));
    MeetingNotes::ActionItem mine;
    mine.text = QStringLiteral("Send the release notes");
    mine.assigneeName = QStringLiteral("Me");
    mine.due = QDateTime(QDate(2025, 9, 26), QTime(0, 0), Qt::LocalTime);
    MeetingNotes::ActionItem ana;
    ana.text = QStringLiteral("Prepare the store listing");
    ana.assigneeName = QStringLiteral("Ana");
    note->setActionItemsJSON(QJsonDocument(QJsonArray{mine.toJson(), ana.toJson()}).toJson(QJsonDocument::Compact));
    session->setNote(note);
    session->appendToAudioAssets(
        new AudioAsset(CaptureChannel::microphone, folder + QStringLiteral("/microphone.m4a"), 1865));
    context->save();
}

// A finished meeting whose notes hold only action items: one of the user's,
// due at midnight, and one of someone else. Without audio or transcript its
// page is short, so the action items card is on screen at once.
void seedActionItems(const QString& storePath, const QString& folder)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Launch review"), SessionSource::macMeeting, folder,
                                         QDateTime(QDate(2025, 9, 22), QTime(10, 0), Qt::LocalTime));
    session->setState(SessionState::ready);
    context->insert(session);
    auto* note = new SessionNote(QString());
    MeetingNotes::ActionItem mine;
    mine.text = QStringLiteral("Send the release notes");
    mine.assigneeName = QStringLiteral("Me");
    mine.due = QDateTime(QDate(2025, 9, 26), QTime(0, 0), Qt::LocalTime);
    MeetingNotes::ActionItem ana;
    ana.text = QStringLiteral("Prepare the store listing");
    ana.assigneeName = QStringLiteral("Ana");
    note->setActionItemsJSON(QJsonDocument(QJsonArray{mine.toJson(), ana.toJson()}).toJson(QJsonDocument::Compact));
    session->setNote(note);
    context->save();
}

// Two finished meetings whose notes hold only action items, each with one
// item of the user's at position 0, due, and the first one also an item of
// "<i>Ana</i>" (a name from the notes, tags and all).
void seedTwoMeetingsWithActionItems(const QString& storePath)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    const struct {
        const char* title;
        const char* folder;
        QDateTime created;
        const char* mine;
        const char* other;
    } meetings[] = {
        {"Launch review", "7A1C0E52-9B3D-4F6A-8C21-5D4E3F2A1B01", QDateTime(QDate(2025, 9, 23), QTime(10, 0)),
         "Book the launch venue", "Prepare the store listing"},
        {"Budget review", "7A1C0E52-9B3D-4F6A-8C21-5D4E3F2A1B02", QDateTime(QDate(2025, 9, 22), QTime(10, 0)),
         "Send the budget sheet", nullptr},
    };
    for (const auto& meeting : meetings) {
        auto* session = new RecordingSession(QString::fromUtf8(meeting.title), SessionSource::macMeeting,
                                             QString::fromUtf8(meeting.folder), meeting.created);
        session->setState(SessionState::ready);
        context->insert(session);
        MeetingNotes::ActionItem mine;
        mine.text = QString::fromUtf8(meeting.mine);
        mine.assigneeName = QStringLiteral("Me");
        mine.due = QDateTime(QDate(2025, 9, 26), QTime(0, 0), Qt::LocalTime);
        QJsonArray items{mine.toJson()};
        if (meeting.other) {
            MeetingNotes::ActionItem other;
            other.text = QString::fromUtf8(meeting.other);
            other.assigneeName = QStringLiteral("<i>Ana</i>");
            items.append(other.toJson());
        }
        auto* note = new SessionNote(QString());
        note->setActionItemsJSON(QJsonDocument(items).toJson(QJsonDocument::Compact));
        session->setNote(note);
    }
    context->save();
}

// A finished recording of 47 seconds with neither a transcript nor notes
// yet (its pass has not run), without audio on this computer.
void seedBareRecording(const QString& storePath, const QString& folder)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Quick call"), SessionSource::macMeeting, folder,
                                         QDateTime::currentDateTime().addSecs(-3600));
    session->setState(SessionState::ready);
    session->setDuration(47);
    context->insert(session);
    context->save();
}

// What the copies are checked with: titles that hold markup, each a
// recording of one turn; the last one with notes.
const QString kSaid = QStringLiteral("It costs $5 & we ship #3 next week");
const QStringList kMarkupTitles{
    QStringLiteral("Budget <img src=\"http://127.0.0.1:9/title.png\"> review"),
    QStringLiteral("<script>alert(1)</script>"),
    QStringLiteral("<b>Bold</b>"),
    QStringLiteral("R&D <launch> review"),
};

void seedMarkupMeetings(const QString& storePath)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    for (qsizetype i = 0; i < kMarkupTitles.size(); ++i) {
        auto* session = new RecordingSession(kMarkupTitles[i], SessionSource::macMeeting,
                                             QStringLiteral("markup-%1").arg(i),
                                             QDateTime(QDate(2025, 9, 21), QTime(9 + int(i), 0), Qt::LocalTime));
        session->setState(SessionState::ready);
        session->setDuration(300);
        context->insert(session);
        session->appendToSegments(new StoredSegment(kSaid, 1, 6, CaptureChannel::microphone, std::nullopt, true));
        if (i + 1 == kMarkupTitles.size()) {
            auto* note = new SessionNote(QString());
            note->setSummaryMarkdown(QStringLiteral("R&D budget"));
            note->setDecisionsJSON(QByteArrayLiteral("[\"Ship #3 & <b>go</b>\"]"));
            session->setNote(note);
        }
    }
    context->save();
}

// A conversation's two turns in the meeting's chat sheet: the question in
// the user's bubble, the answer in another.
bool sheetShowsTurns(const test::ScreenProbe& seen, const QString& question, const QString& answer)
{
    const std::optional<test::ProbeItem> sheet = seen.item("meetingChatPopup");
    return sheet && seen.itemInside(*sheet, "sheetTitle") && showsTurns(seen, *sheet, question, answer);
}

} // namespace

TEST_F(Library, AddAllMakesTheTodoAndTheCalendarEvent)
{
    setLanguage(OvikLanguageChoice::english);
    seedActionItems(storePath(), QStringLiteral("0B5D1E9A-6C47-4F21-8E3B-92A7C4D5E6F1"));

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    // The meeting's page with its action items card: the user's group ("Me")
    // with the user's item, and "Add all" in the group's banner.
    std::optional<test::ProbeItem> addAll;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> page = seen.item("sessionDetailView");
            const std::optional<test::ProbeItem> card = page ? seen.itemInside(*page, "actionItemsCard") : std::nullopt;
            if (!card)
                return false;
            for (const test::ProbeItem& group : seen.itemsNamed("actionGroup", card->window)) {
                if (!seen.liesInside(group, *card) || !seen.itemInside(group, "groupName", "Me")
                    || !seen.itemInside(group, "entryText", "Send the release notes"))
                    continue;
                const std::optional<test::ProbeItem> banner = seen.itemInside(group, "addAllBanner");
                addAll = banner ? seen.itemInside(*banner, "addAllButton", "Add all") : std::nullopt;
                return addAll && addAll->enabled && seen.insideWindow(*addAll);
            }
            return false;
        },
        "the action items card with the user's group and its Add all"));
    keepScreenshot(waitForWindow("^OVIK$"), "action-items");
    clickItem(*addAll);

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    ASSERT_TRUE(waitFor([&] { return store.value("SELECT COUNT(*) FROM TodoTask").toInt() == 1; }, kWaitTimeoutMs))
        << "no to-do was made";
    const QList<QVariantList> todo = store.rows("SELECT title, sourceRaw, urgencyRaw FROM TodoTask");
    EXPECT_EQ(todo[0][0].toString(), "Send the release notes");
    EXPECT_EQ(todo[0][1].toString(), "meeting:0B5D1E9A-6C47-4F21-8E3B-92A7C4D5E6F1");
    EXPECT_EQ(todo[0][2].toString(), "today") << "the due date is in the past";

    // The event lands in the calendar file of the data folder; a due date at
    // midnight starts at 09:00 and the event lasts an hour.
    const QString calendar = home().dataHome() + QStringLiteral("/OvikVoice/calendar.ics");
    ASSERT_TRUE(waitFor(
        [&] {
            return store.value("SELECT COUNT(*) FROM SessionNote WHERE CAST(actionItemsJSON AS TEXT) "
                               "LIKE '%calendarEventID%'")
                       .toInt()
                   == 1;
        },
        kWaitTimeoutMs))
        << "the item did not keep its event";
    QFile file(calendar);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << calendar.toStdString();
    const QByteArray ics = file.readAll();
    const QDateTime nine = QDateTime(QDate(2025, 9, 26), QTime(9, 0), Qt::LocalTime).toUTC();
    EXPECT_TRUE(ics.contains("SUMMARY:Send the release notes")) << ics.constData();
    EXPECT_TRUE(ics.contains("DTSTART:" + nine.toString("yyyyMMdd'T'HHmmss'Z'").toLatin1())) << ics.constData();
    EXPECT_TRUE(ics.contains("DTEND:" + nine.addSecs(3600).toString("yyyyMMdd'T'HHmmss'Z'").toLatin1()))
        << ics.constData();
    EXPECT_EQ(ics.count("BEGIN:VEVENT"), 1) << "only the user's item with a date gets an event";
    const QString json = store.value("SELECT CAST(actionItemsJSON AS TEXT) FROM SessionNote").toString();
    EXPECT_EQ(json.count(QStringLiteral("todoTaskUID")), 1) << json.toStdString();
    EXPECT_TRUE(stop());
}

// The calendar file cannot be written (a folder stands in its place), so
// the first meeting's calendar entry fails and its item says so. The second
// meeting's page shows no such line under its item at that position; the
// first meeting's line is there again when the user comes back to it. The
// groups' names ("Me", "<i>Ana</i>") are drawn whole, as written.
TEST_F(Library, ACalendarFailureStaysWithItsMeeting)
{
    setLanguage(OvikLanguageChoice::english);
    seedTwoMeetingsWithActionItems(storePath());
    ASSERT_TRUE(QDir().mkpath(home().dataHome() + QStringLiteral("/OvikVoice/calendar.ics")));
    const QString refused = QStringLiteral("Couldn't add it to your calendar: Calendar access denied");

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(selectRow(QStringLiteral("Launch review")));

    // The card of the meeting shown: the item of the user's with its "Add".
    const auto card = [](const test::ScreenProbe& seen) -> std::optional<test::ProbeItem> {
        const std::optional<test::ProbeItem> page = seen.item("sessionDetailView");
        return page ? seen.itemInside(*page, "actionItemsCard") : std::nullopt;
    };
    std::optional<test::ProbeItem> add;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> shown = card(seen);
            add = shown && seen.itemInside(*shown, "entryText", "Book the launch venue")
                      ? seen.itemInside(*shown, "addButton", "Add")
                      : std::nullopt;
            return add && add->enabled && seen.insideWindow(*add);
        },
        "the first meeting's item with its Add"));

    // Each group's name is drawn whole (the card has room), as plain text.
    const test::ScreenProbe first = probe();
    QStringList names;
    for (const test::ProbeItem& name : first.itemsNamed("groupName")) {
        names << name.drawn;
        EXPECT_FALSE(name.truncated) << name.text.toStdString() << " drawn as " << name.drawn.toStdString();
        EXPECT_EQ(name.format, "plain") << name.text.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"Me", "<i>Ana</i>"})) << "the groups' names as drawn";
    std::cout << "drawn group names: " << names.join(QStringLiteral(" | ")).toStdString() << std::endl;

    clickItem(*add);
    ASSERT_TRUE(waitForText("calendarError", refused)) << "the failure is not told:\n"
                                                       << probe().describe().toStdString();
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM TodoTask").toInt(), 1) << "the to-do stays";

    // The second meeting: its item at the same position has no line.
    ASSERT_TRUE(selectRow(QStringLiteral("Budget review")));
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> shown = card(seen);
            return shown && seen.itemInside(*shown, "entryText", "Send the budget sheet")
                   && seen.itemInside(*shown, "addButton", "Add");
        },
        "the second meeting's item with its Add"));
    keepScreenshot(waitForWindow("^OVIK$"), "second-meeting");
    const test::ScreenProbe second = probe();
    EXPECT_TRUE(second.itemWithText("entryText", "Send the budget sheet"));
    EXPECT_FALSE(second.item("calendarError")) << "the first meeting's failure shows on the second:\n"
                                               << second.describe().toStdString();

    // Back on the first meeting, its line is there again.
    ASSERT_TRUE(selectRow(QStringLiteral("Launch review")));
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> shown = card(seen);
            return shown && seen.itemInside(*shown, "entryText", "Book the launch venue")
                   && seen.itemInside(*shown, "calendarError", refused);
        },
        "the first meeting's failure again"));
    keepScreenshot(waitForWindow("^OVIK$"), "first-meeting-again");
    EXPECT_TRUE(stop());
}

TEST_F(Library, FinishedMeetingShowsItsPageAndTheDeleteKeyRemovesIt)
{
    setLanguage(OvikLanguageChoice::english);
    // The meeting is older than the audio's default retention: with none,
    // the storage janitor's first run leaves its audio, whenever it comes.
    settings().setInteger("audioRetentionDays", 0);
    const QString folder = QStringLiteral("5F0C7A2E-1B2D-4C8E-9A51-3D2F6B7C8E90");
    seedMeeting(storePath(), folder);
    const QString recordingFolder = sessionsDirectory() + QLatin1Char('/') + folder;
    ASSERT_FALSE(writeMeetingAudio(folder).isEmpty());

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);  // brings the window forward with the keyboard
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);               // selects the first row
    // The meeting's page, by its named parts: the page and its transcript
    // list, the audio bar and the participants card with the speakers.
    ASSERT_TRUE(expectOnScreen({"sessionDetailView", "transcriptList", "audioBar", "participantsCard", "chipName"}))
        << "the meeting page did not open";
    keepScreenshot(waitForWindow("^OVIK$"), "meeting-page");

    display().tap(XK_Delete);
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_TRUE(waitFor([&] { return store.value("SELECT COUNT(*) FROM RecordingSession").toInt() == 0; },
                        kWaitTimeoutMs))
        << "the recording is still in the store";
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(recordingFolder)) << "its folder is still there";
    EXPECT_TRUE(QFileInfo::exists(sessionsDirectory()));
    // One key press, nothing lost: the folder is in the desktop's trash, with
    // the record a file manager restores it by, and the meeting's text.
    const QString trash = home().dataHome() + QStringLiteral("/Trash");
    EXPECT_TRUE(QFileInfo(trash + "/files/" + folder).isDir()) << "not in the trash";
    EXPECT_FALSE(QDir(trash + "/files/" + folder).entryList({"*.m4a"}, QDir::Files).isEmpty()) << "no audio in the trash";
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/" + folder + "/meeting.md"));
    QFile info(trash + "/info/" + folder + ".trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << info.fileName().toStdString();
    const QByteArray record = info.readAll();
    EXPECT_TRUE(record.contains("Path=" + recordingFolder.toUtf8())) << record.constData();
    EXPECT_TRUE(record.contains("DeletionDate=")) << record.constData();
    EXPECT_TRUE(waitForTrace("^library: moved a recording's folder to the trash$"));
    EXPECT_TRUE(stop());
}

// The Delete key on a meeting whose audio the storage janitor has already
// removed (and then its emptied folder): its notes and transcript still
// reach the trash, as meeting.md in a folder of its name. While the trash
// cannot take it, the recording stays and the list says why, in Korean.
TEST_F(Library, DeletingAMeetingWhoseAudioWasCleanedUpPutsItsTextInTheTrash)
{
    setLanguage(OvikLanguageChoice::korean);
    const QString folder = QStringLiteral("4E5F6071-8293-4A4B-B5C6-D7E8F90A1B2C");
    seedMeeting(storePath(), folder);  // of September 2025, past the 30 days kept
    const QString recordingFolder = sessionsDirectory() + QLatin1Char('/') + folder;
    ASSERT_FALSE(writeMeetingAudio(folder).isEmpty());
    // A trash that cannot be made: a file where its folder goes.
    const QString trash = home().dataHome() + QStringLiteral("/Trash");
    {
        QFile blocker(trash);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(recordingFolder); }, kWaitTimeoutMs))
        << "the janitor did not remove the expired audio and its folder";
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"sessionDetailView", "transcriptList"})) << "the meeting page did not open";

    display().tap(XK_Delete);
    const std::optional<test::ProbeItem> why =
        waitForText("deleteProblemText", QString::fromUtf8("휴지통으로 옮기지 못해서 녹음을 지우지 않았어요."));
    EXPECT_TRUE(why) << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "delete-kept-korean");
    EXPECT_TRUE(waitForTrace("^library: kept a recording whose folder could not be moved to the trash$"));
    {
        StoreFile store(storePath());
        ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
        EXPECT_EQ(store.value("SELECT COUNT(*) FROM RecordingSession").toInt(), 1) << "deleted without a trash";
        EXPECT_GT(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(recordingFolder)) << "a folder was left behind";

    // The trash can take it now: the same key deletes it, and the text is
    // in the trash with the record a file manager restores it by.
    ASSERT_TRUE(QFile::remove(trash));
    display().tap(XK_Delete);
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_TRUE(waitFor([&] { return store.value("SELECT COUNT(*) FROM RecordingSession").toInt() == 0; },
                        kWaitTimeoutMs))
        << "the recording is still in the store";
    EXPECT_TRUE(waitForTrace("^library: moved a recording's text to the trash, its audio was already gone$"));
    QFile text(trash + "/files/" + folder + "/meeting.md");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << "no meeting.md in the trash";
    const QString markdown = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(markdown.contains("ship the beta")) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains("The beta build is ready for the store review.")) << markdown.toStdString();
    QFile info(trash + "/info/" + folder + ".trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << info.fileName().toStdString();
    EXPECT_TRUE(info.readAll().contains("Path=" + recordingFolder.toUtf8()));
    EXPECT_FALSE(QFileInfo::exists(recordingFolder));
    EXPECT_TRUE(waitForItemGone("deleteProblemText"));
    EXPECT_TRUE(stop());
}

// Meetings of one title on one day keep a note each in the notes folder:
// four recordings found unsaved at launch are transcribed and summarized
// (on fakes) under one title, and each pass writes its own note.
TEST_F(Library, SameTitledMeetingsOfOneDayKeepANoteEach)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"openAI":"sk-e2e-openai-n0t3","anthropic":"sk-ant-e2e-n0t3"})");
    settings().setString("transcriptionEngine", "cloudDiarized");
    settings().setBool("autoEmailSummary", false);
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"language":"en","segments":[
            {"text":"Let's ship the release on Friday.","start":0,"end":2,"speaker":"A"}]})");
    });
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) {
        const QJsonObject input{{"title", "Release planning"},
                                {"tldr", "The release ships on Friday."},
                                {"decisions", QJsonArray{"Ship on Friday"}},
                                {"actionItems", QJsonArray{}}};
        return test::HttpReply::json(anthropicToolUse("record_meeting_notes", input));
    });
    // Four recordings of today, found without their store rows.
    const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
    ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
    const QStringList folders{"REC-NOTE-1", "REC-NOTE-2", "REC-NOTE-3", "REC-NOTE-4"};
    for (int i = 0; i < folders.size(); ++i) {
        const QString file = sessionsDirectory() + QLatin1Char('/') + folders[i] + QStringLiteral("/microphone.m4a");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(QFile::copy(speech, file));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        // Early today, a second apart: one day, never in the future.
        ASSERT_TRUE(written.setFileTime(QDateTime(QDate::currentDate(), QTime(0, 0, 1 + i)),
                                        QFileDevice::FileModificationTime));
    }

    ASSERT_TRUE(start());
    const QString notes = home().home() + QStringLiteral("/Documents/OVIK");
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QStringList written;
    const bool allWritten = waitFor([&] {
        written = QDir(notes).entryList({day + QStringLiteral(" release-planning*.md")}, QDir::Files, QDir::Name);
        return written.size() >= folders.size();
    }, 180000);
    EXPECT_TRUE(allWritten) << "notes: " << written.join(", ").toStdString();
    EXPECT_EQ(written, QStringList({day + " release-planning 2.md", day + " release-planning 3.md",
                                    day + " release-planning 4.md", day + " release-planning.md"}));
    // Each note is a different recording's.
    QStringList owners;
    for (const QString& name : written) {
        QFile file(notes + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch owner = QRegularExpression("\\nrecording: (\\S+)\\n").match(text);
        EXPECT_TRUE(owner.hasMatch()) << text.toStdString();
        owners << owner.captured(1);
        EXPECT_TRUE(text.contains("The release ships on Friday.")) << text.toStdString();
    }
    owners.sort();
    EXPECT_EQ(owners, folders);
    EXPECT_TRUE(stop());
}

// "Chat about this" opens the meeting's chat sheet: a question typed there is
// sent with the meeting's notes and transcript, answered in the sheet and
// stored under the meeting's conversation.
TEST_F(Library, ChatAboutThisTalksAboutTheMeetingInItsSheet)
{
    setLanguage(OvikLanguageChoice::english);
    test::FakeHttpServer& anthropic = answerWith("sk-ant-e2e-meeting", "The beta ships on Tuesday.");
    const QString folder = QStringLiteral("7A1C2E3F-4B5D-4E6F-8A9B-0C1D2E3F4A5B");
    seedMeeting(storePath(), folder);

    ASSERT_TRUE(start());
    ASSERT_NO_FATAL_FAILURE(openMeetingChat(folder, {"sessionDetailView", "pageHeader", "audioBar"}));
    const XDisplay::Window main = display().windowsOf(pid()).first();

    // The sheet's input has the keyboard once the sheet is open.
    for (const char c : QByteArray("when does the beta ship"))
        display().tap(c == ' ' ? XK_space : quint32(c));
    display().tap(XK_Return);

    QList<QVariantList> rows;
    ASSERT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        if (store.isOpen())
            rows = store.rows("SELECT roleRaw, text, conversationId FROM ChatLogEntry ORDER BY createdAt");
        return rows.size() == 2;
    }, kWaitTimeoutMs)) << rows.size();
    EXPECT_EQ(rows[0][1].toString(), "when does the beta ship");
    EXPECT_EQ(rows[1][1].toString(), "The beta ships on Tuesday.");
    EXPECT_EQ(rows[0][2].toString(), "meeting-" + folder);
    bool sentTheMeeting = false;
    for (const test::HttpRequest& request : anthropic.requests())
        sentTheMeeting = sentTheMeeting
                         || (request.body.contains("Weekly product sync") && request.body.contains("when does the beta ship"));
    EXPECT_TRUE(sentTheMeeting) << "the question went without the meeting";
    // The sheet draws the question and the answer in their bubbles.
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return sheetShowsTurns(seen, "when does the beta ship", "The beta ships on Tuesday.");
        },
        "the conversation in the meeting's chat sheet"));
    keepScreenshot(display().grab(main), "meeting-chat-sheet");
    EXPECT_TRUE(stop());
}

// The chat about a recording that has no transcript or notes yet says so
// in its empty state, in either language, and tells the model so too: it
// gets the length in seconds and the word that nothing was transcribed, so
// that it has no reason to make up what was said.
TEST_F(Library, ChatAboutARecordingWithoutTranscriptSaysWhatItKnows)
{
    test::FakeHttpServer& anthropic = answerWith("sk-ant-e2e-meeting", "There is no transcript yet.");
    const QString folder = QStringLiteral("3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B");
    seedBareRecording(storePath(), folder);

    const ChatEmptyState languages[] = {
        {OvikLanguageChoice::english, "en",
         "There's no transcript or notes yet, so I only know the title, the time and the length."},
        {OvikLanguageChoice::korean, "ko", "아직 전사도 회의록도 없어서 제목·시간·길이만 알고 있어요."},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.name);
        const std::optional<test::ProbeItem> knows = openChatSaying(
            folder, l.language, l.knows, QStringLiteral("meeting-chat-nothing-known-") + QString::fromLatin1(l.name));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(knows && knows->text.contains(QString::fromUtf8("전사 전체")));

        // What the model is given for a question typed into the sheet.
        const qsizetype before = anthropic.requests().size();
        for (const char c : QByteArray("what was said"))
            display().tap(c == ' ' ? XK_space : quint32(c));
        display().tap(XK_Return);
        QByteArray prompt;
        ASSERT_TRUE(waitFor([&] {
            const QList<test::HttpRequest> requests = anthropic.requests();
            for (qsizetype i = before; i < requests.size(); ++i)
                if (requests[i].body.contains("what was said") && requests[i].body.contains("Quick call"))
                    prompt = requests[i].body;
            return !prompt.isEmpty();
        }, kWaitTimeoutMs)) << "the question did not reach the model";
        EXPECT_TRUE(prompt.contains("Duration: 47 s")) << prompt.constData();
        EXPECT_FALSE(prompt.contains("Duration: 0 min")) << prompt.constData();
        EXPECT_TRUE(prompt.contains("This meeting has no transcript and no notes yet")) << prompt.constData();
        EXPECT_FALSE(prompt.contains("### Transcript")) << prompt.constData();
        EXPECT_TRUE(stop());
        // The next launch opens the sheet on an empty conversation again.
        ASSERT_TRUE(execute(storePath(), "DELETE FROM ChatLogEntry;"));
    }
}

// The chat about a recording whose pass found no speech does not promise a
// transcript that will never come.
TEST_F(Library, ChatAboutARecordingInWhichNoSpeechWasFoundPromisesNoTranscript)
{
    const QString folder = QStringLiteral("5F6A7B8C-9D0E-4F1A-8B2C-3D4E5F6A7B8C");
    seedBareRecording(storePath(), folder);
    ASSERT_TRUE(execute(storePath(), "UPDATE RecordingSession SET transcriptSource = 'cloudDiarized:en-US', "
                                     "processingError = 'No speech was found in this recording.';"));
    const ChatEmptyState languages[] = {
        {OvikLanguageChoice::english, "en",
         "No speech was found in this recording, so there's no transcript or notes: I only know the title, the time "
         "and the length."},
        {OvikLanguageChoice::korean, "ko", "녹음에서 말소리를 찾지 못해서 전사도 회의록도 없어요. 제목·시간·길이만 알고 있어요."},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.name);
        openChatSaying(folder, l.language, l.knows, QStringLiteral("meeting-chat-no-speech-") + QString::fromLatin1(l.name));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(stop());
    }
}

// Share › "Save as Markdown…" opens the file dialog (which needs Qt's folder
// list model) from the keyboard, in the middle of the window.
TEST_F(Library, ShareOpensTheMarkdownSaveDialog)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_NO_FATAL_FAILURE(openSaveDialog(QStringLiteral("2B3C4D5E-6F70-4182-93A4-B5C6D7E8F901")));
    // The dialog saves: its accept button says so, with the note's file
    // name filled in.
    ASSERT_TRUE(waitFor([&] {
        const test::ScreenProbe seen = probe();
        bool saveButton = false, fileName = false;
        for (const test::ProbeItem& item : seen.items) {
            saveButton = saveButton || (item.role == "button" && item.text == "Save");
            fileName = fileName || item.text == "2025-09-21 weekly-product-sync.md";
        }
        return saveButton && fileName;
    }, kWaitTimeoutMs)) << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "share-save-dialog");
    EXPECT_TRUE(stop());
}

// Share › "Save as Markdown…" saves through the file dialog: a new name
// typed into its file name field and Save write the note's Markdown (its
// title and summary) to that file, and the dialog closes.
TEST_F(Library, SaveAsMarkdownWritesTheNoteWhereTheDialogSays)
{
    setLanguage(OvikLanguageChoice::english);
    const QString saved = home().home() + QStringLiteral("/Documents/sync-notes.md");
    ASSERT_NO_FATAL_FAILURE(openSaveDialog(QStringLiteral("2B3C4D5E-6F70-4182-93A4-B5C6D7E8F902")));

    // The file name field holds the suggested name; a new one replaces it.
    std::optional<test::ProbeItem> field;
    ASSERT_TRUE(waitFor([&] {
        field = waitForItem("fileNameTextField", 1000);
        return field && field->text == "2025-09-21 weekly-product-sync.md";
    }, kWaitTimeoutMs)) << probe().describe().toStdString();
    clickItem(*field);
    display().chord({XK_Control_L}, 'a');
    for (const char c : QByteArray("sync-notes.md"))
        display().tap(quint32(c));
    ASSERT_TRUE(waitFor([&] {
        field = waitForItem("fileNameTextField", 1000);
        return field && field->text == "sync-notes.md";
    }, kWaitTimeoutMs)) << "the typed name is not in the field: " << (field ? field->text.toStdString() : "no field");
    keepScreenshot(waitForWindow("^OVIK$"), "save-dialog-named");

    // Save: the button the dialog names so.
    std::optional<test::ProbeItem> saveButton;
    for (const test::ProbeItem& item : probe().items)
        if (item.role == "button" && item.text == "Save")
            saveButton = item;
    ASSERT_TRUE(saveButton) << probe().describe().toStdString();
    clickItem(*saveButton);

    ASSERT_TRUE(waitForTrace("^library: note saved as Markdown$")) << "nothing saved";
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no file at " << saved.toStdString() << "; Documents holds "
                                                << QDir(home().home() + "/Documents").entryList(QDir::Files).join(", ").toStdString();
    const QString markdown = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(markdown.contains("Weekly product sync")) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains("ship the beta")) << markdown.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home().home() + "/Documents/2025-09-21 weekly-product-sync.md"));
    EXPECT_TRUE(waitForItemGone("fileNameTextField")) << "the dialog stayed open";
    EXPECT_TRUE(stop());
}

// Two meetings of one day with one title, saved in turn through Share ›
// "Save as Markdown…": the second is offered a name of its own, so both
// files are kept, and a line under the chips says where each went. Typing
// the first one's name for the second note asks before anything is
// replaced: Cancel goes back to the dialog with the file untouched, Replace
// writes the second note over it.
TEST_F(Library, TwoSameTitledMeetingsSavedInTurnKeepBothFilesAndAReplaceAsks)
{
    setLanguage(OvikLanguageChoice::english);
    const QString morning = QStringLiteral("2B3C4D5E-6F70-4182-93A4-B5C6D7E8F903");
    const QString afternoon = QStringLiteral("2B3C4D5E-6F70-4182-93A4-B5C6D7E8F904");
    seedMeeting(storePath(), morning, QTime(9, 30));
    seedMeeting(storePath(), afternoon, QTime(16, 45));
    const QString documents = home().home() + QStringLiteral("/Documents");
    writeHomeFile("Documents/other.txt", "not a note");
    const QString first = documents + QStringLiteral("/2025-09-21 weekly-product-sync.md");
    const QString second = documents + QStringLiteral("/2025-09-21 weekly-product-sync (2).md");
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();

    // Share › "Save as Markdown…" on the open page; the dialog's file name
    // field once it holds `suggested`.
    const auto openDialog = [&](const QString& suggested) -> std::optional<test::ProbeItem> {
        const std::optional<test::ProbeItem> share = waitForItem("shareChip");
        if (!share)
            return std::nullopt;
        clickItem(*share);
        if (!clickItemNamed("shareSave"))
            return std::nullopt;
        std::optional<test::ProbeItem> field;
        waitFor([&] {
            field = waitForItem("fileNameTextField", 1000);
            return field && field->text == suggested;
        }, kWaitTimeoutMs);
        if (!field || field->text != suggested)
            ADD_FAILURE() << "suggested " << (field ? field->text.toStdString() : "nothing") << ", not "
                          << suggested.toStdString();
        return field;
    };
    const auto pressSave = [&]() -> ::testing::AssertionResult {
        for (const test::ProbeItem& item : probe().items)
            if (item.role == "button" && item.text == "Save") {
                clickItem(item);
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << "no Save button:\n" << probe().describe().toStdString();
    };
    // Opens the page of the list's row `index` (the newest first).
    const auto openRow = [&](int index, const QString& folder) -> ::testing::AssertionResult {
        std::optional<test::ProbeItem> row;
        waitFor([&] {
            QList<test::ProbeItem> rows = probe().itemsNamed("sessionRow");
            std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.screenRect.y() < b.screenRect.y(); });
            if (rows.size() < 2)
                return false;
            row = rows[index];
            return true;
        }, kWaitTimeoutMs);
        if (!row)
            return ::testing::AssertionFailure() << "not two rows";
        clickItem(*row);
        return waitForTrace("^library: page " + QRegularExpression::escape(folder) + "$");
    };

    // The afternoon meeting's note under the plain name.
    ASSERT_TRUE(openRow(0, afternoon));
    ASSERT_TRUE(openDialog("2025-09-21 weekly-product-sync.md"));
    keepScreenshot(waitForWindow("^OVIK$"), "save-first");
    ASSERT_TRUE(pressSave());
    ASSERT_TRUE(waitForTrace("^library: note saved as Markdown$"));
    EXPECT_TRUE(waitForText("shareSavedText", "Saved to ~/Documents/2025-09-21 weekly-product-sync.md."))
        << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "saved-line");
    EXPECT_TRUE(contents(first).contains("16:45")) << contents(first).toStdString();

    // The morning meeting's: a name of its own, both files kept.
    ASSERT_TRUE(openRow(1, morning));
    EXPECT_TRUE(waitForItemGone("shareSaved")) << "the line of the other recording stayed";
    ASSERT_TRUE(openDialog("2025-09-21 weekly-product-sync (2).md"));
    ASSERT_TRUE(pressSave());
    EXPECT_TRUE(waitForText("shareSavedText", "Saved to ~/Documents/2025-09-21 weekly-product-sync (2).md."));
    EXPECT_TRUE(contents(second).contains("09:30")) << contents(second).toStdString();
    EXPECT_TRUE(contents(first).contains("16:45")) << "the first file was replaced";

    // The first file's name typed in: asked first; Cancel goes back to the
    // dialog and leaves the file as it was.
    const auto typeFirstName = [&]() -> ::testing::AssertionResult {
        std::optional<test::ProbeItem> field = openDialog("2025-09-21 weekly-product-sync (3).md");
        if (!field)
            return ::testing::AssertionFailure() << "no dialog";
        // The field emptied first (a select-all the busy server took late is
        // tried again), then the name typed in.
        const auto fieldSays = [&](const QString& text, int timeoutMs) {
            return waitFor([&] {
                field = waitForItem("fileNameTextField", 1000);
                return field && field->text == text;
            }, timeoutMs);
        };
        bool emptied = false;
        for (int attempt = 0; attempt < 3 && !emptied && field; ++attempt) {
            clickItem(*field);
            display().chord({XK_Control_L}, 'a');
            display().tap(XK_BackSpace);
            emptied = fieldSays(QString(), 5000);
        }
        if (!emptied)
            return ::testing::AssertionFailure() << "the field could not be emptied";
        display().typeText("2025-09-21 weekly-product-sync.md");
        if (!fieldSays("2025-09-21 weekly-product-sync.md", kWaitTimeoutMs))
            return ::testing::AssertionFailure() << "the typed name is not in the field: "
                                                 << (field ? field->text.toStdString() : "no field");
        return pressSave();
    };
    ASSERT_TRUE(typeFirstName());
    const std::optional<test::ProbeItem> question =
        waitForText("replaceFileMessage", "“~/Documents/2025-09-21 weekly-product-sync.md” already exists.");
    ASSERT_TRUE(question) << probe().describe().toStdString();
    EXPECT_TRUE(expectOnScreen({"replaceFileCancel", "replaceFileConfirm"}));
    keepScreenshot(waitForWindow("^OVIK$"), "replace-question");
    EXPECT_TRUE(contents(first).contains("16:45")) << "replaced before the answer";
    ASSERT_TRUE(clickItemNamed("replaceFileCancel"));
    EXPECT_TRUE(waitForItem("fileNameTextField")) << "not back in the dialog";
    EXPECT_TRUE(contents(first).contains("16:45")) << "replaced after Cancel";

    // Asked again, Replace writes the morning's note over it.
    ASSERT_TRUE(pressSave());
    ASSERT_TRUE(clickItemNamed("replaceFileConfirm"));
    ASSERT_TRUE(waitForTrace("^library: note saved as Markdown, replacing the file$"));
    EXPECT_TRUE(contents(first).contains("09:30")) << contents(first).toStdString();
    EXPECT_TRUE(waitForText("shareSavedText", "Saved to ~/Documents/2025-09-21 weekly-product-sync.md."));
    EXPECT_EQ(QDir(documents).entryList({"*.md"}, QDir::Files).size(), 2);
    EXPECT_TRUE(stop());
}

// A meeting from long ago (past the 30 days kept by default): when the home
// window appears, the janitor's automatic run removes its audio file, keeps
// its notes and transcript, and remembers when it ran.
TEST_F(Library, TheHomeWindowsJanitorRunDropsExpiredAudio)
{
    setLanguage(OvikLanguageChoice::english);
    const QString folder = QStringLiteral("2B3C4D5E-6F70-4819-92A3-B4C5D6E7F809");
    seedMeeting(storePath(), folder);
    const QString audio = writeMeetingAudio(folder);
    ASSERT_FALSE(audio.isEmpty());

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(audio); }, kWaitTimeoutMs))
        << "the expired audio is still there";
    EXPECT_TRUE(waitFor([&] { return settings().contains(QStringLiteral("storageJanitorLastRun")); }, kWaitTimeoutMs));
    EXPECT_TRUE(stop());
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM RecordingSession").toInt(), 1);
    EXPECT_GT(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0);
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM SessionNote").toInt(), 1);
}

// A meeting made here whose audio the janitor removed: its page says the
// audio was cleared after its retention period and what is kept, and offers
// no Download (this is the device that recorded it, and the audio is gone);
// the store keeps when it was cleared.
TEST_F(Library, AMeetingWhoseAudioTheJanitorRemovedIsToldSoAndOffersNoDownload)
{
    setLanguage(OvikLanguageChoice::english);
    const QString folder = QStringLiteral("7C8D9EA0-B1C2-4D3E-8F40-5162738495A6");
    seedMeeting(storePath(), folder);  // of September 2025, past the 30 days kept
    const QString audio = writeMeetingAudio(folder);
    ASSERT_FALSE(audio.isEmpty());

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(audio); }, kWaitTimeoutMs)) << "the janitor did not run";
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"sessionDetailView", "audioBar", "retentionNotice", "audioRelayControls"}));
    EXPECT_TRUE(waitForText("retentionDetail",
                            "The transcript and notes are kept. Change the retention period in Settings › Storage."));
    const test::ScreenProbe seen = probe();
    for (const char* absent : {"downloadAudioButton", "otherDeviceNotice", "player", "sendAudioButton"})
        EXPECT_FALSE(seen.item(absent)) << absent << " on the page of a recording made here";
    keepScreenshot(waitForWindow("^OVIK$"), "audio-cleared-here");
    EXPECT_TRUE(stop());
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM RecordingSession WHERE audioClearedAt IS NOT NULL").toInt(), 1);
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM AudioAsset").toInt(), 0);
}

// A recording that captured no audio (its two channel files hold nothing
// but their container): no player to play nothing, nothing to send.
TEST_F(Library, ARecordingThatCapturedNoAudioOffersNoPlayerAndNothingToSend)
{
    setLanguage(OvikLanguageChoice::korean);
    const QString folder = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
    seedBareRecording(storePath(), folder);
    {
        const QString recordingFolder = sessionsDirectory() + QLatin1Char('/') + folder;
        ASSERT_TRUE(QDir().mkpath(recordingFolder));
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        RecordingSession* session = container->mainContext()->fetch(FetchDescriptor<RecordingSession>()).value(0);
        ASSERT_TRUE(session);
        for (const auto& [channel, name] : {std::pair{CaptureChannel::microphone, QStringLiteral("microphone.m4a")},
                                            std::pair{CaptureChannel::systemAudio, QStringLiteral("systemAudio.m4a")}}) {
            QFile file(recordingFolder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(700, '\0')) == 700);
            session->appendToAudioAssets(new AudioAsset(channel, folder + QLatin1Char('/') + name, 0));
        }
        container->mainContext()->save();
    }
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"sessionDetailView", "audioBar", "noAudioNotice", "audioRelayControls"}));
    EXPECT_TRUE(waitForText("noAudioTitle", QString::fromUtf8("이 녹음에는 소리가 담기지 않았어요")));
    const test::ScreenProbe seen = probe();
    for (const char* absent : {"player", "playButton", "sendAudioButton", "downloadAudioButton", "retentionNotice"})
        EXPECT_FALSE(seen.item(absent)) << absent << " on the page of a recording without audio";
    keepScreenshot(waitForWindow("^OVIK$"), "no-audio-captured");
    EXPECT_TRUE(stop());
}

namespace {

// The title of the list row that is drawn as selected; empty when no row is.
QString selectedRowTitle(const test::ScreenProbe& seen)
{
    const std::optional<test::ProbeItem> mark = seen.item("selectedRowMark");
    if (!mark)
        return {};
    for (const test::ProbeItem& row : seen.itemsNamed("sessionRow", mark->window))
        if (seen.liesInside(*mark, row))
            if (const std::optional<test::ProbeItem> title = seen.itemInside(row, "rowTitle"))
                return title->text;
    return {};
}

} // namespace

// With a meeting selected, a new recording is started and stopped by its
// URL commands: the saved recording's page opens and its row is the one
// drawn as selected (not the meeting chosen before); its playback bar shows
// the channel file's length as the total before anything is played.
TEST_F(Library, ASavedRecordingIsTheSelectedRowAndItsTotalShowsBeforePlay)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    settings().setBool("includeSystemAudio", false);
    const QString older = QStringLiteral("6A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    seedMeeting(storePath(), older);
    ASSERT_FALSE(writeMeetingAudio(older).isEmpty());

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return selectedRowTitle(seen) == "Weekly product sync"; },
                              "the seeded meeting selected"));

    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    // A recording of a few seconds, so that its length cannot pass for the
    // bar's one-second placeholder.
    QElapsedTimer recording;
    recording.start();
    waitFor([&] { return recording.elapsed() > 4500; }, 10000);
    ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);

    QString folder;
    QString title;
    double seconds = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            const QList<QVariantList> rows = store.rows(
                "SELECT s.directoryName, s.title, MAX(a.duration) FROM RecordingSession s JOIN AudioAsset a "
                "ON a._owner = s.id WHERE s.directoryName != '" + older + "' GROUP BY s.id");
            if (rows.size() != 1)
                return false;
            folder = rows[0][0].toString();
            title = rows[0][1].toString();
            seconds = rows[0][2].toDouble();
            return true;
        },
        90000))
        << "no recording was saved";
    ASSERT_TRUE(waitForTrace("^library: page " + QRegularExpression::escape(folder) + "$", 90000));
    ASSERT_GT(seconds, 3.0);

    // The list's highlight is on the saved recording's row.
    EXPECT_TRUE(waitForScreen([&](const test::ScreenProbe& seen) { return selectedRowTitle(seen) == title; },
                              "the saved recording's row selected"))
        << "selected: " << selectedRowTitle(probe()).toStdString() << ", saved: " << title.toStdString();
    // Its total before any play: the file's length in minutes and seconds
    // (the stored length, give or take the second it was rounded in).
    QStringList totals;
    for (int s : {int(seconds) - 1, int(seconds), int(seconds) + 1})
        totals << QStringLiteral("0:%1").arg(s, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> total = seen.item("totalTime");
            return total && totals.contains(total->text);
        },
        "the total " + totals.join(" or ")));
    const std::optional<test::ProbeItem> elapsed = waitForItem("currentTime");
    ASSERT_TRUE(elapsed);
    EXPECT_EQ(elapsed->text, "0:00");
    keepScreenshot(waitForWindow("^OVIK$"), "saved-recording-selected");
    EXPECT_TRUE(stop());
}

// "Pull attendees from your calendar" with no Composio key: the card says
// what the lookup needs and where to add it, here in Korean; nothing is
// asked of any calendar.
TEST_F(Library, PullAttendeesWithoutAComposioKeySaysWhatItNeeds)
{
    setLanguage(OvikLanguageChoice::korean);
    seedMeeting(storePath(), QStringLiteral("8C3D4E5F-6071-4283-9495-B6C7D8E9F0A1"));
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(selectRow(QStringLiteral("Weekly product sync")));
    ASSERT_TRUE(clickItemNamed("pullAttendeesButton"));
    const std::optional<test::ProbeItem> why = waitForText(
        "calendarError", QString::fromUtf8("캘린더에서 참석자를 가져오려면 Composio 키가 필요해요 — 설정 › 커넥터에서 "
                                           "키를 넣고 Google Calendar를 연결해 주세요."));
    ASSERT_TRUE(why) << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "pull-attendees-without-a-key");
    EXPECT_EQ(composio.requestCount(), 0);
    EXPECT_TRUE(stop());
}

// "Send now" with no Gmail connected: the chip says "Failed" and the line
// under the chips says why and what to connect; Escape puts it away.
TEST_F(Library, SendNowWithoutGmailSaysWhatToConnect)
{
    setLanguage(OvikLanguageChoice::english);
    seedMeeting(storePath(), QStringLiteral("7B2C3D4E-5F60-4172-8384-A5B6C7D8E9F0"));
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(clickItemNamed("quickSendChip"));
    const std::optional<test::ProbeItem> why =
        waitForText("actionProblemText", "No Gmail connector — connect Gmail in Settings › Connectors.");
    ASSERT_TRUE(why) << probe().describe().toStdString();
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> chip = seen.item("quickSendChip");
            return chip && seen.itemInside(*chip, "chipTitle", "Failed");
        },
        "the chip showing Failed"));
    keepScreenshot(waitForWindow("^OVIK$"), "send-now-without-gmail");
    display().tap(XK_Escape);
    EXPECT_TRUE(waitForItemGone("actionProblemText"));
    EXPECT_TRUE(stop());
}

// Share › "E-mail…" with no mail program: the reason is a line of the page
// under the chips — it covers no chip, the chip under it still takes a
// click, and Escape closes it.
TEST_F(Library, EmailWithoutAMailProgramSaysSoUnderTheChips)
{
    setLanguage(OvikLanguageChoice::english);
    seedMeeting(storePath(), QStringLiteral("8C3D4E5F-6071-4283-9495-B6C7D8E9F0A1"));
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(clickItemNamed("shareChip"));
    ASSERT_TRUE(clickItemNamed("shareEmail"));
    const std::optional<test::ProbeItem> why = waitForText("actionProblemText", "No mail program is set up.");
    ASSERT_TRUE(why) << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "email-without-mail-program");

    // Below every chip of the action row, over none of them.
    const test::ScreenProbe seen = probe();
    const std::optional<test::ProbeItem> row = seen.item("actionRow");
    const std::optional<test::ProbeItem> line = seen.item("actionProblem");
    ASSERT_TRUE(row && line) << seen.describe().toStdString();
    EXPECT_GE(line->screenRect.top() + 1, row->screenRect.bottom());
    EXPECT_TRUE(line->layer.isEmpty()) << "in a popup: " << line->layer.toStdString();

    display().tap(XK_Escape);
    EXPECT_TRUE(waitForItemGone("actionProblemText"));

    // Shown again, it takes no click meant for the chips: Share opens its
    // menu at the first press.
    ASSERT_TRUE(clickItemNamed("shareChip"));
    ASSERT_TRUE(clickItemNamed("shareEmail"));
    ASSERT_TRUE(waitForText("actionProblemText", "No mail program is set up."));
    ASSERT_TRUE(waitForItemGone("shareEmail"));
    ASSERT_TRUE(clickItemNamed("shareChip"));
    EXPECT_TRUE(waitForItem("shareCopy")) << "the press did not reach the chip";
    EXPECT_TRUE(stop());
}

// Copies and the e-mail are the text as it was said: the row menu's and the
// page's "Copy transcript", "Copy notes", Share › "Copy" and the body Share ›
// "E-mail…" hands the mail program, read back from the X clipboard and from
// the mail program's arguments, hold no Markdown escape, for titles that
// hold markup.
TEST_F(Library, CopiesAndTheEmailHoldTheTextAsItWasSaid)
{
    setLanguage(OvikLanguageChoice::english);
    seedMarkupMeetings(storePath());
    // The mail program: writes the mailto: link it is handed.
    const QString mailto = home().home() + QStringLiteral("/mailto.txt");
    const QString mailer = writeHomeFile("bin/mailer", "#!/bin/sh\nprintf '%s' \"$1\" > \"$HOME/mailto.txt\"\n");
    ASSERT_TRUE(QFile::setPermissions(mailer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    setEnvironment(QStringLiteral("MAILER"), mailer);
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();


    // Waits for the clipboard to hold `expected`.
    const auto clipboardHolds = [this](const QString& expected, const char* after) {
        std::optional<QString> text;
        const bool held = waitFor([&] { return (text = clipboardText()) == expected; }, kWaitTimeoutMs);
        EXPECT_TRUE(held) << "after " << after << ", the clipboard holds\n"
                          << text.value_or(QStringLiteral("(nothing)")).toStdString() << "\ninstead of\n"
                          << expected.toStdString();
        return held;
    };
    const auto transcript = [](const QString& title) {
        return QStringLiteral("# ") + title + QStringLiteral("\n\n**Me**: ") + kSaid;
    };

    // Selects the row of `title` (which opens its page), puts the keyboard
    // in the list with Tab and opens the row's menu with the Menu key.
    const auto openRowMenu = [this](const QString& title) -> ::testing::AssertionResult {
        if (::testing::AssertionResult selected = selectRow(title); !selected)
            return selected;
        if (::testing::AssertionResult tabbed = tabIntoTheRecordingsList(); !tabbed)
            return tabbed;
        display().tap(XK_Menu);
        if (!waitForItem("rowMenu"))
            return ::testing::AssertionFailure() << "no row menu:\n" << probe().describe().toStdString();
        return ::testing::AssertionSuccess();
    };

    // Each row's menu: "Copy transcript".
    for (const QString& title : kMarkupTitles) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(openRowMenu(title));
        const std::optional<test::ProbeItem> item = waitForItem("copyTranscriptItem");
        ASSERT_TRUE(item) << probe().describe().toStdString();
        EXPECT_TRUE(item->enabled);
        ASSERT_TRUE(clickWhenStill("copyTranscriptItem"));
        ASSERT_TRUE(waitForItemGone("rowMenu"));
        clipboardHolds(transcript(title), "the row's Copy transcript");
    }

    // The last one's page (its row is selected): its chips, Share › "Copy"
    // and the e-mail.
    const QString title = kMarkupTitles.last();
    const QString notes = QStringLiteral("# ") + title + QStringLiteral("\n\n2025-09-21 12:00 · 5m\n\n## Summary\nR&D budget\n\n"
                                                                        "## Decisions\n- Ship #3 & <b>go</b>");
    ASSERT_TRUE(clickWhenStill("copyTranscriptChip"));
    clipboardHolds(transcript(title), "the page's Copy transcript");
    ASSERT_TRUE(clickWhenStill("copyNotesChip"));
    clipboardHolds(notes, "the page's Copy notes");
    ASSERT_TRUE(clickWhenStill("copyTranscriptChip"));
    clipboardHolds(transcript(title), "the page's Copy transcript");
    ASSERT_TRUE(clickWhenStill("shareChip"));
    // The open menu stays where it opened while the copy chips' "Copied"
    // goes (the chips keep their places too): a press aimed at "Copy"
    // lands on it.
    const std::optional<test::ProbeItem> opened = waitForItem("shareCopy");
    ASSERT_TRUE(opened) << probe().describe().toStdString();
    std::optional<QRectF> settled;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<QRectF> before = settled;
            const std::optional<test::ProbeItem> item = seen.item("shareCopy");
            settled = item ? std::optional(item->screenRect) : std::nullopt;
            const QList<test::ProbeItem> titles = seen.itemsNamed("copyTitle");
            const bool feedback = std::any_of(titles.cbegin(), titles.cend(), [](const test::ProbeItem& title) {
                return title.text == QLatin1String("Copied");
            });
            return settled && settled == before && !feedback;
        },
        "the copy chips' feedback over, the menu still open"));
    EXPECT_TRUE(*settled == opened->screenRect) << "the open menu moved from " << opened->screenRect.x() << ","
                                                << opened->screenRect.y() << " to " << settled->x() << ","
                                                << settled->y();
    ASSERT_TRUE(clickWhenStill("shareCopy"));
    // The menu closes before it opens again: a click on the closing one's
    // item would be lost.
    ASSERT_TRUE(waitForItemGone("shareCopy"));
    clipboardHolds(notes, "Share › Copy");

    ASSERT_TRUE(clickWhenStill("shareChip"));
    ASSERT_TRUE(clickWhenStill("shareEmail"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(mailto).size() > 0; }, kWaitTimeoutMs)) << "no mail program started; seen:\n" << probe().describe().toStdString();
    QFile link(mailto);
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    const QUrlQuery query(QUrl(QString::fromUtf8(link.readAll())));
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), title);
    // The mail program's link carries line breaks as CR LF.
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded).replace("\r\n", "\n"), notes);

    // A row's "Copy notes" too.
    ASSERT_TRUE(openRowMenu(title));
    ASSERT_TRUE(clickWhenStill("copyNotesItem"));
    clipboardHolds(notes, "the row's Copy notes");
    EXPECT_TRUE(stop());
}

// In Korean, the meeting page and its list write every date the same way,
// with the year for a date of another year: the header, the list row and
// the due date of an action item.
TEST_F(Library, DatesOfAnotherYearShowTheYearInOneKoreanForm)
{
    setLanguage(OvikLanguageChoice::korean);
    seedActionItems(storePath(), QStringLiteral("9D4E5F60-7182-4394-A5B6-C7D8E9F0A1B2"));
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    openLibrary();
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    EXPECT_TRUE(waitForText("headerDate", QString::fromUtf8("2025년 9월 22일 오전 10:00")))
        << probe().describe().toStdString();
    EXPECT_TRUE(waitForText("rowDate", QString::fromUtf8("2025년 9월 22일")));
    EXPECT_TRUE(waitForText("dueText", QString::fromUtf8("2025년 9월 26일")));
    keepScreenshot(waitForWindow("^OVIK$"), "korean-dates");
    EXPECT_TRUE(stop());
}
