/*
 * Keeps one account's companion progress in memory and stores it as compact JSON under an
 * account-scoped settings key. Events go through apply, which takes their rewards from one table;
 * award writes at once, while awardUnsaved leaves the write to a later save. saveWith writes on a
 * worker thread, and save, saveWith and the destructor first wait on m_writing, so writes land in
 * order. Loading keeps the fields that read and puts a stored value that does not read in full
 * aside.
 */
#include "App/Companion/CompanionProgress.h"

#include "App/Companion/OvikSkin.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/CanonicalJson.h"
#include "Core/OffThread.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonDocument>
#include <QJSEngine>
#include <QQmlEngine>

#include <cmath>
#include <utility>

namespace ovik {

namespace {

// Not owned; while it is set, shared() returns it, and nullptr goes back to the lasting instance.
CompanionProgress* g_override = nullptr;

struct EventRow {
    CompanionProgress::Event event;
    const char* raw;
    qint64 xp;
    qint64 coins;
    const char* korean;
    const char* english;
};

// Rows must follow the order of the Event enumerators, because row() uses the value as an index.
// The raw name is also the key in the stored counts, so renaming one would detach its old count.
constexpr EventRow kEvents[] = {
    {CompanionProgress::Event::meetingSummarized, "meetingSummarized", 30, 12, "회의 요약 완료", "Meeting summarized"},
    {CompanionProgress::Event::chatTurn, "chatTurn", 3, 1, "대화", "Chat turn"},
    {CompanionProgress::Event::memoryLearned, "memoryLearned", 2, 0, "새 기억", "New memory"},
    {CompanionProgress::Event::dayReport, "dayReport", 20, 8, "하루 리포트", "Day report"},
    {CompanionProgress::Event::todoDone, "todoDone", 6, 3, "할 일 완료", "To-do done"},
    {CompanionProgress::Event::insightWoven, "insightWoven", 12, 5, "인사이트 엮기", "Insight woven"},
    {CompanionProgress::Event::noteSaved, "noteSaved", 8, 3, "노트 저장", "Note saved"},
    {CompanionProgress::Event::browserTask, "browserTask", 10, 4, "브라우저 작업", "Browser task"},
};

const EventRow& row(CompanionProgress::Event event)
{
    return kEvents[int(event)];
}

// A JSON number holding a whole signed 64-bit value.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The limit is 2^53, up to which a double holds whole numbers exactly. 7 passes; 7.5 and 1e300
    // do not, so the cast below cannot overflow.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.007199254740992e15)
        return std::nullopt;
    return qint64(d);
}

} // namespace

QString toRaw(CompanionProgress::Event event)
{
    return QString::fromLatin1(row(event).raw);
}

template <>
std::optional<CompanionProgress::Event> fromRaw<CompanionProgress::Event>(const QString& raw)
{
    for (const EventRow& r : kEvents)
        if (raw == QLatin1String(r.raw))
            return r.event;
    return std::nullopt;
}

template <>
QList<CompanionProgress::Event> allCases<CompanionProgress::Event>()
{
    QList<CompanionProgress::Event> all;
    for (const EventRow& r : kEvents)
        all.append(r.event);
    return all;
}

QJsonObject CompanionProgress::State::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("xp"), xp);
    object.insert(QStringLiteral("coins"), coins);
    object.insert(QStringLiteral("ownedSkinIds"), QJsonArray::fromStringList(ownedSkinIds));
    QJsonObject countsObject;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        countsObject.insert(it.key(), it.value());
    object.insert(QStringLiteral("counts"), countsObject);
    if (lastAward)
        object.insert(QStringLiteral("lastAward"), CanonicalJson::date(*lastAward, CanonicalJson::DateForm::ReferenceSeconds));
    return object;
}

QByteArray CompanionProgress::State::encode() const
{
    return CanonicalJson::encode(toJson(), CanonicalJson::Layout::Compact);
}

// All or nothing, unlike load, which uses decodeReadable to keep what it can.
std::optional<CompanionProgress::State> CompanionProgress::State::decode(const QByteArray& json)
{
    bool complete = false;
    State state = decodeReadable(json, &complete);
    if (!complete)
        return std::nullopt;
    return state;
}

// Reads each field on its own, so one bad field does not cost the others: {"xp": 120, "coins":
// "a"} gives xp 120, the default coins and *complete false. Text that is not a JSON object gives
// the default state. complete may be null.
CompanionProgress::State CompanionProgress::State::decodeReadable(const QByteArray& json, bool* complete)
{
    bool whole = true;
    State state;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (complete)
            *complete = false;
        return state;
    }
    const QJsonObject object = document.object();

    if (const auto xp = wholeNumber(object.value(QStringLiteral("xp"))))
        state.xp = *xp;
    else
        whole = false;
    if (const auto coins = wholeNumber(object.value(QStringLiteral("coins"))))
        state.coins = *coins;
    else
        whole = false;

    const QJsonValue owned = object.value(QStringLiteral("ownedSkinIds"));
    if (owned.isArray()) {
        // The stored list replaces the default one, which stays only if the value is not an array.
        // Entries that are not strings are dropped.
        state.ownedSkinIds.clear();
        for (const QJsonValue& id : owned.toArray()) {
            if (id.isString())
                state.ownedSkinIds.append(id.toString());
            else
                whole = false;
        }
    } else {
        whole = false;
    }

    const QJsonValue counts = object.value(QStringLiteral("counts"));
    if (counts.isObject()) {
        const QJsonObject countsObject = counts.toObject();
        for (auto it = countsObject.begin(); it != countsObject.end(); ++it) {
            // Names that match no event are kept and written back by the next save, though countOf
            // gives 0 for them.
            if (const auto n = wholeNumber(it.value()))
                state.counts.insert(it.key(), *n);
            else
                whole = false;
        }
    } else {
        whole = false;
    }

    const QJsonValue last = object.value(QStringLiteral("lastAward"));
    // A missing or null date is valid; only a value that is present but unreadable makes the
    // result incomplete.
    if (!last.isUndefined() && !last.isNull()) {
        if (const auto date = CanonicalJson::readDate(last, CanonicalJson::DateForm::ReferenceSeconds))
            state.lastAward = *date;
        else
            whole = false;
    }
    if (complete)
        *complete = whole;
    return state;
}

CompanionProgress& CompanionProgress::shared()
{
    if (g_override)
        return *g_override;
    // Made once, on first use, even when first used from several threads.
    static CompanionProgress* progress = new CompanionProgress(nullptr);  // lives until the process ends
    return *progress;
}

void CompanionProgress::setSharedForTesting(CompanionProgress* progress)
{
    g_override = progress;
}

CompanionProgress* CompanionProgress::create(QQmlEngine*, QJSEngine*)
{
    CompanionProgress* progress = &shared();
    // C++ callers share this object, so a QML engine must not delete it.
    QJSEngine::setObjectOwnership(progress, QJSEngine::CppOwnership);
    return progress;
}

CompanionProgress::CompanionProgress(QObject* parent) : QObject(parent)
{
    load();
}

void CompanionProgress::load()
{
    const UserDefaults defaults = UserDefaults::standard();
    // save and saveWith build their key from this id instead of asking for the current account
    // again, so a later switch does not move this progress.
    m_accountId = AccountStore::currentAccountId(defaults);
    State state;
    const QString key = AccountDefaults::scopedKey(QString::fromLatin1(storageKey), m_accountId);
    if (const std::optional<QVariant> stored = defaults.object(key)) {
        // Every field that reads is kept; when something does not read, the
        // stored text is kept aside under the key with a suffix before any
        // save writes the state over it.
        const std::optional<QString> text = UserDefaults::toString(*stored);
        // Stays false when the stored value is not text, so that value is kept aside too and the
        // state starts from its defaults.
        bool complete = false;
        if (text)
            state = State::decodeReadable(text->toUtf8(), &complete);
        if (!complete)
            keepAside(defaults, key, *stored);
    }
    const QString worn = OvikSkin::current().id;
    // The worn skin counts as owned even on a first start; the addition reaches storage only with
    // the next save.
    if (!state.ownedSkinIds.contains(worn))
        state.ownedSkinIds.append(worn);
    m_state = std::move(state);
    emit stateChanged();
}

void CompanionProgress::keepAside(UserDefaults defaults, const QString& key, const QVariant& stored)
{
    const QString prefix = key + QStringLiteral(".unreadable-");
    // Looks for an equal copy first; otherwise the same value would gain another copy at each
    // start until a save replaces it.
    for (const QString& existing : defaults.allKeys())
        if (existing.startsWith(prefix) && defaults.object(existing) == stored)
            return;  // kept at an earlier start
    const QString aside = prefix + QString::number(QDateTime::currentSecsSinceEpoch());
    if (defaults.setObject(aside, stored))
        trace(QStringLiteral("companion: progress of account ") + m_accountId
              + QStringLiteral(" did not read in full; what read is kept, the stored text is kept as ") + aside);
    else
        trace(QStringLiteral("companion: progress of account ") + m_accountId
              + QStringLiteral(" did not read in full and could not be kept aside"));
}

CompanionProgress::~CompanionProgress()
{
    // Lets a running write finish before the object goes. A future that was never started counts
    // as finished, so this then returns at once.
    m_writing.waitForFinished();
}

void CompanionProgress::save()
{
    // A write still running off the GUI thread lands first.
    m_writing.waitForFinished();
    QByteArray json;
    try {
        json = m_state.encode();
    } catch (const JsonEncodingError&) {
        // A state that cannot be encoded leaves the stored text as it was; the state in memory
        // stays.
        return;
    }
    UserDefaults::standard().setString(AccountDefaults::scopedKey(QString::fromLatin1(storageKey), m_accountId),
                                       QString::fromUtf8(json));
}

void CompanionProgress::apply(Event event)
{
    // The signal follows each field, so a slot can see new xp beside old coins. A
    // meetingSummarized adds 30 xp and 12 coins and raises its count by 1, from 0 the first time.
    m_state.xp += xpFor(event);
    emit stateChanged();
    m_state.coins += coinsFor(event);
    emit stateChanged();
    m_state.counts[toRaw(event)] += 1;
    emit stateChanged();
    m_state.lastAward = QDateTime::currentDateTimeUtc();
    emit stateChanged();
}

void CompanionProgress::award(Event event)
{
    apply(event);
    save();
    // The awards made before without their write are written with this one.
    for (Event unsaved : std::exchange(m_unsaved, {}))
        trace(QStringLiteral("companion: awarded ") + toRaw(unsaved) + QStringLiteral(" for account ") + m_accountId);
    trace(QStringLiteral("companion: awarded ") + toRaw(event) + QStringLiteral(" for account ") + m_accountId);
}

void CompanionProgress::awardUnsaved(Event event)
{
    apply(event);
    m_unsaved.append(event);
}

// Encodes the state as it is at the call, then writes it together with the caller's keys in one
// update off this thread, and returns that update's result. Changes made to the state afterwards
// need another save.
QCoro::Task<bool> CompanionProgress::saveWith(QStringList moreKeys, std::function<void(UserDefaults::Values&)> more)
{
    QByteArray json;
    try {
        json = m_state.encode();
    } catch (const JsonEncodingError&) {
        // Empty json marks a state that did not encode: its key is then left out, and the caller's
        // keys are still passed on.
        json.clear();
    }
    const QString key = AccountDefaults::scopedKey(QString::fromLatin1(storageKey), m_accountId);
    QStringList keys = moreKeys;
    if (!json.isEmpty())
        keys.append(key);
    const QString file = UserDefaults::standardFilePath();
    // Blocks until the previous write is done; otherwise an older state could land after the newer
    // one.
    m_writing.waitForFinished();
    m_writing = QtConcurrent::run(&workPool(), [file, keys, key, json, more = std::move(more)] {
        return UserDefaults(file).update(keys, [&](UserDefaults::Values& values) {
            if (!json.isEmpty())
                values.insert(key, QVariant(QString::fromUtf8(json)));
            if (more)
                more(values);
        });
    });
    // Taken before the wait, so an award made meanwhile stays in the list for the next write.
    const QList<Event> awarded = std::exchange(m_unsaved, {});
    const QString account = m_accountId;
    // Nothing of this object is used after the wait: it may be gone.
    QFuture<bool> writing = m_writing;
    const bool written = co_await writing;
    for (Event event : awarded)
        trace(QStringLiteral("companion: awarded ") + toRaw(event) + QStringLiteral(" for account ") + account);
    co_return written;
}

qint64 CompanionProgress::count(Event event) const
{
    return m_state.counts.value(toRaw(event), 0);
}

bool CompanionProgress::buy(const QString& skinId, qint64 price)
{
    // A skin already owned succeeds without a charge or a save.
    if (m_state.ownedSkinIds.contains(skinId))
        return true;
    // Having exactly the price is enough: 60 coins buy a skin at 60 and leave 0.
    if (m_state.coins < price)
        return false;
    m_state.coins -= price;
    m_state.ownedSkinIds.append(skinId);
    emit stateChanged();
    save();
    return true;
}

qint64 CompanionProgress::price(const QString& skinId)
{
    static const QHash<QString, qint64> prices{
        {QStringLiteral("ember"), 0}, {QStringLiteral("tide"), 60},  {QStringLiteral("moss"), 60},
        {QStringLiteral("blossom"), 90}, {QStringLiteral("aurum"), 140}, {QStringLiteral("wisp"), 180},
    };
    // Ids outside the table cost 80.
    return prices.value(skinId, 80);
}

qint64 CompanionProgress::xpFor(Event event)
{
    return row(event).xp;
}

qint64 CompanionProgress::coinsFor(Event event)
{
    return row(event).coins;
}

QString CompanionProgress::label(Event event)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(row(event).korean), QString::fromUtf8(row(event).english));
}

int CompanionProgress::levelFor(qint64 xp)
{
    // Levels start at 1 and negative xp counts as 0. An xp equal to xpPerLevel gives level 2, with
    // levelXpFor back at 0.
    return int(std::max<qint64>(xp, 0) / xpPerLevel + 1);
}

int CompanionProgress::levelXpFor(qint64 xp)
{
    return int(std::max<qint64>(xp, 0) % xpPerLevel);
}

QVariantMap CompanionProgress::countsMap() const
{
    QVariantMap map;
    for (auto it = m_state.counts.cbegin(); it != m_state.counts.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool CompanionProgress::owns(const QString& skinId) const
{
    return m_state.ownedSkinIds.contains(skinId);
}

qint64 CompanionProgress::countOf(const QString& eventRaw) const
{
    const auto event = fromRaw<Event>(eventRaw);
    return event ? count(*event) : 0;
}

bool CompanionProgress::buySkin(const QString& skinId, qint64 price)
{
    return buy(skinId, price);
}

QVariantList CompanionProgress::eventsList() const
{
    QVariantList list;
    for (Event event : allCases<Event>()) {
        // Labels are resolved in the language at the time of the call, so a list made before a
        // language switch keeps its old texts.
        list.append(QVariantMap{{QStringLiteral("raw"), toRaw(event)},
                                {QStringLiteral("label"), label(event)},
                                {QStringLiteral("xp"), xpFor(event)},
                                {QStringLiteral("coins"), coinsFor(event)}});
    }
    return list;
}

} // namespace ovik
