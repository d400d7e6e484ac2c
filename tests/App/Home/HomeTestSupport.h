/*
 * SetUp puts the fixture's own scheduler, tour and hub into process-wide slots, installs the
 * recording feature on that hub and then swaps fakes in for its sound sources, capture engine and
 * transcriber. The helpers work on that same hub and on the store context of the base fixture, so
 * what a helper saves is there for a controller from makeHome. TearDown stops a recording still
 * under way before it empties the slots.
 */
#pragma once

// A home window's world for the tests: a store file, the service hub with the
// recording feature on fake capture and transcription, a manual clock and a
// tour director of the test's own.
#include "../Recording/RecordingTestSupport.h"

#include "App/AppServices.h"
#include "App/Home/HomeController.h"
#include "App/Home/TourDirector.h"
#include "App/Recording/MeetingDetector.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RecordingHub.h"
#include "Core/AccountDefaults.h"
#include "Store/ChatLogEntry.h"
#include "Store/MemoryFact.h"

#include <memory>

namespace ovik {
void installRecordingFeature(AppServices& hub);
// SetUp does not call this; a test that wants the home feature on the hub installs it itself.
void installHomeFeature(AppServices& hub);
} // namespace ovik

namespace ovik::test {

class HomeTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        PassRetryScheduler::setSharedForTesting(&scheduler);
        TourDirector::setSharedForTesting(&tour);
        AppServices::setSharedForTesting(&hub);
        installRecordingFeature(hub);
        // The meeting detector that the hub's start-up starts asks no sound
        // server of the machine.
        if (auto* detector = hub.find<MeetingDetector>())
            detector->setSources({[] { return QList<MicActivity::MicUser>(); }, [] { return QList<QString>(); },
                                  [] { return QDateTime::currentDateTimeUtc(); }});
        // Borrowed from the hub, and there to be found only once the feature is installed.
        coordinator = hub.find<RecordingCoordinator>();
        coordinator->setCaptureEngine(engine);
        coordinator->setTranscriberFactory([](const QList<QString>& vocabulary) {
            return std::make_shared<FakeLiveTranscriber>(vocabulary);
        });
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp broke off before finding the coordinator, and gtest
        // runs TearDown even then.
        if (coordinator && coordinator->phase() != RecordingCoordinator::Phase::idle)
            coordinator->teardown();
        // The slots hold addresses of this fixture's members, which die right after TearDown; a
        // slot left set would dangle into the next test.
        AppServices::setSharedForTesting(nullptr);
        TourDirector::setSharedForTesting(nullptr);
        PassRetryScheduler::setSharedForTesting(nullptr);
        RecordingTest::TearDown();
    }

    std::unique_ptr<HomeController> makeHome() { return std::make_unique<HomeController>(hub, context()); }

    bool startRecording()
    {
        // The phase is waited for instead of being read straight after the call, so check the
        // result before relying on a running recording.
        hub.find<RecordingHub>()->startRecording({}, std::nullopt);
        return waitUntil([&] { return coordinator->phase() == RecordingCoordinator::Phase::recording; });
    }

    RecordingSession* addSession(const QString& title, const QDateTime& createdAt)
    {
        // A fresh id on each call keeps two sessions with the same title and time apart.
        auto* session = new RecordingSession(title, SessionSource::voiceMemo, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), createdAt);
        context()->insert(session);
        context()->save();
        return session;
    }

    ChatLogEntry* addTurn(const QString& conversation, const QString& role, const QString& text, const QDateTime& at,
                          const std::optional<QString>& project = std::nullopt)
    {
        auto* entry = new ChatLogEntry(role, text, conversation, project, std::nullopt, at);
        context()->insert(entry);
        context()->save();
        return entry;
    }

    // Members are destroyed in reverse order, so the hub goes before the tour and the scheduler.
    PassRetryScheduler scheduler;
    TourDirector tour{nullptr};
    AppServices hub{nullptr};
    RecordingCoordinator* coordinator = nullptr;
    std::shared_ptr<FakeCaptureEngine> engine = std::make_shared<FakeCaptureEngine>();
};

} // namespace ovik::test
