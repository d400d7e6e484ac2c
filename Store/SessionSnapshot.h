#pragma once

#include "Core/MeetingNotes.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

namespace ovik {

// A self-contained picture of one recording: id, title, time, transcript as
// Markdown and its meeting notes. Written in the relay's JSON form (ISO 8601
// dates to the whole second, also inside the notes).
struct SessionSnapshot {
    QUuid id;
    QString title;
    QDateTime createdAt;
    QString transcriptMarkdown;
    std::optional<MeetingNotes> notes;

    SessionSnapshot() = default;
    SessionSnapshot(const QUuid& id, const QString& title, const QDateTime& createdAt,
                    const QString& transcriptMarkdown, const std::optional<MeetingNotes>& notes)
        : id(id), title(title), createdAt(createdAt), transcriptMarkdown(transcriptMarkdown), notes(notes)
    {
    }

    // {"id", "title", "createdAt", "transcriptMarkdown", "notes" (left out
    // when absent)}; the id in upper-case text.
    QJsonObject toJson() const;
    // No value when a required key is missing or a value has the wrong type
    // (also inside the notes); a null notes reads as absent, other keys are
    // ignored.
    static std::optional<SessionSnapshot> fromJson(const QJsonObject& object);

    QByteArray encode() const;
    static std::optional<SessionSnapshot> decode(const QByteArray& json);
};

// A place that recordings can be synchronised with. Recordings travel through
// the relay as session wires instead; nothing in the program implements this
// yet.
class SyncBackend {
public:
    virtual ~SyncBackend() = default;

    // Sends the snapshots of recordings that changed here.
    virtual QCoro::Task<void> push(QList<SessionSnapshot> snapshots) = 0;
    // The snapshots changed elsewhere since `since` (all of them without one).
    virtual QCoro::Task<QList<SessionSnapshot>> pull(std::optional<QDateTime> since) = 0;
};

} // namespace ovik
