// The meeting library in the running program: a finished meeting in the
// store shows its row and page; the Delete key removes it with its folder.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/MeetingNotes.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <X11/keysym.h>

#include <cstdlib>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// The left edge of the meeting page: the sidebar (240 and a line), then the
// list (300 and a line).
constexpr int kPageLeft = 542;

class Library : public OvikE2eTest {
protected:
    // The sidebar's Library row: the list, with the keyboard in it.
    void openLibrary()
    {
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    }
};



const QRgb kSpeakerGreen = QColor(QStringLiteral("#34c759")).rgb();  // the name colour of "Me"

// A finished meeting with a transcript, notes and one channel file, written
// into the default account's store before the program starts.
void seedMeeting(const QString& storePath, const QString& folder)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Weekly product sync"), SessionSource::macMeeting, folder,
                                         QDateTime(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime));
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



// The rows of `image` right of the list that hold the name
// colour of "Me", in runs of neighbouring rows: the owner group's dot, then
// the flag of the user's item.
QList<std::pair<int, int>> greenRuns(const QImage& image)
{
    QList<std::pair<int, int>> runs;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        bool green = false;
        for (int x = kPageLeft; x < rgb.width() && !green; ++x) {
            const QRgb p = rgb.pixel(x, y);
            green = std::abs(qRed(p) - qRed(kSpeakerGreen)) <= 20 && std::abs(qGreen(p) - qGreen(kSpeakerGreen)) <= 20
                    && std::abs(qBlue(p) - qBlue(kSpeakerGreen)) <= 20;
        }
        if (!green)
            continue;
        if (!runs.isEmpty() && runs.last().second >= y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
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
    display().tap(XK_Down);
    // The memory view passed on the way to the library has green faces of its
    // own: the page counts once its violet "Weave insights" button is gone.
    const QImage page = waitForScreenshot([](const QImage& p) {
        return greenRuns(p).size() >= 2 && pixelsNear(p, qRgb(141, 112, 232), 12) < 50;
    });
    keepScreenshot(page, "action-items");
    const QList<std::pair<int, int>> runs = greenRuns(page);
    ASSERT_GE(runs.size(), 2) << "no action items card with the user's group";
    // "Add all" sits at the right end of the banner between the group's title
    // and the user's item.
    const QList<XDisplay::Window> windows = display().windowsOf(pid());
    ASSERT_FALSE(windows.isEmpty());
    const int bannerY = (runs[0].second + runs[1].first) / 2;
    display().click(windows.first().x + page.width() - 70, windows.first().y + bannerY);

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

TEST_F(Library, FinishedMeetingShowsItsPageAndTheDeleteKeyRemovesIt)
{
    setLanguage(OvikLanguageChoice::english);
    const QString folder = QStringLiteral("5F0C7A2E-1B2D-4C8E-9A51-3D2F6B7C8E90");
    seedMeeting(storePath(), folder);
    const QString recordingFolder = sessionsDirectory() + QLatin1Char('/') + folder;
    ASSERT_TRUE(QDir().mkpath(recordingFolder));
    QFile audio(recordingFolder + QStringLiteral("/microphone.m4a"));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(8192, 'a'));
    audio.close();

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);  // brings the window forward with the keyboard
    openLibrary();
    display().tap(XK_Down);               // selects the first row
    const QImage page = waitForScreenshot([](const QImage& p) { return pixelsNear(p, kSpeakerGreen, 20) > 40; });
    keepScreenshot(page, "meeting-page");
    ASSERT_GT(pixelsNear(page, kSpeakerGreen, 20), 40) << "the meeting page did not open";

    display().tap(XK_Delete);
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_TRUE(waitFor([&] { return store.value("SELECT COUNT(*) FROM RecordingSession").toInt() == 0; },
                        kWaitTimeoutMs))
        << "the recording is still in the store";
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(recordingFolder)) << "its folder is still there";
    EXPECT_TRUE(QFileInfo::exists(sessionsDirectory()));
    EXPECT_TRUE(stop());
}
