/*
 * Checks the day log: time credited to each application, the compact timeline text, appending
 * entries, their JSON form, even sampling, and the guard that decides when a daily digest is due.
 * Entries are made with the at and entry helpers on fixed days in March 2025, and the current time
 * and zone are passed in, so nothing here reads the system clock.
 */
#include "Core/DayLog.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

const QTimeZone kSeoul("Asia/Seoul");

QDateTime at(int h, int m, int day = 7)
{
    return QDateTime(QDate(2025, 3, day), QTime(h, m), kSeoul);
}

DayLogTimelineEntry entry(const QDateTime& t, const char* bundle, const char* name)
{
    return DayLogTimelineEntry{t, bundle, name};
}

} // namespace

TEST(DayLogTimeline, SummariesCreditSpansUpToHalfAnHour)
{
    EXPECT_TRUE(DayLogTimeline::appSummaries({}, at(10, 0)).isEmpty());

    // An entry is credited with the time until the next entry, or until now for the last one. Ten
    // minutes give 600 seconds, two hours are capped at 1800, and a negative span counts as 0.
    const QList<DayLogTimelineEntry> one{entry(at(10, 0), "com.a", "A")};
    EXPECT_EQ(DayLogTimeline::appSummaries(one, at(10, 10)).first().seconds, 600);
    EXPECT_EQ(DayLogTimeline::appSummaries(one, at(12, 0)).first().seconds, 1800);
    EXPECT_EQ(DayLogTimeline::appSummaries(one, at(9, 0)).first().seconds, 0);  // dated after now

    // Given out of order; A's name follows its latest entry.
    const QList<DayLogTimelineEntry> entries{entry(at(9, 25), "com.a", "A2"), entry(at(9, 0), "com.a", "A"),
                                             entry(at(9, 20), "com.b", "B")};
    // Sorted by time, A runs from 9:00 to 9:20 and from 9:25 to 9:30, which is 1200 + 300 = 1500
    // seconds. B gets the 300 seconds in between.
    const auto summaries = DayLogTimeline::appSummaries(entries, at(9, 30));
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[0], (DayLogAppSummary{"com.a", "A2", 1500, at(9, 25)}));
    EXPECT_EQ(summaries[1], (DayLogAppSummary{"com.b", "B", 300, at(9, 20)}));
}

TEST(DayLogTimeline, EqualTimesOrderByName)
{
    // Both get 600 seconds, so the tie has to be broken. Safari comes first in the list and in
    // time, yet Finder must lead.
    const QList<DayLogTimelineEntry> entries{entry(at(9, 0), "com.apple.Safari", "Safari"),
                                             entry(at(9, 10), "com.apple.finder", "Finder")};
    const auto summaries = DayLogTimeline::appSummaries(entries, at(9, 20));
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[0].appName, "Finder");
    EXPECT_EQ(summaries[1].appName, "Safari");
}

TEST(DayLogAppSummary, Minutes)
{
    // Minutes are rounded to the nearest with halves going up, so 90 seconds give 2 and 150 give
    // 3. The result is at least 1, even for 0 seconds.
    const std::pair<double, int> cases[] = {{0, 1}, {89, 1}, {90, 2}, {150, 3}, {1800, 30}};
    for (const auto& [seconds, minutes] : cases)
        EXPECT_EQ((DayLogAppSummary{"b", "n", seconds, {}}.minutes()), minutes) << seconds;
}

TEST(DayLogTimeline, CompactText)
{
    EXPECT_EQ(DayLogTimeline::compactText({}, 30, kSeoul), QString::fromUtf8("타임라인 없음"));
    const QList<DayLogTimelineEntry> entries{entry(at(9, 5), "x", "Xcode"), entry(at(9, 0), "m", "Mail")};
    EXPECT_EQ(DayLogTimeline::compactText(entries, 30, kSeoul), "09:00 Mail -> 09:05 Xcode");
    // The limit applies after sorting and keeps the earliest entries.
    EXPECT_EQ(DayLogTimeline::compactText(entries, 1, kSeoul), "09:00 Mail");
    // A limit of 0 gives an empty text, not the notice used for an empty timeline.
    EXPECT_EQ(DayLogTimeline::compactText(entries, 0, kSeoul), "");
}

TEST(DayLogTimeline, AppendingDropsRepeatsOfTheLastApplication)
{
    const auto first = entry(at(9, 0), "com.a", "A");
    EXPECT_EQ(DayLogTimeline::appending(first, {}), QList<DayLogTimelineEntry>{first});
    const QList<DayLogTimelineEntry> timeline{first};
    // Repeats are recognised by the bundle id alone, so the new name is dropped and the stored
    // entry stays as it was.
    EXPECT_EQ(DayLogTimeline::appending(entry(at(9, 1), "com.a", "Renamed"), timeline), timeline);
    const auto other = entry(at(9, 2), "com.b", "B");
    EXPECT_EQ(DayLogTimeline::appending(other, timeline), (QList<DayLogTimelineEntry>{first, other}));
}

TEST(DayLogTimelineEntry, Json)
{
    // The JSON timestamp counts seconds from the start of 2001 in UTC, so one minute and 500
    // milliseconds later is 60.5.
    const DayLogTimelineEntry e{QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), Qt::UTC), "com.a", "A"};
    const QJsonObject json = e.toJson();
    EXPECT_EQ(json["timestamp"].toDouble(), 60.5);
    EXPECT_EQ(DayLogTimelineEntry::fromJson(json), e);
    for (const char* key : {"timestamp", "bundleId", "appName"}) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(DayLogTimelineEntry::fromJson(missing)) << key;
    }
}

TEST(DayLogSnapshotSampler, EvenlySpaced)
{
    // Each item equals its index, so the picked values show directly which positions were chosen.
    auto range = [](int n) {
        QList<int> items;
        for (int i = 0; i < n; ++i)
            items.append(i);
        return items;
    };
    struct Case {
        int n;
        int count;
        QList<int> picked;
    };
    // Picks are spaced (n - 1) / (count - 1) apart and rounded, so both ends are included. For 25
    // and 10 the step is 2.67, giving 0, 2.67 as 3, 5.33 as 5 and so on to 24. A count of 1 takes
    // the first item, and 0 or a count of at least n returns everything.
    const Case cases[] = {
        {25, 10, {0, 3, 5, 8, 11, 13, 16, 19, 21, 24}},
        {11, 10, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}},
        {3, 2, {0, 2}},
        {5, 1, {0}},
        {4, 0, {0, 1, 2, 3}},
        {4, 4, {0, 1, 2, 3}},
        {4, 9, {0, 1, 2, 3}},
        {0, 3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayLogSnapshotSampler::evenlySpaced(range(c.n), c.count), c.picked) << c.n << "/" << c.count;
}

TEST(DayDigestGuard, IsDueAndDayKey)
{
    EXPECT_EQ(DayDigestGuard::dayKey(at(20, 59), kSeoul), "2025-03-07");
    EXPECT_EQ(DayDigestGuard::dayKey(at(8, 0), QTimeZone::utc()), "2025-03-06");
    EXPECT_FALSE(DayDigestGuard::isDue(at(20, 59), true, 21, std::nullopt, kSeoul));
    // The digest is due from the full hour onwards, unless the stored key already names the same
    // day.
    EXPECT_TRUE(DayDigestGuard::isDue(at(21, 0), true, 21, std::nullopt, kSeoul));
    EXPECT_TRUE(DayDigestGuard::isDue(at(21, 0), true, 21, QStringLiteral("2025-03-06"), kSeoul));
    EXPECT_FALSE(DayDigestGuard::isDue(at(23, 0), true, 21, QStringLiteral("2025-03-07"), kSeoul));
    EXPECT_FALSE(DayDigestGuard::isDue(at(23, 0), false, 21, std::nullopt, kSeoul));
    // Hour 0 is a real setting that makes the digest due from midnight, not a way to switch it
    // off.
    EXPECT_TRUE(DayDigestGuard::isDue(at(0, 0), true, 0, std::nullopt, kSeoul));
    EXPECT_FALSE(DayDigestGuard::isDue(at(0, 0), true, 0, QStringLiteral("2025-03-07"), kSeoul));
}
