/*
 * Opens a store in a fresh temporary home before each test, closes it afterwards, and builds
 * recordings with a chosen number of children. Tests work through `context`, which comes from
 * `container`, so both are replaced together. Reopening the same path lets a test check what
 * reached the file rather than what is still in memory.
 */
#pragma once

#include "Core/CaptureTypes.h"
#include "Core/MeetingNotes.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"
#include "TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <memory>

namespace ovik::test {

// A fixture with a fresh home and a store file in it.
class StoreTest : public TempHomeTest {
protected:
    QString storePath() const { return QDir(m_dataHome).filePath(QStringLiteral("test.store")); }
    void SetUp() override
    {
        TempHomeTest::SetUp();
        m_dataHome = home().dataHome();
        container = ModelContainer::open(storePath());
        context = container->mainContext();
    }
    void TearDown() override
    {
        // The store closes while its folder still belongs to the test; the base class ends the
        // home after that.
        container.reset();
        TempHomeTest::TearDown();
    }
    // Closes the store and opens the same file again.
    void reopen()
    {
        // Without this reset the new store would be opened before the assignment destroyed the old
        // one, so two containers would hold the same file.
        container.reset();
        container = ModelContainer::open(storePath());
        context = container->mainContext();
    }

    static QDateTime at(qint64 secondsSince1970) { return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC); }

    // A session with `assets` audio assets, `segments` segments and a note.
    RecordingSession* makeSession(const QString& title, qint64 created, int assets = 0, int segments = 0,
                                  bool note = false)
    {
        auto* session = new RecordingSession(title, SessionSource::voiceMemo, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                             at(created));
        for (int i = 0; i < assets; ++i)
            session->appendToAudioAssets(new AudioAsset(i ? CaptureChannel::systemAudio : CaptureChannel::microphone,
                                                        session->directoryName() + QStringLiteral("/a.m4a"), 10));
        // The times run against the order of appending: three segments get 3 to 4, 2 to 3 and 1 to
        // 2, so append order and time order can be told apart.
        for (int i = 0; i < segments; ++i)
            session->appendToSegments(new StoredSegment(QStringLiteral("words %1").arg(i), segments - i, segments - i + 1,
                                                        CaptureChannel::microphone, std::nullopt, false));
        if (note)
            session->setNote(new SessionNote(QStringLiteral("rough")));
        // Not inserted yet: the caller hands the session to a context.
        return session;
    }

    std::unique_ptr<ModelContainer> container;
    ModelContext* context = nullptr;

private:
    QString m_dataHome;
};

} // namespace ovik::test
