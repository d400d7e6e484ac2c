#include "App/Companion/CompanionProgress.h"

#include "App/Companion/OvikSkin.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/CanonicalJson.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJSEngine>
#include <QQmlEngine>

#include <cmath>

namespace ovik {

namespace {

CompanionProgress* g_override = nullptr;

struct EventRow {
    CompanionProgress::Event event;
    const char* raw;
    qint64 xp;
    qint64 coins;
    const char* korean;
    const char* english;
};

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

std::optional<CompanionProgress::State> CompanionProgress::State::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    State state;
    const auto xp = wholeNumber(object.value(QStringLiteral("xp")));
    const auto coins = wholeNumber(object.value(QStringLiteral("coins")));
    if (!xp || !coins)
        return std::nullopt;
    state.xp = *xp;
    state.coins = *coins;

    const QJsonValue owned = object.value(QStringLiteral("ownedSkinIds"));
    if (!owned.isArray())
        return std::nullopt;
    state.ownedSkinIds.clear();
    for (const QJsonValue& id : owned.toArray()) {
        if (!id.isString())
            return std::nullopt;
        state.ownedSkinIds.append(id.toString());
    }

    const QJsonValue counts = object.value(QStringLiteral("counts"));
    if (!counts.isObject())
        return std::nullopt;
    const QJsonObject countsObject = counts.toObject();
    for (auto it = countsObject.begin(); it != countsObject.end(); ++it) {
        const auto n = wholeNumber(it.value());
        if (!n)
            return std::nullopt;
        state.counts.insert(it.key(), *n);
    }

    const QJsonValue last = object.value(QStringLiteral("lastAward"));
    if (!last.isUndefined() && !last.isNull()) {
        const auto date = CanonicalJson::readDate(last, CanonicalJson::DateForm::ReferenceSeconds);
        if (!date)
            return std::nullopt;
        state.lastAward = *date;
    }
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
    m_accountId = AccountStore::currentAccountId(defaults);
    State state;
    if (const auto text = defaults.string(AccountDefaults::scopedKey(QString::fromLatin1(storageKey), m_accountId))) {
        if (auto decoded = State::decode(text->toUtf8()))
            state = std::move(*decoded);
    }
    const QString worn = OvikSkin::current().id;
    if (!state.ownedSkinIds.contains(worn))
        state.ownedSkinIds.append(worn);
    m_state = std::move(state);
    emit stateChanged();
}

void CompanionProgress::save()
{
    QByteArray json;
    try {
        json = m_state.encode();
    } catch (const JsonEncodingError&) {
        return;
    }
    UserDefaults::standard().setString(AccountDefaults::scopedKey(QString::fromLatin1(storageKey), m_accountId),
                                       QString::fromUtf8(json));
}

void CompanionProgress::award(Event event)
{
    m_state.xp += xpFor(event);
    emit stateChanged();
    m_state.coins += coinsFor(event);
    emit stateChanged();
    m_state.counts[toRaw(event)] += 1;
    emit stateChanged();
    m_state.lastAward = QDateTime::currentDateTimeUtc();
    emit stateChanged();
    save();
    trace(QStringLiteral("companion: awarded ") + toRaw(event) + QStringLiteral(" for account ") + m_accountId);
}

qint64 CompanionProgress::count(Event event) const
{
    return m_state.counts.value(toRaw(event), 0);
}

bool CompanionProgress::buy(const QString& skinId, qint64 price)
{
    if (m_state.ownedSkinIds.contains(skinId))
        return true;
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
        list.append(QVariantMap{{QStringLiteral("raw"), toRaw(event)},
                                {QStringLiteral("label"), label(event)},
                                {QStringLiteral("xp"), xpFor(event)},
                                {QStringLiteral("coins"), coinsFor(event)}});
    }
    return list;
}

} // namespace ovik
