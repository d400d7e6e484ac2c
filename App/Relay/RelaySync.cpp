#include "App/Relay/RelaySync.h"

#include "App/Recording/MeetingNotifications.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelayClock.h"
#include "Core/OffThread.h"
#include "Core/SafePath.h"
#include "Core/Sha256.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Store/ChatLogEntry.h"
#include "Store/ChatWire.h"
#include "Store/GitHubRelay.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/RelayCodec.h"
#include "Store/SessionDeletions.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"
#include "Store/SessionWire.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"
#include "Store/StoreError.h"
#include "Store/TaskTypes.h"
#include "Store/TaskWire.h"
#include "Store/TodoTask.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace ovik {

namespace {

RelaySync* g_override = nullptr;

constexpr double kTrashRetentionSeconds = 604800;
constexpr double kChatWindowSeconds = 2592000;
constexpr int kChatPushLimit = 60;
constexpr double kArrivedTaskDelay = 10;
constexpr double kClassifiedTaskDelay = 3;

const QString& tasksPath()
{
    static const QString path = QStringLiteral("tasks.json");
    return path;
}

QString commitMessage(const char* what)
{
    return QString::fromLatin1(what) + QString::fromLatin1(RelaySync::deviceName);
}

// A stored map of texts; anything else (absent, another type, a value that
// is not a text) reads as empty.
QHash<QString, QString> readMap(const UserDefaults& defaults, const QString& key)
{
    QHash<QString, QString> map;
    const std::optional<QVariant> stored = defaults.object(key);
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return map;
    const QVariantMap values = stored->toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// Writing the settings file rewrites all of it: a map equal to the one read
// at the start of the step is left alone.
void writeMap(const UserDefaults& defaults, const QString& key, const QHash<QString, QString>& map,
              const QHash<QString, QString>& stored)
{
    if (map == stored)
        return;
    QVariantMap values;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        values.insert(it.key(), it.value());
    UserDefaults(defaults).setObject(key, values);
}

// The order in which a to-do's state may only move forward between devices.
int stage(const std::optional<TaskState>& state)
{
    if (!state)
        return 0;
    switch (*state) {
    case TaskState::open: return 0;
    case TaskState::tossed: return 1;
    case TaskState::running: return 2;
    case TaskState::needsUser: return 3;
    case TaskState::failed: return 3;
    case TaskState::done: return 4;
    case TaskState::trashed: return 5;
    }
    return 0;
}

QJsonArray wiresToJson(const QList<TaskWire>& wires)
{
    QJsonArray array;
    for (const TaskWire& wire : wires)
        array.append(wire.toJson());
    return array;
}

// tasks.json as pulled: its records, and beside each its bytes as the file
// holds it, on which a tie is settled.
struct PulledTasks {
    QList<TaskWire> wires;
    QList<QByteArray> bytes;
};

std::optional<PulledTasks> decodeTasks(const QByteArray& bytes)
{
    std::optional<QList<TaskWire>> wires = TaskWire::decodeList(bytes);
    const std::optional<QJsonArray> array = RelayCodec::decodeArray(bytes);
    if (!wires || !array || array->size() != wires->size())
        return std::nullopt;
    PulledTasks pulled{std::move(*wires), {}};
    for (const QJsonValue& value : *array)
        pulled.bytes.append(RelayCodec::encode(value.toObject()));
    return pulled;
}

void saveQuietly(ModelContext& context)
{
    try {
        context.save();
    } catch (const std::exception&) {
        // The changes stay pending for a later save.
    }
}

// Worth sending: a transcript, a note, or a transcript a pass found empty
// (which tells the other devices not to wait for one).
bool hasContent(const RecordingSession& session)
{
    if (!session.segments().isEmpty())
        return true;
    return session.note() != nullptr || session.transcribedByAPass();
}

// A recording's wire as pulled, beside the bytes the relay holds: a tie is
// settled on those, not on this version's encoding of the wire.
struct PulledSession {
    SessionWire wire;
    QByteArray bytes;
};

std::optional<PulledSession> decodePulledSession(const QByteArray& bytes)
{
    std::optional<SessionWire> wire = SessionWire::decode(bytes);
    if (!wire)
        return std::nullopt;
    return PulledSession{std::move(*wire), bytes};
}

// How a pulled wire of a recording stands to the recording here when both
// changed in the same second. This device's bytes are those it uploads for
// the recording: what it sent, while the recording holds what it sent.
enum class Tie { none, theirsWins, oursWins, sameContent };

Tie tieOf(const PulledSession& theirs, const RecordingSession& held, const QDateTime& now)
{
    if (!SessionWire::sameSecond(theirs.wire.updatedAt, held.updatedAt())
        || theirs.wire.updatedAt > now.addSecs(RelaySync::futureSkewSeconds))
        return Tie::none;
    const SessionWire ours(held);
    if (ours.sameButForTheMilliseconds(theirs.wire) || ours.sameButForTheMilliseconds(theirs.wire.asStoredHere()))
        return Tie::sameContent;
    return theirs.wire.winsTieOver(theirs.bytes, ours, ours.encode()) ? Tie::theirsWins : Tie::oursWins;
}

// The relay's marks of recordings deleted on one of the devices: one file
// "<uid>.json" per recording ({deletedAt, uid}), beside the folder
// "sessions", where devices that do not know the marks never look.
const QString& deletedSessionsFolder()
{
    static const QString folder = QStringLiteral("deleted-sessions");
    return folder;
}

// The uid a relay file "<uid>.json" is named after; empty for another name.
QString uidOfFile(const QString& name)
{
    return name.endsWith(QLatin1String(".json")) ? name.chopped(5) : QString();
}

QHash<QString, QList<ChatLogEntry*>> groupChats(const QList<ChatLogEntry*>& entries)
{
    QHash<QString, QList<ChatLogEntry*>> groups;
    for (ChatLogEntry* entry : entries)
        groups[entry->conversationId()].append(entry);
    return groups;
}

} // namespace

// The coroutines of a pass. Each holds the relay weakly and owns copies of
// what it needs; stored objects are only touched on the main thread, where
// every step resumes.
class RelaySyncTasks {
public:
    static QCoro::Task<> tasks(QPointer<RelaySync> self, GitHubRelay relay, QPointer<ModelContext> context)
    {
        // Every awaited task is made before its co_await: GCC 12 mishandles
        // temporaries inside the co_await expression.
        auto read = relay.get<PulledTasks>(tasksPath(), &decodeTasks);
        GitHubRelay::Remote<PulledTasks> remote = co_await std::move(read);
        if (!self || !context)
            co_return;
        QList<TaskWire> merged = remote.value ? self->mergeTasks(remote.value->wires, *context, remote.value->bytes)
                                              : self->mergeTasks({}, *context);
        // A list the file already holds is not written again: every write is
        // a commit in the user's repository, and a pass runs every minute.
        if (remote.value && wiresToJson(merged) == wiresToJson(remote.value->wires))
            co_return;
        try {
            auto write = relay.put(tasksPath(), wiresToJson(merged), commitMessage("sync from "), remote.sha);
            co_await std::move(write);
            co_return;
        } catch (const GitHubRelay::RelayError& error) {
            if (error.kind() != GitHubRelay::RelayError::conflict)
                throw;
        }
        // Another device wrote the file after our read: merge its version
        // once more and write with its sha; a second failure fails the step.
        auto reread = relay.get<PulledTasks>(tasksPath(), &decodeTasks);
        remote = co_await std::move(reread);
        if (!self || !context)
            co_return;
        merged = remote.value ? self->mergeTasks(remote.value->wires, *context, remote.value->bytes)
                              : self->mergeTasks({}, *context);
        if (remote.value && wiresToJson(merged) == wiresToJson(remote.value->wires))
            co_return;
        auto rewrite = relay.put(tasksPath(), wiresToJson(merged), commitMessage("sync from "), remote.sha);
        co_await std::move(rewrite);
    }

    static QCoro::Task<> sessions(QPointer<RelaySync> self, GitHubRelay relay, QPointer<ModelContext> context)
    {
        if (!self || !context)
            co_return;
        const UserDefaults defaults = self->m_defaults;
        const QHash<QString, QString> storedShas = readMap(defaults, QString::fromLatin1(RelaySync::sessionShasKey));
        const QHash<QString, QString> storedPushed =
            readMap(defaults, QString::fromLatin1(RelaySync::sessionPushedHashesKey));
        QHash<QString, QString> shas = storedShas;
        QHash<QString, QString> pushed = storedPushed;

        QList<GitHubRelay::Entry> entries;
        try {
            auto listing = relay.list(QStringLiteral("sessions"));
            entries = co_await std::move(listing);
        } catch (const std::exception&) {
            co_return;
        }
        if (!self || !context)
            co_return;
        QHash<QString, QString> listing;
        for (const GitHubRelay::Entry& entry : entries)
            listing.insert(entry.name, entry.sha);
        // The marks of deleted recordings; unread, a deleted recording could
        // be taken in or sent again, so the step ends here as well.
        QHash<QString, QString> marks;  // uid to the sha of its mark
        try {
            auto listingMarks = relay.list(deletedSessionsFolder());
            const QList<GitHubRelay::Entry> markEntries = co_await std::move(listingMarks);
            for (const GitHubRelay::Entry& entry : markEntries)
                if (const QString uid = uidOfFile(entry.name); !uid.isEmpty())
                    marks.insert(uid, entry.sha);
        } catch (const std::exception&) {
            co_return;
        }
        if (!self || !context)
            co_return;
        const QHash<QString, QDateTime> deletedHere = SessionDeletions::all(defaults);

        // Without the local recordings every download would look new and be
        // inserted a second time: the step ends here instead.
        QList<RecordingSession*> stored;
        try {
            stored = context->fetch(FetchDescriptor<RecordingSession>());
        } catch (const std::exception&) {
            co_return;
        }
        // Listed, and the recordings held here known: the pull goes in.
        self->m_sessionsTaken = true;
        QList<QPointer<RecordingSession>> order;
        QHash<QString, QPointer<RecordingSession>> index;
        for (RecordingSession* session : stored) {
            // A duplicate directoryName: the first one stands for it.
            if (index.contains(session->directoryName()))
                continue;
            index.insert(session->directoryName(), session);
            order.append(session);
        }
        // Deleted here and back in the store (put back from the trash): it
        // travels again. Any other deleted recording, here or on another
        // device, is neither taken in nor sent; a device that still holds
        // one keeps it as its own.
        QSet<QString> putBack;
        QSet<QString> gone;
        for (auto it = deletedHere.cbegin(); it != deletedHere.cend(); ++it)
            (index.contains(it.key()) ? putBack : gone).insert(it.key());
        for (auto it = marks.cbegin(); it != marks.cend(); ++it)
            if (!putBack.contains(it.key()))
                gone.insert(it.key());

        // Pull. What a pull brought in is noted with the wire as this device
        // keeps it: a recording that still holds just that is not sent back,
        // although this device's form of it (a default title for a blank
        // one, its own encoding) may differ from the file's.
        bool pulledAny = false;
        QHash<QString, SessionWire> takenIn;
        // Recordings whose pass another device did while they waited here.
        QStringList doneElsewhere;
        for (const GitHubRelay::Entry& entry : entries) {
            if (shas.value(entry.name) == entry.sha && shas.contains(entry.name))
                continue;
            // Not read while the recording is deleted; read once it is not.
            if (gone.contains(uidOfFile(entry.name)))
                continue;
            GitHubRelay::Remote<PulledSession> remote;
            try {
                auto read = relay.get<PulledSession>(QStringLiteral("sessions/") + entry.name, &decodePulledSession);
                remote = co_await std::move(read);
            } catch (const std::exception&) {
                continue;
            }
            if (!self || !context)
                co_return;
            if (!remote.value)
                continue;
            const SessionWire& wire = remote.value->wire;
            if (gone.contains(wire.uid)) {
                shas.insert(entry.name, entry.sha);
                continue;
            }
            const QPointer<RecordingSession> existing = index.value(wire.uid);
            bool applied = false;
            if (index.contains(wire.uid)) {
                const bool waited = existing && existing->qualityPassPending();
                const Tie tie = existing ? tieOf(*remote.value, *existing, self->now()) : Tie::none;
                // The same content changed at another millisecond of that
                // second is taken in too (nothing goes up for it), so that
                // every device holds the relay's bytes.
                const bool sameButTheTime = tie == Tie::sameContent && wire.updatedAt != existing->updatedAt();
                if (existing
                    && (RelaySync::changedLater(wire.updatedAt, existing->updatedAt(), self->now())
                        || tie == Tie::theirsWins || sameButTheTime)) {
                    wire.apply(*existing, *context);
                    pulledAny = true;
                    applied = true;
                } else if (existing && wire.takeNoSpeechFound(*existing)) {
                    // Not newer, and still it tells what a pass found in the
                    // audio: that it heard nothing (a wire written before
                    // that was carried, or beside an edit made here).
                    pulledAny = true;
                    applied = true;
                }
                if (waited && existing && !existing->qualityPassPending())
                    doneElsewhere.append(wire.uid);
                const QString own = wire.uid + QStringLiteral(".json");
                if (!applied && tie == Tie::oursWins && entry.name == own) {
                    // The file holds the other version of the same second:
                    // this one goes up again, though it was sent before.
                    pushed.remove(own);
                } else if (!applied && tie == Tie::sameContent && entry.name == own) {
                    // The file holds what the recording holds: nothing to
                    // send for it.
                    takenIn.insert(own, SessionWire(*existing));
                }
            } else {
                const SessionSource source = fromRaw<SessionSource>(wire.sourceRaw).value_or(SessionSource::voiceMemo);
                auto* session = new RecordingSession(wire.title, source, wire.uid, self->now());
                wire.apply(*session, *context);
                // Its audio stays on the device that made it.
                session->setRecordedElsewhere(true);
                context->insert(session);
                index.insert(wire.uid, session);
                order.append(session);
                pulledAny = true;
                applied = true;
            }
            if (applied) {
                // Only the recording's own file counts: one read under
                // another name is still uploaded to its own.
                const QString own = wire.uid + QStringLiteral(".json");
                if (entry.name == own)
                    takenIn.insert(own, wire.asStoredHere());
                else
                    takenIn.remove(own);
            }
            shas.insert(entry.name, entry.sha);
        }
        saveQuietly(*context);
        // Their failures and timed tries here are over: nothing tries them
        // again, a pass running now keeps nothing of what it makes, and the
        // failure told on the desktop leaves it.
        for (const QString& uid : std::as_const(doneElsewhere)) {
            trace(QStringLiteral("relay: ") + uid
                  + QStringLiteral(" was transcribed on another device, it no longer waits for a pass here"));
            PassRetryScheduler::shared().passEnded(uid);
            withdrawFailureNotification(uid);
        }

        // A recording deleted here leaves a mark on the relay, then its file
        // goes (a file written again by a device that knows no marks goes
        // again). One that never reached the relay leaves nothing there.
        for (auto it = deletedHere.cbegin(); it != deletedHere.cend(); ++it) {
            const QString& uid = it.key();
            const QString name = uid + QStringLiteral(".json");
            if (!gone.contains(uid) || !isSafePathComponent(name)
                || !(listing.contains(name) || shas.contains(name) || pushed.contains(name)))
                continue;
            try {
                if (!marks.contains(uid)) {
                    const QJsonObject mark{{QStringLiteral("deletedAt"), RelayCodec::date(it.value())},
                                           {QStringLiteral("uid"), uid}};
                    auto write = relay.put(deletedSessionsFolder() + QLatin1Char('/') + name, mark,
                                           commitMessage("session deleted from "), std::nullopt);
                    const QString markSha = co_await std::move(write);
                    marks.insert(uid, markSha);
                }
                if (listing.contains(name)) {
                    auto removal = relay.remove(QStringLiteral("sessions/") + name,
                                                commitMessage("session deleted from "), listing.value(name));
                    co_await std::move(removal);
                    listing.remove(name);
                }
            } catch (const std::exception&) {
                // Tried again at the next pass.
            }
            if (!self || !context)
                co_return;
        }
        // A recording put back here lifts its mark; until that succeeds it
        // is not sent. Its file, gone from the relay, is sent anew.
        QSet<QString> lifted;
        for (const QString& uid : std::as_const(putBack)) {
            const QString name = uid + QStringLiteral(".json");
            if (marks.contains(uid)) {
                try {
                    auto removal = relay.remove(deletedSessionsFolder() + QLatin1Char('/') + name,
                                                commitMessage("session restored from "), marks.value(uid));
                    co_await std::move(removal);
                } catch (const std::exception&) {
                    if (!self || !context)
                        co_return;
                    gone.insert(uid);
                    continue;
                }
                if (!self || !context)
                    co_return;
                marks.remove(uid);
            }
            if (!listing.contains(name))
                pushed.remove(name);
            lifted.insert(uid);
        }

        // Push: the wires of recordings that may have changed are built here,
        // encoded and hashed on the pool; an unchanged store reuses the
        // fingerprints of the last pass.
        // Change notices still queued for the store are taken in first.
        QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
        if (!self || !context)
            co_return;
        if (pulledAny)
            ++self->m_recordingsGeneration;
        const quint64 generation = self->m_recordingsGeneration;
        struct Candidate {
            QString name;
            SessionWire wire;
            bool asTakenIn = false;  // holds just what this pass's pull brought
        };
        QList<Candidate> candidates;
        for (const QPointer<RecordingSession>& session : std::as_const(order)) {
            if (!session || session->state() != SessionState::ready || !hasContent(*session)
                || gone.contains(session->directoryName()))
                continue;
            const QString name = session->directoryName() + QStringLiteral(".json");
            if (!isSafePathComponent(name))
                continue;
            const auto cached = self->m_sessionPrints.constFind(name);
            if (cached != self->m_sessionPrints.constEnd() && cached->generation == generation
                && pushed.contains(name) && pushed.value(name) == cached->fingerprint)
                continue;
            SessionWire wire(*session);
            const auto taken = takenIn.constFind(name);
            const bool asTakenIn = taken != takenIn.constEnd() && *taken == wire;
            candidates.append({name, std::move(wire), asTakenIn});
        }
        struct Encoded {
            QString name;
            QJsonObject json;
            QString fingerprint;
            bool asTakenIn = false;
        };
        auto encode = [candidates = std::move(candidates)] {
            QList<Encoded> out;
            out.reserve(candidates.size());
            for (const Candidate& candidate : candidates) {
                QJsonObject json = candidate.wire.toJson();
                const QString fingerprint = RelaySync::sessionFingerprint(
                    QJsonDocument(candidate.wire.changeJson()).toJson(QJsonDocument::Compact));
                out.append({candidate.name, std::move(json), fingerprint, candidate.asTakenIn});
            }
            return out;
        };
        auto encoding = runOffThread<QList<Encoded>>(std::move(encode));
        const QList<Encoded> encoded = co_await std::move(encoding);
        if (!self || !context)
            co_return;
        for (const Encoded& item : encoded)
            self->m_sessionPrints.insert(item.name, {generation, item.fingerprint});
        for (const Encoded& item : encoded) {
            if (pushed.value(item.name) == item.fingerprint && pushed.contains(item.name))
                continue;
            if (item.asTakenIn) {
                // The file holds this recording already: it counts as sent,
                // and a later change of this device's is uploaded.
                pushed.insert(item.name, item.fingerprint);
                continue;
            }
            const std::optional<QString> sha =
                listing.contains(item.name) ? std::optional<QString>(listing.value(item.name)) : std::nullopt;
            try {
                auto write = relay.put(QStringLiteral("sessions/") + item.name, item.json,
                                       commitMessage("session sync from "), sha);
                const QString newSha = co_await std::move(write);
                pushed.insert(item.name, item.fingerprint);
                shas.insert(item.name, newSha);
            } catch (const std::exception&) {
                // Tried again at the next pass (a conflict after the pull of
                // the other device's version).
            }
        }
        writeMap(defaults, QString::fromLatin1(RelaySync::sessionShasKey), shas, storedShas);
        writeMap(defaults, QString::fromLatin1(RelaySync::sessionPushedHashesKey), pushed, storedPushed);
        SessionDeletions::forget(defaults, lifted);
    }

    static QCoro::Task<> chats(QPointer<RelaySync> self, GitHubRelay relay, QPointer<ModelContext> context)
    {
        if (!self || !context)
            co_return;
        const UserDefaults defaults = self->m_defaults;
        const QHash<QString, QString> storedShas = readMap(defaults, QString::fromLatin1(RelaySync::chatShasKey));
        const QHash<QString, QString> storedPrints = readMap(defaults, QString::fromLatin1(RelaySync::chatPrintsKey));
        QHash<QString, QString> chatShas = storedShas;
        QHash<QString, QString> chatPrints = storedPrints;

        QList<GitHubRelay::Entry> entries;
        try {
            auto listing = relay.list(QStringLiteral("chats"));
            entries = co_await std::move(listing);
        } catch (const std::exception&) {
            co_return;
        }
        if (!self || !context)
            co_return;
        QHash<QString, QString> remoteShas;
        for (const GitHubRelay::Entry& entry : entries)
            remoteShas.insert(entry.name, entry.sha);

        // Without the local turns the merge would insert every turn again.
        QHash<QString, QList<ChatLogEntry*>> groups;
        try {
            groups = groupChats(context->fetch(FetchDescriptor<ChatLogEntry>()));
        } catch (const std::exception&) {
            co_return;
        }

        // Pull; rows are held only until the next suspension.
        int inserted = 0;
        for (const GitHubRelay::Entry& entry : entries) {
            if (chatShas.contains(entry.name) && chatShas.value(entry.name) == entry.sha)
                continue;
            GitHubRelay::Remote<ChatWire> remote;
            try {
                auto read = relay.get<ChatWire>(QStringLiteral("chats/") + entry.name, &ChatWire::decode);
                remote = co_await std::move(read);
            } catch (const std::exception&) {
                continue;
            }
            if (!self || !context)
                co_return;
            if (!remote.value)
                continue;
            const ChatWire& wire = *remote.value;
            QList<ChatLogEntry*> rows;
            try {
                // Fresh rows of the conversation: another device may have
                // written meanwhile, and a second file of the same
                // conversation must see what the first inserted.
                rows = context->fetch(FetchDescriptor<ChatLogEntry>(Field(QStringLiteral("conversationId")) == wire.conversationId));
            } catch (const std::exception&) {
                continue;
            }
            inserted += wire.apply(rows, *context);
            chatShas.insert(entry.name, entry.sha);
        }
        if (inserted > 0) {
            saveQuietly(*context);
            try {
                groups = groupChats(context->fetch(FetchDescriptor<ChatLogEntry>()));
            } catch (const std::exception&) {
                groups.clear();
            }
        } else {
            // The rows grouped before the pull may have gone meanwhile.
            try {
                groups = groupChats(context->fetch(FetchDescriptor<ChatLogEntry>()));
            } catch (const std::exception&) {
                groups.clear();
            }
        }

        // The 60 conversations most recently active within 30 days.
        const QDateTime cutoff = self->now().addMSecs(-qint64(kChatWindowSeconds * 1000));
        struct Candidate {
            QString id;
            QDateTime newest;
        };
        QList<Candidate> candidates;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            if (it.value().isEmpty())
                continue;
            QDateTime newest;
            for (const ChatLogEntry* entry : it.value())
                if (!newest.isValid() || entry->createdAt() > newest)
                    newest = entry->createdAt();
            if (newest >= cutoff)
                candidates.append({it.key(), newest});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.newest > b.newest; });
        if (candidates.size() > kChatPushLimit)
            candidates.resize(kChatPushLimit);

        struct Push {
            QString name;
            ChatWire wire;
            QString fingerprint;
        };
        QList<Push> pushes;
        for (const Candidate& candidate : std::as_const(candidates)) {
            const QString name = candidate.id + QStringLiteral(".json");
            // The conversation id names the relay file: one safe component.
            if (!isSafePathComponent(candidate.id) || !isSafePathComponent(name))
                continue;
            ChatWire wire(candidate.id, groups.value(candidate.id));
            QString fingerprint = wire.fingerprint();
            if (chatPrints.contains(name) && chatPrints.value(name) == fingerprint)
                continue;
            pushes.append({name, std::move(wire), std::move(fingerprint)});
        }
        groups.clear();
        for (const Push& push : std::as_const(pushes)) {
            const std::optional<QString> sha =
                remoteShas.contains(push.name) ? std::optional<QString>(remoteShas.value(push.name)) : std::nullopt;
            try {
                auto write = relay.put(QStringLiteral("chats/") + push.name, push.wire.toJson(),
                                       commitMessage("chat sync from "), sha);
                const QString newSha = co_await std::move(write);
                chatPrints.insert(push.name, push.fingerprint);
                chatShas.insert(push.name, newSha);
            } catch (const std::exception&) {
                // Tried again at the next pass.
            }
        }
        writeMap(defaults, QString::fromLatin1(RelaySync::chatShasKey), chatShas, storedShas);
        writeMap(defaults, QString::fromLatin1(RelaySync::chatPrintsKey), chatPrints, storedPrints);
    }

    static QCoro::Task<> vitals(QPointer<RelaySync> self, GitHubRelay relay)
    {
        if (!self)
            co_return;
        const RelaySync::VitalsHooks hooks = self->m_vitals;
        if (!hooks.isEnabled || !hooks.syncRelay || !hooks.isEnabled())
            co_return;
        const bool share = hooks.shareToRelay ? hooks.shareToRelay() : true;
        bool changed = false;
        try {
            auto exchange = hooks.syncRelay(relay, QString::fromLatin1(RelaySync::deviceName), share, self->now());
            changed = co_await std::move(exchange);
        } catch (const std::exception&) {
            co_return;
        }
        if (changed && self && hooks.reloadHistory)
            hooks.reloadHistory(self->now());
    }

    static QCoro::Task<> classify(QPointer<RelaySync> self, QPointer<TodoTask> task, QPointer<ModelContext> context,
                                  std::function<QCoro::Task<>(TodoTask*)> classifyHook)
    {
        const QUuid uid = task ? task->uid() : QUuid();
        try {
            co_await classifyHook(task.data());
        } catch (const std::exception&) {
            // The engine records its own failures on the to-do.
        }
        if (self)
            self->m_classifying.remove(uid);
        if (!self || !task || !context)
            co_return;
        task->touch();
        saveQuietly(*context);
        if (self->m_taskEngine.run && task->canRunAutonomously(currentAutonomyLevel(self->m_defaults)))
            self->m_taskEngine.run(*task);
        self->scheduleSync(kClassifiedTaskDelay);
    }
};

RelaySync& RelaySync::shared()
{
    if (g_override)
        return *g_override;
    static RelaySync* instance = new RelaySync(nullptr);  // lives until the process ends
    return *instance;
}

void RelaySync::setSharedForTesting(RelaySync* instance)
{
    g_override = instance;
}

RelaySync* RelaySync::create(QQmlEngine*, QJSEngine*)
{
    RelaySync* relay = &shared();
    QJSEngine::setObjectOwnership(relay, QJSEngine::CppOwnership);
    return relay;
}

RelaySync::RelaySync(QObject* parent)
    : QObject(parent)
    , m_defaults(UserDefaults::standard())
    , m_clock(&RelayClock::system())
{
}

RelaySync::~RelaySync()
{
    stop();
}

ModelContext* RelaySync::context() const
{
    return static_cast<ModelContext*>(m_context.data());
}

void RelaySync::setSettings(const UserDefaults& defaults)
{
    m_defaults = defaults;
}

void RelaySync::setRelayFactory(std::function<std::optional<GitHubRelay>()> factory)
{
    m_relayFactory = std::move(factory);
}

void RelaySync::setClock(RelayClock* clock)
{
    m_clock = clock ? clock : &RelayClock::system();
}

QDateTime RelaySync::now() const
{
    return m_clock->now();
}

void RelaySync::setPresence(DevicePresence* presence)
{
    m_presence = presence;
}

DevicePresence& RelaySync::presence() const
{
    return m_presence ? *m_presence : DevicePresence::shared();
}

void RelaySync::setTickJob(TickJob kind, Job job)
{
    m_jobs.insert(int(kind), std::move(job));
}

bool RelaySync::hasTickJob(TickJob kind) const
{
    return bool(m_jobs.value(int(kind)));
}

void RelaySync::setTaskEngine(TaskEngineHooks hooks)
{
    m_taskEngine = std::move(hooks);
}

void RelaySync::setVitalsHooks(VitalsHooks hooks)
{
    m_vitals = std::move(hooks);
}

void RelaySync::start(ModelContainer* container)
{
    start(container ? container->mainContext() : nullptr);
}

void RelaySync::start(ModelContext* context)
{
    m_context = context;
    // Any change to what a recording's wire carries makes the cached
    // fingerprints stale.
    QObject::disconnect(m_contextChanges);
    m_sessionPrints.clear();
    ++m_recordingsGeneration;
    if (context) {
        constexpr quint32 recordingModels = (1u << RecordingSession::modelIndex) | (1u << StoredSegment::modelIndex)
                                            | (1u << SessionNote::modelIndex) | (1u << SpeakerRecord::modelIndex);
        m_contextChanges = connect(context, &ModelContext::objectsChanged, this, [this](quint32 mask) {
            if (mask & recordingModels)
                ++m_recordingsGeneration;
        });
    }
    repairDuplicateTaskUIDs();
    // One loop at a time: a second start replaces the first one's timer.
    if (m_tickTimer)
        m_tickTimer->cancel();
    m_loopRunning = true;
    scheduleTick(0);
}

void RelaySync::stop()
{
    m_loopRunning = false;
    if (m_tickTimer)
        m_tickTimer->cancel();
    if (m_debounceTimer)
        m_debounceTimer->cancel();
    m_tickTimer.reset();
    m_debounceTimer.reset();
}

void RelaySync::scheduleTick(double seconds)
{
    m_tickTimer = m_clock->after(seconds, this, [this] { tickTask(this); });
}

QCoro::Task<> RelaySync::tickTask(QPointer<RelaySync> self)
{
    if (!self || !self->m_loopRunning)
        co_return;
    co_await self->syncNow();
    for (TickJob kind : {TickJob::inboundHarvest, TickJob::morningBriefing, TickJob::todoSweep, TickJob::vaultImport,
                         TickJob::nightlyDigest}) {
        if (!self || !self->m_loopRunning)
            co_return;
        const Job job = self->m_jobs.value(int(kind));
        if (!job || !self->context())
            continue;
        try {
            auto run = job(*self->context(), self->now());
            co_await std::move(run);
        } catch (const std::exception& error) {
            trace(QStringLiteral("relay: a background job failed: ") + QString::fromUtf8(error.what()));
        }
    }
    if (!self || !self->m_loopRunning)
        co_return;
    emit self->tickFinished();
    self->scheduleTick(tickSeconds);
}

QCoro::Task<> RelaySync::syncNow()
{
    return syncNowTask(this);
}

QCoro::Task<> RelaySync::syncNowTask(QPointer<RelaySync> self)
{
    if (!self || self->m_syncing || !self->context())
        co_return;
    const QPointer<ModelContext> context = self->context();
    const std::optional<GitHubRelay> made = self->m_relayFactory ? self->m_relayFactory() : GitHubRelay::fromSettings();
    if (!made)
        co_return;
    const GitHubRelay relay = *made;
    self->m_syncing = true;

    const auto finish = [&self] {
        if (!self)
            return;
        self->m_syncing = false;
        emit self->passFinished();
    };

    // A failed to-do step (an unreadable remote tasks.json, a refused
    // write) is reported, and the recordings, chats, vitals and check-ins
    // are still exchanged.
    std::optional<QString> tasksError;
    try {
        co_await RelaySyncTasks::tasks(self, relay, context);
    } catch (const std::exception& error) {
        tasksError = UserFacingError::message(error);
        trace(QStringLiteral("relay: the to-do step failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self || !context) {
        finish();
        co_return;
    }
    self->m_sessionsTaken = false;
    co_await RelaySyncTasks::sessions(self, relay, context);
    if (self)
        emit self->recordingsPulled(self->m_sessionsTaken);
    co_await RelaySyncTasks::chats(self, relay, context);
    co_await RelaySyncTasks::vitals(self, relay);
    if (self) {
        auto presence = self->presence().sync(relay, self->now());
        co_await std::move(presence);
    }
    if (!self || !context) {
        finish();
        co_return;
    }
    if (!tasksError)
        self->setLastSyncAt(self->now());
    self->setLastError(tasksError);
    self->runArrivedTasks(*context);
    finish();
}

void RelaySync::scheduleSync(double seconds)
{
    if (m_debounceTimer)
        m_debounceTimer->cancel();
    m_debounceTimer = m_clock->after(std::max(0.0, seconds), this, [this] { syncNowTask(this); });
}

bool RelaySync::hasPendingSync() const
{
    return m_debounceTimer && m_debounceTimer->isPending();
}

QVariant RelaySync::lastSyncAtValue() const
{
    return m_lastSyncAt ? QVariant(*m_lastSyncAt) : QVariant();
}

QVariant RelaySync::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}

void RelaySync::setLastSyncAt(const std::optional<QDateTime>& value)
{
    if (value == m_lastSyncAt)
        return;
    m_lastSyncAt = value;
    emit lastSyncAtChanged();
}

void RelaySync::setLastError(const std::optional<QString>& value)
{
    if (value == m_lastError)
        return;
    m_lastError = value;
    emit lastErrorChanged();
}

QCoro::Task<> RelaySync::syncTasks(const GitHubRelay& relay, ModelContext& context)
{
    return RelaySyncTasks::tasks(this, relay, &context);
}

QCoro::Task<> RelaySync::syncSessions(const GitHubRelay& relay, ModelContext& context)
{
    return RelaySyncTasks::sessions(this, relay, &context);
}

QCoro::Task<> RelaySync::syncChats(const GitHubRelay& relay, ModelContext& context)
{
    return RelaySyncTasks::chats(this, relay, &context);
}

QCoro::Task<> RelaySync::syncVitals(const GitHubRelay& relay)
{
    return RelaySyncTasks::vitals(this, relay);
}

bool RelaySync::changedLater(const QDateTime& candidate, const QDateTime& held, const QDateTime& now)
{
    const QDateTime limit = now.addSecs(futureSkewSeconds);
    if (candidate > limit)
        return false;
    if (held > limit)
        return true;
    return candidate > held;
}

QString RelaySync::sessionFingerprint(const QByteArray& compactJson)
{
    return sha256Hex(compactJson);
}

QList<TaskWire> RelaySync::mergeTasks(const QList<TaskWire>& remote, ModelContext& context,
                                      const QList<QByteArray>& remoteBytes) const
{
    // A failed fetch throws: going on without the local to-dos would insert
    // a second copy of every remote one.
    const QList<TodoTask*> local = context.fetch(FetchDescriptor<TodoTask>());
    QList<QUuid> order;
    QHash<QUuid, TodoTask*> index;
    for (TodoTask* task : local) {
        if (index.contains(task->uid()))
            continue;
        index.insert(task->uid(), task);
        order.append(task->uid());
    }

    const QDateTime now = this->now();
    for (qsizetype i = 0; i < remote.size(); ++i) {
        const TaskWire& wire = remote.at(i);
        if (TodoTask* task = index.value(wire.uid)) {
            const int remoteStage = stage(fromRaw<TaskState>(wire.stateRaw));
            const int localStage = stage(task->state());
            // Changed in the same second as the to-do here: the version
            // both devices keep.
            const auto winsTie = [&] {
                if (wire.updatedAt > now.addSecs(futureSkewSeconds))
                    return false;
                const TaskWire held(*task);
                const QByteArray bytes = i < remoteBytes.size() ? remoteBytes.at(i) : wire.encode();
                return wire.winsTieOver(bytes, held, held.encode());
            };
            if (remoteStage > localStage
                || (remoteStage == localStage && (changedLater(wire.updatedAt, task->updatedAt(), now) || winsTie())))
                wire.apply(*task);
            continue;
        }
        auto* task = new TodoTask(wire.title, QString(), TaskActionKind::manual, QString(), QStringLiteral("user"), now);
        wire.apply(*task);
        task->setUid(wire.uid);
        context.insert(task);
        index.insert(wire.uid, task);
        order.append(wire.uid);
    }

    const QDateTime cutoff = now.addMSecs(-qint64(kTrashRetentionSeconds * 1000));
    QList<TaskWire> result;
    QList<QUuid> kept;
    for (const QUuid& uid : std::as_const(order)) {
        TodoTask* task = index.value(uid);
        if (task->state() == TaskState::trashed && task->updatedAt() < cutoff) {
            context.remove(task);
            continue;
        }
        kept.append(uid);
    }
    saveQuietly(context);
    for (const QUuid& uid : std::as_const(kept))
        result.append(TaskWire(*index.value(uid)));
    return result;
}

void RelaySync::repairDuplicateTaskUIDs()
{
    if (!context())
        return;
    QList<TodoTask*> tasks;
    try {
        tasks = context()->fetch(FetchDescriptor<TodoTask>());
    } catch (const std::exception&) {
        return;
    }
    QSet<QUuid> seen;
    for (TodoTask* task : tasks) {
        if (seen.contains(task->uid()))
            task->setUid(QUuid::createUuid());
        seen.insert(task->uid());
    }
    saveQuietly(*context());
}

void RelaySync::runArrivedTasks(ModelContext& context)
{
    // The task engine belongs to the to-dos feature; without it nothing here
    // can start or classify a to-do.
    if (!m_taskEngine.run && !m_taskEngine.classify)
        return;
    QList<TodoTask*> tasks;
    try {
        tasks = context.fetch(FetchDescriptor<TodoTask>());
    } catch (const std::exception&) {
        return;
    }
    for (TodoTask* task : tasks) {
        const TaskState state = task->state();
        if (state == TaskState::tossed && m_taskEngine.run) {
            const QPointer<TodoTask> asked = task;
            m_taskEngine.run(*task);
            // A pass soon carries the started state to the other devices. A
            // to-do the autonomy level keeps from starting stays tossed and
            // is asked again at the next tick's pass, without a pass of its
            // own every few seconds.
            if (asked && asked->state() != TaskState::tossed)
                scheduleSync(kArrivedTaskDelay);
        } else if (state == TaskState::open && task->autonomyRationale().isEmpty()
                   && task->sourceRaw() != QLatin1String(deviceName) && m_taskEngine.classify) {
            // One classification per to-do at a time: a second one could
            // start the same to-do twice.
            if (m_classifying.contains(task->uid()))
                continue;
            m_classifying.insert(task->uid());
            RelaySyncTasks::classify(this, task, &context, m_taskEngine.classify);
        }
    }
}

} // namespace ovik
