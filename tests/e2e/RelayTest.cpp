// The relay in the running program: two devices, each a real `ovik` with a
// home of its own, meet through one fake of the repository contents API.
#include "Harness.h"

#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "FakeContentsApi.h"

#include <QDir>
#include <QFileInfo>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using Relay = OvikE2eTest;

const QString kFolder = QStringLiteral("8C1D2E3F-4A5B-4C6D-8E7F-90A1B2C3D4E5");

// A finished meeting with a transcript and notes in a store file.
void seedMeeting(const QString& storePath)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Quarterly planning"), SessionSource::macMeeting, kFolder,
                                         QDateTime(QDate(2026, 2, 10), QTime(15, 0), Qt::UTC));
    session->setState(SessionState::ready);
    session->setDuration(1800);
    context->insert(session);
    session->appendToSegments(new StoredSegment(QStringLiteral("Let's set the goals for the quarter."), 1, 5,
                                                CaptureChannel::microphone, QStringLiteral("Speaker 1"), true));
    auto* note = new SessionNote(QStringLiteral("- goals"));
    note->setSummaryMarkdown(QStringLiteral("Three goals agreed."));
    session->setNote(note);
    session->setUpdatedAt(QDateTime(QDate(2026, 2, 10), QTime(15, 40), Qt::UTC));
    context->save();
}

bool waitLong(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, kStartTimeoutMs * 2);
}

} // namespace

TEST_F(Relay, AFinishedMeetingInOneDevicesStoreReachesTheOthers)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    const QString relayFile = QStringLiteral("sessions/") + kFolder + QStringLiteral(".json");

    // Device A: its store holds the finished meeting.
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    seedMeeting(storePath());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] { return api.file(relayFile).has_value(); })) << api.commitMessages().join(", ").toStdString();
    EXPECT_TRUE(api.commitMessages().contains(QStringLiteral("sync from mac")));
    EXPECT_TRUE(api.commitMessages().contains(QStringLiteral("session sync from mac")));
    EXPECT_TRUE(waitLong([&] { return api.file(QStringLiteral("devices/mac.json")).has_value(); }));
    ASSERT_TRUE(stop());
    for (const test::HttpRequest& request : github.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + api.token().toUtf8());
        EXPECT_FALSE(request.target.contains(api.token().toUtf8())) << "the token never goes into a URL";
    }
    EXPECT_TRUE(filesContaining(api.token().toUtf8()).filter(QStringLiteral(".log")).isEmpty())
        << "the token is in no log";

    // Device B: a home of its own (A's folders are put aside; the key ring
    // of the desktop session stays, with the same account's token).
    for (const QString& folder : {home().dataHome() + QStringLiteral("/OvikVoiceBeta"),
                                  home().dataHome() + QStringLiteral("/OvikVoice"),
                                  home().configHome() + QStringLiteral("/ovik")}) {
        if (QFileInfo::exists(folder)) {
            ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-device-a"))) << folder.toStdString();
        }
    }
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("githubHost"), github.baseUrl());
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    const int sessionPushes = int(api.commitMessages().count(QStringLiteral("session sync from mac")));
    ASSERT_TRUE(start());
    // B takes the file in, saves, and (its first pass) writes it back once.
    ASSERT_TRUE(waitLong([&] {
        return api.commitMessages().count(QStringLiteral("session sync from mac")) > sessionPushes;
    })) << api.commitMessages().join(", ").toStdString();
    ASSERT_TRUE(stop());

    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
    const QList<RecordingSession*> sessions = container->mainContext()->fetch(FetchDescriptor<RecordingSession>());
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0]->directoryName(), kFolder);
    EXPECT_EQ(sessions[0]->title(), "Quarterly planning");
    EXPECT_EQ(sessions[0]->state(), SessionState::ready);
    ASSERT_EQ(sessions[0]->segments().size(), 1);
    EXPECT_EQ(sessions[0]->segments()[0]->text(), "Let's set the goals for the quarter.");
    ASSERT_TRUE(sessions[0]->note());
    EXPECT_EQ(sessions[0]->note()->summaryMarkdown().value_or(QString()), "Three goals agreed.");
    EXPECT_TRUE(sessions[0]->audioAssets().isEmpty());
}
