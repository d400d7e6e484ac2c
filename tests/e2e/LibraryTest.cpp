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

using namespace ovik;
using namespace ovik::e2e;

namespace {

using Library = OvikE2eTest;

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

} // namespace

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
