/*
 * Gives the library's tests a temporary home with an open store, and short builders that fill it.
 * A test adds a session first and then hangs segments, a note or audio files on it; each of these
 * builders saves through the container's main context before it returns. Action items are the
 * exception: they are plain values, encoded as JSON when a note takes them. The context exists
 * only between SetUp and TearDown, so no builder that saves can run outside a test.
 */
#pragma once

#include "Core/MeetingNotes.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "App/Library/LibraryPasses.h"
#include "App/Library/LibraryText.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace,
// where QString lives.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ovik::test {

// A temporary home with a real store file, English texts, and the library's
// calls into the recording engine put back after each case.
class LibraryTest : public TempHomeTest {
protected:
    // The base class goes first because the store's path is taken from the home it sets up. A
    // failed ASSERT here keeps the test body from running with a null container.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        LibraryPasses::reset();
        // The chosen engine can transcribe, unless a case says otherwise.
        LibraryPasses::current().passAvailable = [] { return true; };
        QDir().mkpath(home().dataHome() + QStringLiteral("/store"));
        container = ModelContainer::open(home().dataHome() + QStringLiteral("/store/test.store"));
        ASSERT_TRUE(container);
    }
    void TearDown() override
    {
        // The store is let go before the base class takes down the home that holds its file.
        container.reset();
        LibraryPasses::reset();
        TempHomeTest::TearDown();
    }

    ModelContext* context() const { return container->mainContext(); }

    RecordingSession* addSession(const QString& title, const QString& folder = QString(),
                                 SessionState state = SessionState::ready,
                                 const QDateTime& createdAt = QDateTime(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime))
    {
        // Without a folder the name is the title in capitals, "Plan" giving "PLAN". Sessions with
        // the same title then share a folder name, so pass one where files must stay apart.
        auto* session = new RecordingSession(title, SessionSource::macMeeting,
                                             folder.isEmpty() ? title.toUpper() : folder, createdAt);
        session->setState(state);
        context()->insert(session);
        context()->save();
        return session;
    }

    StoredSegment* addSegment(RecordingSession* session, const QString& text, double start,
                              CaptureChannel channel = CaptureChannel::microphone,
                              const std::optional<QString>& key = std::nullopt, bool isFinal = true)
    {
        // Each segment lasts one second. No key and an empty key are different things: the
        // transcript falls back to the channel's label only for the first.
        auto* segment = new StoredSegment(text, start, start + 1, channel, key, isFinal);
        session->appendToSegments(segment);
        context()->save();
        return segment;
    }

    SessionNote* addNote(RecordingSession* session, const QString& summary = QString(),
                         const QList<MeetingNotes::ActionItem>& items = {}, const QList<QString>& decisions = {})
    {
        auto* note = new SessionNote(QString());
        // The test is for null, not empty: the default leaves the summary unset, while an empty
        // string that isn't null is still stored.
        if (!summary.isNull())
            note->setSummaryMarkdown(summary);
        if (!items.isEmpty())
            note->setActionItemsJSON(LibraryText::encodeActionItems(items));
        if (!decisions.isEmpty()) {
            // Decisions are stored as a compact JSON array of strings, so {"Go"} becomes ["Go"].
            QJsonArray array;
            for (const QString& decision : decisions)
                array.append(decision);
            note->setDecisionsJSON(QJsonDocument(array).toJson(QJsonDocument::Compact));
        }
        session->setNote(note);
        context()->save();
        return note;
    }

    // A channel file of `bytes` bytes in the recording's folder, and its asset.
    QString addAudio(RecordingSession* session, const QString& name, qint64 bytes, double duration)
    {
        const QString folder = sessionsDirectory() + QLatin1Char('/') + session->directoryName();
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'a'));
        file.close();
        // The asset keeps a path relative to the sessions directory, while the caller gets the
        // path of the file itself. Size and duration are independent, as the bytes are only
        // filler.
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone,
                                                    session->directoryName() + QLatin1Char('/') + name, duration));
        context()->save();
        return file.fileName();
    }

    static MeetingNotes::ActionItem item(const QString& text, const std::optional<QString>& assignee = std::nullopt,
                                         const std::optional<QDateTime>& due = std::nullopt)
    {
        MeetingNotes::ActionItem i;
        i.text = text;
        i.assigneeName = assignee;
        i.due = due;
        return i;
    }

    std::unique_ptr<ModelContainer> container;
};

} // namespace ovik::test
