/*
 * Works out at which hours of the day a person focuses best. Timeline entries or focus sessions
 * become evidence records, each record is cut along local clock hours, and the pieces are summed
 * into a map of scored hours in which the best hour has score 1. The remaining functions read that
 * map: they pick the strongest hours, find the next good one, name the dominant part of the day or
 * phrase a sentence. They work on the values passed in, and the windows must stay in ascending
 * hour order between the steps.
 */
#include "Vitals/ChronotypeProfile.h"

#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsFormat.h"
#include "Vitals/VitalsJson.h"
#include "Vitals/VitalsNumbers.h"

#include "Core/DayLog.h"
#include "Core/OvikLanguageResolver.h"

#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace ovik {

using namespace vitals;

// --- evidence record ----------------------------------------------------------

QJsonObject FocusEvidence::toJson() const
{
    // The keys must match those read in fromJson, which requires all four of them.
    return QJsonObject{{"startedAt", isoDate(startedAt)}, {"minutes", minutes}, {"quality", quality}, {"source", source}};
}

std::optional<FocusEvidence> FocusEvidence::fromJson(const QJsonObject& o)
{
    // One flag is passed through all four reads and checked once at the end, so a record is taken
    // whole or rejected whole.
    bool ok = true;
    FocusEvidence e;
    e.startedAt = requiredIsoDate(o, "startedAt", ok);
    e.minutes = jsonfields::requiredDouble(o, "minutes", ok);
    e.quality = jsonfields::requiredDouble(o, "quality", ok);
    e.source = jsonfields::requiredString(o, "source", ok);
    return ok ? std::optional(e) : std::nullopt;
}

// --- ignored applications -------------------------------------------------------

const QList<QString>& ChronotypeProfile::ignoredBundleIDList()
{
    static const QList<QString> ids{
        QStringLiteral("com.apple.MobileSMS"),        QStringLiteral("com.apple.iChat"),
        QStringLiteral("com.apple.FaceTime"),         QStringLiteral("com.tinyspeck.slackmacgap"),
        QStringLiteral("com.hnc.Discord"),            QStringLiteral("com.apple.Music"),
        QStringLiteral("com.spotify.client"),         QStringLiteral("com.apple.TV"),
        QStringLiteral("com.netflix.Netflix"),        QStringLiteral("com.apple.systempreferences"),
        QStringLiteral("com.apple.finder"),           QStringLiteral("com.apple.loginwindow"),
    };
    return ids;
}

// The same identifiers as the list, in a form for quick lookup. Both iterators must come from one
// list object, which holds because ignoredBundleIDList returns a reference to its static.
const QSet<QString>& ChronotypeProfile::ignoredBundleIDs()
{
    static const QSet<QString> ids(ignoredBundleIDList().cbegin(), ignoredBundleIDList().cend());
    return ids;
}

const QSet<QString>& ChronotypeProfile::ignoredApplicationNames()
{
    // Window classes (both the instance and the class part where they differ).
    static const QSet<QString> names{
        // messaging and calls
        QStringLiteral("slack"), QStringLiteral("discord"), QStringLiteral("signal"),
        QStringLiteral("telegram-desktop"), QStringLiteral("telegramdesktop"), QStringLiteral("org.telegram.desktop"),
        QStringLiteral("element"), QStringLiteral("whatsapp-for-linux"), QStringLiteral("skype"),
        QStringLiteral("skypeforlinux"), QStringLiteral("polari"), QStringLiteral("hexchat"),
        // music
        QStringLiteral("spotify"), QStringLiteral("rhythmbox"), QStringLiteral("lollypop"),
        QStringLiteral("elisa"), QStringLiteral("amarok"), QStringLiteral("strawberry"),
        QStringLiteral("clementine"), QStringLiteral("audacious"), QStringLiteral("org.gnome.music"),
        QStringLiteral("gnome-music"),
        // video
        QStringLiteral("vlc"), QStringLiteral("mpv"), QStringLiteral("totem"), QStringLiteral("org.gnome.totem"),
        QStringLiteral("celluloid"), QStringLiteral("io.github.celluloid_player.celluloid"),
        QStringLiteral("smplayer"), QStringLiteral("haruna"), QStringLiteral("dragon"),
        // system settings
        QStringLiteral("gnome-control-center"), QStringLiteral("org.gnome.settings"),
        QStringLiteral("systemsettings"), QStringLiteral("xfce4-settings-manager"),
        QStringLiteral("cinnamon-settings"), QStringLiteral("mate-control-center"),
        // file managers
        QStringLiteral("nautilus"), QStringLiteral("org.gnome.nautilus"), QStringLiteral("dolphin"),
        QStringLiteral("thunar"), QStringLiteral("nemo"), QStringLiteral("caja"), QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt"),
        // lock screens
        QStringLiteral("gnome-screensaver"), QStringLiteral("xscreensaver"), QStringLiteral("light-locker"),
        QStringLiteral("i3lock"), QStringLiteral("xfce4-screensaver"), QStringLiteral("kscreenlocker_greet"),
        QStringLiteral("xsecurelock"), QStringLiteral("slock"),
    };
    return names;
}

// Tries the identifier exactly as written first, then compares it with the names without regard to
// case, so "Slack" matches the entry "slack". The names are scanned one by one because a caller's
// set may hold any casing, which a hash lookup would miss.
bool ChronotypeProfile::isIgnored(const QString& bundleId, const QSet<QString>& ignoring,
                                  const QSet<QString>& ignoringNames)
{
    if (ignoring.contains(bundleId))
        return true;
    if (ignoringNames.isEmpty())
        return false;
    const QString folded = bundleId.toCaseFolded();
    for (const QString& name : ignoringNames)
        if (name.toCaseFolded() == folded)
            return true;
    return false;
}

// --- evidence -------------------------------------------------------------------

QList<FocusEvidence> ChronotypeProfile::evidence(const QList<DayLogTimelineEntry>& fromTimeline,
                                                 const QDateTime& until, const QSet<QString>& ignoring,
                                                 double minMinutes, double capMinutes, double fullQualityMinutes,
                                                 const QSet<QString>& ignoringNames)
{
    // Sorted on a copy, because an entry's length is the gap to its successor. Entries with equal
    // timestamps keep their order, and the earlier of them gets a length of zero.
    QList<DayLogTimelineEntry> entries = fromTimeline;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DayLogTimelineEntry& a, const DayLogTimelineEntry& b) { return a.timestamp < b.timestamp; });
    QList<FocusEvidence> out;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const DayLogTimelineEntry& entry = entries[i];
        // Ignored entries are skipped here rather than removed beforehand, since they still mark
        // the end of the entry before them. Filtering first would credit time spent in a chat to
        // the application used before it.
        if (isIgnored(entry.bundleId, ignoring, ignoringNames))
            continue;
        // The last entry has no successor and is taken to run until the given moment.
        const QDateTime end = i + 1 < entries.size() ? entries[i + 1].timestamp : until;
        const double duration = double(entry.timestamp.msecsTo(end)) / 60000.0;
        if (!(duration >= minMinutes))
            continue;
        FocusEvidence e;
        e.startedAt = entry.timestamp;
        // The cap comes before the quality, which is therefore computed from the capped minutes.
        // With a cap of 60 and full quality at 80, a stay of 100 minutes counts as 60 minutes of
        // quality 0.75.
        e.minutes = std::min(duration, capMinutes);
        e.quality = std::min(e.minutes / fullQualityMinutes, 1.0);
        e.source = QStringLiteral("daylog");
        out.append(e);
    }
    return out;
}

// Sessions bring their own start, end and quality, so neither a cap nor a quality derived from
// length is applied, unlike for timeline entries. Those under five whole minutes are dropped.
QList<FocusEvidence> ChronotypeProfile::evidence(const QList<FocusSession>& fromSessions)
{
    QList<FocusEvidence> out;
    for (const FocusSession& session : fromSessions) {
        const qint64 whole = wholeMinutes(session.startedAt.msecsTo(session.endedAt));
        if (whole < 5)
            continue;
        FocusEvidence e;
        e.startedAt = session.startedAt;
        e.minutes = double(whole);
        e.quality = session.quality();
        e.source = session.source;
        out.append(e);
    }
    return out;
}

// --- hour slices ----------------------------------------------------------------

QList<ChronotypeProfile::HourSlice> ChronotypeProfile::hourSlices(const FocusEvidence& of, const QTimeZone& calendar)
{
    QList<HourSlice> slices;
    // The threshold is 0.01 minutes, or 0.6 seconds, the same as in the loop below. An invalid
    // start has no clock hour to assign.
    if (!(of.minutes > 0.01) || !of.startedAt.isValid())
        return slices;
    // A zone the system does not know reads as UTC.
    const QTimeZone zone = calendar.isValid() ? calendar : QTimeZone::utc();
    qint64 cursor = of.startedAt.toMSecsSinceEpoch();
    double remainder = of.minutes;
    // Each pass takes the part up to the next hour boundary: 50 minutes from 09:40 give 20 minutes
    // for hour 9 and 30 for hour 10. The limit of 48 slices bounds the work for a very long
    // record, and whatever remains after it is not counted.
    while (remainder > 0.01 && slices.size() < 48) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(cursor, zone);
        const QTime clock = local.time();
        // The start of the clock hour the cursor is in is the moment the
        // local minutes and seconds count back to. In the hour a clock change
        // repeats, this is the occurrence the cursor is in, so the slice ends
        // at the next real hour boundary.
        const qint64 hourStart = cursor - (clock.minute() * 60000LL + clock.second() * 1000LL + clock.msec());
        const qint64 nextHour = hourStart + 3600000LL;
        // The lower bound of 0.01 keeps the loop from taking tiny steps just before a boundary;
        // the cursor may then land a fraction of a second into the next hour. The upper bound
        // stops the last slice at the end of the evidence.
        const double slice = std::min(std::max(double(nextHour - cursor) / 60000.0, 0.01), remainder);
        slices.append({clock.hour(), slice});
        cursor += std::llround(slice * 60000.0);
        remainder -= slice;
    }
    return slices;
}

// --- the map --------------------------------------------------------------------

QList<FocusWindow> ChronotypeProfile::focusWindows(const QList<FocusEvidence>& from, const QTimeZone& calendar,
                                                   int minimumMinutes)
{
    if (from.isEmpty())
        return {};
    // Both arrays are indexed by local hour: plain minutes, and minutes multiplied by quality.
    // Their quotient later gives the mean quality of an hour.
    std::array<double, 24> minutes{};
    std::array<double, 24> weighted{};
    QSet<QString> days;
    for (const FocusEvidence& e : from) {
        if (!(e.minutes > 0))
            continue;
        // A record counts for the day it starts on, even when its slices run past midnight.
        days.insert(VitalsFormat::dayKey(e.startedAt, calendar));
        for (const HourSlice& slice : hourSlices(e, calendar)) {
            if (slice.hour < 0 || slice.hour > 23)
                continue;
            minutes[slice.hour] += slice.minutes;
            weighted[slice.hour] += slice.minutes * e.quality;
        }
    }
    double total = 0;
    for (double m : minutes)
        total += m;
    // The minimum applies to the sum over all hours, so a single hour may still enter the map with
    // little time behind it.
    if (truncated(total) < minimumMinutes)
        return {};
    // With a minimum of zero the code can get here without any positive evidence, and the lower
    // bound of 1 then prevents a division by zero.
    const double dayCount = std::max<double>(double(days.size()), 1.0);
    std::array<std::optional<double>, 24> raw{};
    double best = 0;
    bool any = false;
    for (int h = 0; h < 24; ++h) {
        if (!(minutes[h] > 0))
            continue;
        // Average minutes per observed day, measured against depthMinutesPerDay and capped at 1.
        // The divisor counts all observed days, including those without focus in this hour, so 60
        // minutes on one day out of three average 20.
        const double depth = std::min(minutes[h] / dayCount / depthMinutesPerDay, 1.0);
        // Scales the depth by the time-weighted quality. For 20 minutes at 1.0 and 40 at 0.25 the
        // quality is 30 / 60 = 0.5, so a depth of 0.8 gives 0.4.
        raw[h] = depth * weighted[h] / minutes[h];
        if (!any || *raw[h] > best)
            best = *raw[h];
        any = true;
    }
    // Evidence whose quality is zero throughout leaves no best value to divide by, and the map is
    // then empty.
    if (!any || !(best > 0))
        return {};
    QList<FocusWindow> windows;
    for (int h = 0; h < 24; ++h) {
        if (!raw[h])
            continue;
        // Dividing by the best value makes scores relative to this person's strongest hour. Hours
        // without evidence are left out, so a window's position in the list is not its hour.
        windows.append(FocusWindow{h, *raw[h] / best, rounded(minutes[h])});
    }
    return windows;
}

// Sorts twice: by score to choose the windows, then by hour to return them in clock order. Asking
// for two from 9 (0.6), 14 (1.0) and 20 (0.8) gives 14 and 20.
QList<FocusWindow> ChronotypeProfile::topWindows(const QList<FocusWindow>& in, int count, qint64 minMinutes)
{
    QList<FocusWindow> kept;
    for (const FocusWindow& w : in)
        if (w.minutesObserved >= minMinutes)
            kept.append(w);
    std::stable_sort(kept.begin(), kept.end(), [](const FocusWindow& a, const FocusWindow& b) {
        // Equal scores go to the earlier hour, so the choice does not depend on the input order.
        if (a.score != b.score)
            return a.score > b.score;
        return a.hour < b.hour;
    });
    // A negative count is treated as zero, because resize needs a size that is not negative.
    if (count < 0)
        count = 0;
    if (kept.size() > count)
        kept.resize(count);
    std::stable_sort(kept.begin(), kept.end(), [](const FocusWindow& a, const FocusWindow& b) { return a.hour < b.hour; });
    return kept;
}

// Finds the first good hour later than the current one, or wraps round to the first good hour of
// the list. With windows at 9, 14 and 20, a time of 14:30 gives 20 and a time of 21:00 gives 9. It
// does not sort, so the input must be in ascending hour order, as focusWindows and topWindows
// return it.
std::optional<FocusWindow> ChronotypeProfile::nextWindow(const QList<FocusWindow>& in, const QDateTime& after,
                                                         const QTimeZone& calendar, double minScore,
                                                         qint64 minMinutes)
{
    QList<FocusWindow> kept;
    for (const FocusWindow& w : in)
        if (w.score >= minScore && w.minutesObserved >= minMinutes)
            kept.append(w);
    if (kept.isEmpty())
        return std::nullopt;
    const int hour = after.toTimeZone(calendar).time().hour();
    // The comparison is strict: a window for the running hour is passed over, and comes back only
    // through the wrap when it is the first one kept.
    for (const FocusWindow& w : kept)
        if (w.hour > hour)
            return w;
    return kept.first();
}

// Adds up the windows by part of the day and names the part that holds at least half of the
// weight. Without a usable window there is no answer, which differs from wild, the answer for
// focus that is spread out.
std::optional<ChronotypeProfile::FocusBucket> ChronotypeProfile::dominantBucket(const QList<FocusWindow>& in,
                                                                                qint64 minMinutes)
{
    std::map<FocusBucket, double> sums;
    bool any = false;
    for (const FocusWindow& w : in) {
        if (w.minutesObserved < minMinutes || !(w.score > 0))
            continue;
        any = true;
        // Night takes the hours left over, 17 to 23 and 0 to 4, so it runs across midnight.
        const FocusBucket bucket = (w.hour >= 5 && w.hour <= 10)    ? FocusBucket::morning
                                   : (w.hour >= 11 && w.hour <= 16) ? FocusBucket::afternoon
                                                                    : FocusBucket::night;
        // Long and strong hours weigh most: 60 minutes at score 0.5 count as much as 30 minutes at
        // score 1.
        sums[bucket] += double(w.minutesObserved) * w.score;
    }
    if (!any)
        return std::nullopt;
    double total = 0;
    for (const auto& [bucket, sum] : sums)
        total += sum;
    // A minMinutes of zero lets in windows whose minutes were rounded to zero, and their total
    // cannot serve as a divisor.
    if (!(total > 0))
        return std::nullopt;
    auto best = sums.begin();
    // The strict comparison leaves a tie with the bucket that comes first in the enum's order.
    for (auto it = sums.begin(); it != sums.end(); ++it)
        if (it->second > best->second)
            best = it;
    // Exactly half is enough. Sums of 60, 40 and 20 give 0.5 and a clear winner, while 50, 40 and
    // 30 give about 0.42 and therefore wild.
    return best->second / total >= 0.5 ? best->first : FocusBucket::wild;
}

// Puts up to four of the strongest hours into one sentence and joins neighbouring hours into
// ranges. The text is in the language chosen at the time of the call.
QString ChronotypeProfile::summary(const QList<FocusWindow>& of, qint64 minMinutes)
{
    const QList<FocusWindow> top = topWindows(of, 4, minMinutes);
    if (top.isEmpty())
        return OvikLanguageResolver::pick(QString::fromUtf8("아직 몰입 패턴을 만들 데이터가 부족해요."),
                                          QStringLiteral("Not enough data yet to map your focus pattern."));
    QList<int> hours;
    for (const FocusWindow& w : top)
        hours.append(int(w.hour));
    QStringList runs;
    for (const auto& [first, last] : hourRuns(hours)) {
        // A lone hour is named by its start. A range ends where its last hour ends, hence the
        // added one: hours 9 to 11 read "9am–noon". The remainder turns 24 into 0, so 22 and 23
        // read "10pm–midnight".
        if (first == last)
            runs << hourText(first);
        else
            runs << hourText(first) + QChar(0x2013) + hourText((last + 1) % 24);
    }
    const QString joined = runs.join(QStringLiteral(", "));
    return OvikLanguageResolver::pick(joined + QString::fromUtf8("에 가장 깊게 몰입해요."),
                                      QStringLiteral("You focus deepest around ") + joined + QLatin1Char('.'));
}

// Expects an hour from 0 to 23. Midnight and noon must be handled before the general cases, which
// would otherwise print "0am" and "0pm".
QString ChronotypeProfile::hourText(int hour)
{
    if (hour == 0)
        return OvikLanguageResolver::pick(QString::fromUtf8("자정"), QStringLiteral("midnight"));
    if (hour == 12)
        return OvikLanguageResolver::pick(QString::fromUtf8("정오"), QStringLiteral("noon"));
    if (hour < 12)
        return OvikLanguageResolver::pick(QString::fromUtf8("오전 %1시").arg(hour), QStringLiteral("%1am").arg(hour));
    return OvikLanguageResolver::pick(QString::fromUtf8("오후 %1시").arg(hour - 12),
                                      QStringLiteral("%1pm").arg(hour - 12));
}

// Merges consecutive hours into inclusive pairs: 9, 10 and 14 become (9, 10) and (14, 14). It
// sorts its own copy, because each hour is compared only with the end of the latest run. Hours
// should be distinct, since a repeated one opens a new run. Runs do not join across midnight, so
// 23 and 0 stay apart.
QList<std::pair<int, int>> ChronotypeProfile::hourRuns(QList<int> hours)
{
    std::sort(hours.begin(), hours.end());
    QList<std::pair<int, int>> runs;
    for (int h : hours) {
        if (!runs.isEmpty() && h == runs.last().second + 1)
            runs.last().second = h;
        else
            runs.append({h, h});
    }
    return runs;
}

// --- buckets --------------------------------------------------------------------

QString toRaw(ChronotypeProfile::FocusBucket bucket)
{
    switch (bucket) {
    case ChronotypeProfile::FocusBucket::morning: return QStringLiteral("morning");
    case ChronotypeProfile::FocusBucket::afternoon: return QStringLiteral("afternoon");
    case ChronotypeProfile::FocusBucket::night: return QStringLiteral("night");
    case ChronotypeProfile::FocusBucket::wild: return QStringLiteral("wild");
    }
    // Reached only by a value outside the enum, since each bucket returns above.
    return QString();
}

// Searches the buckets by their toRaw text, so the spellings are kept in one place. The match is
// exact and case-sensitive, and unknown text gives no value.
template <>
std::optional<ChronotypeProfile::FocusBucket> fromRaw<ChronotypeProfile::FocusBucket>(const QString& raw)
{
    for (const auto bucket : allCases<ChronotypeProfile::FocusBucket>())
        if (toRaw(bucket) == raw)
            return bucket;
    return std::nullopt;
}

template <>
QList<ChronotypeProfile::FocusBucket> allCases<ChronotypeProfile::FocusBucket>()
{
    using B = ChronotypeProfile::FocusBucket;
    // A new bucket must be added here as well, or fromRaw will not recognise its text.
    return {B::morning, B::afternoon, B::night, B::wild};
}

// The wording follows the current language, so toRaw, not this text, is the form that fromRaw can
// read back.
QString label(ChronotypeProfile::FocusBucket bucket)
{
    switch (bucket) {
    case ChronotypeProfile::FocusBucket::morning:
        return OvikLanguageResolver::pick(QString::fromUtf8("아침 — 세상이 조용할 때"),
                                          QString::fromUtf8("Morning — while the world is quiet"));
    case ChronotypeProfile::FocusBucket::afternoon:
        return OvikLanguageResolver::pick(QString::fromUtf8("오후 — 엔진이 데워진 뒤"),
                                          QString::fromUtf8("Afternoon — once the engine is warm"));
    case ChronotypeProfile::FocusBucket::night:
        return OvikLanguageResolver::pick(QString::fromUtf8("밤 — 방해가 사라진 뒤"),
                                          QString::fromUtf8("Night — after the interruptions stop"));
    case ChronotypeProfile::FocusBucket::wild:
        return OvikLanguageResolver::pick(QString::fromUtf8("불규칙 — 몰입이 오면 그때"),
                                          QString::fromUtf8("Irregular — whenever focus shows up"));
    }
    return QString();
}

} // namespace ovik
