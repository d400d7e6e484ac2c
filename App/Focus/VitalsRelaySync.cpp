// The exchange of day files with the relay folder "vitals".
#include "App/Focus/VitalsEngine.h"

#include "Core/OffThread.h"
#include "Core/Sha256.h"
#include "Store/GitHubRelay.h"

#include <QHash>
#include <QJsonDocument>
#include <QVariantMap>

namespace ovik {

namespace {

const QString kFolder = QStringLiteral("vitals");

// A stored map of texts; anything else reads as empty.
QHash<QString, QString> readMap(const UserDefaults& defaults, const char* key)
{
    QHash<QString, QString> map;
    const std::optional<QVariant> stored = defaults.object(QString::fromLatin1(key));
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return map;
    const QVariantMap values = stored->toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // One value that is not a text discards the whole map, not just that entry. The exchange
        // then starts from nothing: every listed file is fetched again, or every day in the push
        // window counts as changed.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

void writeMap(const UserDefaults& defaults, const char* key, const QHash<QString, QString>& map,
              const QHash<QString, QString>& stored)
{
    // An unchanged map is not written again, except when the key does not exist yet: then even an
    // empty map is stored once.
    if (map == stored && defaults.contains(QString::fromLatin1(key)))
        return;
    QVariantMap values;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        values.insert(it.key(), it.value());
    UserDefaults(defaults).setObject(QString::fromLatin1(key), values);
}

std::optional<DailyVitals> decodeDay(const QByteArray& bytes)
{
    return DailyVitals::decode(bytes);
}

} // namespace

QString VitalsEngine::contentHash(const DailyVitals& day)
{
    // syncRelay compares this with the hash kept from the day's last successful put, so a day goes
    // out again only when its fingerprint differs.
    return sha256Hex(day.contentFingerprint().toUtf8());
}

// The pull runs before the push, so days merged from the relay are already in the local files when
// the push loads them. The parameters are taken by value because the coroutine suspends, and
// references could outlive the caller's objects.
QCoro::Task<bool> VitalsEngine::syncRelay(GitHubRelay relay, QString device, bool shareToRelay, QDateTime now,
                                          QTimeZone calendar, UserDefaults defaults, VitalsDayFiles files)
{
    const QHash<QString, QString> storedShas = readMap(defaults, relayShasKey);
    const QHash<QString, QString> storedPushed = readMap(defaults, relayPushedHashesKey);
    QHash<QString, QString> shas = storedShas;
    QHash<QString, QString> pushed = storedPushed;

    QList<GitHubRelay::Entry> entries;
    try {
        auto listing = relay.list(kFolder);
        entries = co_await std::move(listing);
    } catch (const std::exception&) {
        // Without a listing neither half can run: the push also takes the shas of existing files
        // from it. Both stored maps stay as they were.
        co_return false;
    }
    QHash<QString, QString> listed;
    for (const GitHubRelay::Entry& entry : std::as_const(entries))
        listed.insert(entry.name, entry.sha);

    bool changed = false;
    for (const GitHubRelay::Entry& entry : std::as_const(entries)) {
        // A file is fetched only when its sha differs from the one noted at the last pull or push:
        // noted "a1" and listed "a1" is skipped, listed "b2" is fetched.
        if (shas.contains(entry.name) && shas.value(entry.name) == entry.sha)
            continue;
        GitHubRelay::Remote<DailyVitals> remote;
        try {
            auto get = relay.get<DailyVitals>(kFolder + QLatin1Char('/') + entry.name, &decodeDay);
            remote = co_await std::move(get);
        } catch (const std::exception&) {
            continue;  // tried again at the next exchange
        }
        // The sha is not noted here, so such a file is fetched again at the next exchange.
        if (!remote.value || !remote.sha)
            continue;
        // The record's own day names the local file, and only a real date
        // does; any other record is skipped (and not tried again until it
        // changes).
        const DailyVitals relayed = *remote.value;
        if (VitalsDayFiles::isDayKey(relayed.day)) {
            auto merge = runOffThread<bool>([files, relayed] { return files.mergeRelayedDay(relayed); });
            if (co_await std::move(merge))
                changed = true;
        }
        // The listing's sha is noted, not the one that came with the content. If the file changed
        // between the two calls, the next listing shows another sha and the file is fetched again.
        shas.insert(entry.name, entry.sha);
    }
    // The settings are written on the caller's (main) thread.
    writeMap(defaults, relayShasKey, shas, storedShas);

    // The pulled shas are already stored at this point, so receiving works the same with sharing
    // off.
    if (!shareToRelay)
        co_return changed;

    auto load = runOffThread<QList<DailyVitals>>(
        [files, now, calendar] { return files.loadRecentDays(pushWindowDays, now, calendar); });
    const QList<DailyVitals> days = co_await std::move(load);
    // These are the shas as just stored; the last writeMap compares against them and writes only
    // if a push added something.
    const QHash<QString, QString> shasBeforePush = shas;
    for (const DailyVitals& day : days) {
        const QString hash = contentHash(day);
        const QString name = day.day + QStringLiteral(".json");
        if (pushed.contains(name) && pushed.value(name) == hash)
            continue;
        QJsonObject value;
        try {
            value = day.toJson();
        } catch (const std::exception&) {
            continue;
        }
        // A listed file is replaced by naming its current sha; a name missing from the listing is
        // sent without one, as a new file.
        const std::optional<QString> sha = listed.contains(name) ? std::optional<QString>(listed.value(name)) : std::nullopt;
        try {
            auto put = relay.put(kFolder + QLatin1Char('/') + name, value, QStringLiteral("vitals sync from ") + device, sha);
            const QString newSha = co_await std::move(put);
            // Both maps change only after the put has returned. Noting the new sha keeps the next
            // exchange from pulling back the file this one has just written.
            pushed.insert(name, hash);
            shas.insert(name, newSha);
        } catch (const std::exception&) {
            // A refused or failed write is tried again at the next exchange.
        }
    }
    writeMap(defaults, relayPushedHashesKey, pushed, storedPushed);
    writeMap(defaults, relayShasKey, shas, shasBeforePush);
    co_return changed;
}

} // namespace ovik
