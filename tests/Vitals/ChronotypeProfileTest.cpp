/*
 * Checks how focus evidence becomes an hour-by-hour map and how that map is then read. App
 * timelines and focus sessions first turn into FocusEvidence, a start with a length in minutes and
 * a quality; those stretches are cut at local hour boundaries and gathered into FocusWindow values
 * by hour of the day. The tests for the best or next hour, the dominant bucket and the summary
 * start from hand-written windows instead. Limits such as the least minutes are passed in by the
 * calls, so an expected value holds only for the limits beside it.
 */
#include "Vitals/ChronotypeProfile.h"

#include "Core/DayLog.h"

#include "VitalsTestSupport.h"

#include <numeric>

using namespace ovik;
using namespace ovik::test;

using Slice = ChronotypeProfile::HourSlice;
using Bucket = ChronotypeProfile::FocusBucket;

namespace {

// Quality is full unless given, so a test about hours or minutes alone can leave it out of its
// arithmetic.
FocusEvidence stretch(const QDateTime& start, double minutes, double quality = 1.0)
{
    return FocusEvidence{start, minutes, quality, QStringLiteral("daylog")};
}

double totalMinutes(const QList<Slice>& slices)
{
    // The start value must be 0.0: with an integer 0 the running sum would be an int and lose its
    // fraction at each step.
    return std::accumulate(slices.begin(), slices.end(), 0.0, [](double sum, const Slice& s) { return sum + s.minutes; });
}

void expectSlices(const QList<Slice>& actual, const QList<Slice>& expected, const char* what)
{
    // Stops before the loop when the counts differ, since the loop indexes `actual` by the length
    // of `expected`. The assert leaves only this helper, so a caller's table goes on with its next
    // case.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].hour, expected[i].hour) << what << " slice " << i;
        EXPECT_NEAR(actual[i].minutes, expected[i].minutes, 1e-9) << what << " slice " << i;
    }
}

} // namespace

TEST_F(VitalsTest, TimelineEvidence)
{
    const QDateTime t0 = utc(2025, 3, 10, 9);
    // Terminal is listed second but starts first. Its 12 minutes come out only if the entries are
    // put in order of start before each one is ended by the next.
    const QList<DayLogTimelineEntry> timeline{
        {t0.addSecs(30 * 60), "code", "Code"},                           // 11.9 minutes: too short
        {t0, "org.gnome.Terminal", "Terminal"},                           // 12 minutes, ended by Slack
        {t0.addSecs(12 * 60), "Slack", "Slack"},                          // ignored by its window class
        {t0.addSecs(41 * 60 + 54), "firefox", "Firefox"},                 // 200 minutes, capped at 75
        {t0.addSecs(241 * 60 + 54), "com.apple.finder", "Finder"},        // ignored by its bundle identifier
        {t0.addSecs(256 * 60 + 54), "code", "Code"},                      // 15 minutes
        {t0.addSecs(271 * 60 + 54), "code", "Code"},                      // starts after the end: negative
    };
    // The end time closes only the last entry. The one at 256:54 therefore keeps its full 15
    // minutes although 260 falls inside it, while the last comes to 260 − 271.9 = −11.9 minutes
    // and is dropped.
    const QDateTime until = t0.addSecs(260 * 60);
    // Here 12 is the shortest stretch kept, 75 the cap and 30 the length at which quality reaches
    // 1: 12 / 30 = 0.4, 15 / 30 = 0.5, and 75 / 30 is held at 1.
    const QList<FocusEvidence> evidence =
        ChronotypeProfile::evidence(timeline, until, ChronotypeProfile::ignoredBundleIDs(), 12, 75, 30);
    ASSERT_EQ(evidence.size(), 3);
    EXPECT_EQ(evidence[0], (FocusEvidence{t0, 12, 0.4, "daylog"}));
    EXPECT_EQ(evidence[1], (FocusEvidence{t0.addSecs(41 * 60 + 54), 75, 1, "daylog"}));
    EXPECT_EQ(evidence[2], (FocusEvidence{t0.addSecs(256 * 60 + 54), 15, 0.5, "daylog"}));

    // Without the desktop's table only the given identifiers are skipped, and
    // the ignored entry still ends the one before it.
    const auto bare = ChronotypeProfile::evidence(timeline, until, {"Slack"}, 12, 75, 30, {});
    // Finder adds a fourth stretch, from 241:54 to 256:54. Slack gives none, but its start at
    // minute 12 must still close Terminal, which would otherwise run on to minute 30.
    ASSERT_EQ(bare.size(), 4);
    EXPECT_EQ(bare[0].minutes, 12);
    EXPECT_EQ(bare[2].startedAt, t0.addSecs(241 * 60 + 54));  // Finder counts here
}

TEST_F(VitalsTest, IgnoredApplications)
{
    const auto& ids = ChronotypeProfile::ignoredBundleIDList();
    ASSERT_EQ(ids.size(), 12);
    EXPECT_EQ(ids.first(), "com.apple.MobileSMS");
    EXPECT_EQ(ids.last(), "com.apple.loginwindow");
    // The list has an order that first and last can check; equal sizes show that no identifier was
    // lost between it and the lookup collection.
    EXPECT_EQ(ChronotypeProfile::ignoredBundleIDs().size(), 12);

    const auto& ignoring = ChronotypeProfile::ignoredBundleIDs();
    const auto& names = ChronotypeProfile::ignoredApplicationNames();
    struct Case { const char* id; bool ignored; };
    const Case cases[] = {
        {"com.spotify.client", true}, {"com.apple.loginwindow", true}, {"COM.SPOTIFY.CLIENT", false},
        {"Spotify", true}, {"spotify", true}, {"org.gnome.Nautilus", true}, {"TelegramDesktop", true},
        {"gnome-control-center", true}, {"vlc", true}, {"xscreensaver", true}, {"Signal", true},
        {"firefox", false}, {"code", false}, {"", false},
    };
    // Bundle identifiers match in exact case, as the upper-case Spotify one shows, while the plain
    // name Spotify matches in either case. An empty identifier is not ignored.
    for (const Case& c : cases)
        EXPECT_EQ(ChronotypeProfile::isIgnored(c.id, ignoring, names), c.ignored) << c.id;
}

TEST_F(VitalsTest, SessionEvidence)
{
    const QDateTime start = utc(2025, 3, 10, 14);
    // Lengths are cut down to whole minutes: 4:59 counts as 4 and is dropped, 5:59 counts as 5 and
    // is kept. The session that ends before it starts is dropped as well.
    const QList<FocusSession> sessions{
        session("11111111-0000-4000-8000-000000000001", start, 4 * 60 + 59),
        session("22222222-0000-4000-8000-000000000002", start, 5 * 60 + 59, 2),
        session("33333333-0000-4000-8000-000000000003", start, 3600, 10),
        session("44444444-0000-4000-8000-000000000004", start, -3600),
    };
    const auto evidence = ChronotypeProfile::evidence(sessions);
    ASSERT_EQ(evidence.size(), 2);
    EXPECT_EQ(evidence[0].minutes, 5);
    // Each interruption takes off 0.15, so two leave 1 − 0.3 = 0.7.
    EXPECT_NEAR(evidence[0].quality, 0.7, 1e-12);
    EXPECT_EQ(evidence[0].source, "solm");
    EXPECT_EQ(evidence[1].minutes, 60);
    // Ten interruptions would give 1 − 1.5 = −0.5, but quality never falls below 0.2 here.
    EXPECT_NEAR(evidence[1].quality, 0.2, 1e-12);
}

TEST_F(VitalsTest, HourSlicesInFixedZones)
{
    const QTimeZone newYork("America/New_York");
    const QTimeZone kolkata("Asia/Kolkata");
    // The daylight-saving cases need the system's zone data. Without it a zone is invalid and
    // would be read as UTC, and the slices below would fail for a misleading reason.
    ASSERT_TRUE(newYork.isValid());
    ASSERT_TRUE(kolkata.isValid());
    struct Case { const char* what; FocusEvidence evidence; QTimeZone zone; QList<Slice> slices; };
    // Slices come in order of time, not of hour, so 23 precedes 0 across midnight. In Kolkata
    // 03:50 UTC is 09:20, so the cut falls after 40 minutes, not after 10 as whole UTC hours would
    // have it. The repeated hour keeps two slices of 20 and 60 minutes instead of one of 80. The
    // tiny stretch lasts 0.6 seconds and leaves no slice.
    const Case cases[] = {
        {"UTC", stretch(utc(2025, 3, 10, 9, 40), 50), QTimeZone::utc(), {{9, 20}, {10, 30}}},
        {"west of UTC", stretch(utc(2025, 3, 10, 14, 40), 50), QTimeZone(-5 * 3600), {{9, 20}, {10, 30}}},
        {"half-hour offset", stretch(utc(2025, 3, 10, 3, 50), 60), kolkata, {{9, 40}, {10, 20}}},
        {"across midnight", stretch(utc(2025, 3, 10, 23, 30), 45), QTimeZone::utc(), {{23, 30}, {0, 15}}},
        // 01:40 EST; 02:00 does not exist that night, so the next hour is 03:00 EDT.
        {"clocks go forward", stretch(utc(2025, 3, 9, 6, 40), 50), newYork, {{1, 20}, {3, 30}}},
        // 01:40 EDT; 01:00-02:00 happens twice, once in each offset.
        {"clocks go back", stretch(utc(2025, 11, 2, 5, 40), 90), newYork, {{1, 20}, {1, 60}, {2, 10}}},
        {"inside the repeated hour", stretch(utc(2025, 11, 2, 6, 30), 45), newYork, {{1, 30}, {2, 15}}},
        {"tiny", stretch(utc(2025, 3, 10, 9), 0.01), QTimeZone::utc(), {}},
    };
    for (const Case& c : cases)
        expectSlices(ChronotypeProfile::hourSlices(c.evidence, c.zone), c.slices, c.what);

    // A zone the system does not know reads as UTC.
    const QTimeZone unknown("Nowhere/Atlantis");
    ASSERT_FALSE(unknown.isValid());
    expectSlices(ChronotypeProfile::hourSlices(stretch(utc(2025, 3, 10, 9, 40), 50), unknown), {{9, 20}, {10, 30}},
                 "unknown zone");
    // The map must fall back to UTC in the same way as the slices, or one stretch would land in
    // different hours depending on the call.
    EXPECT_EQ(ChronotypeProfile::focusWindows({stretch(utc(2025, 3, 10, 9), 40)}, unknown, 0),
              (QList<FocusWindow>{{9, 1.0, 40}}));

    // A stretch over two days is cut into at most 48 slices.
    const auto long_ = ChronotypeProfile::hourSlices(stretch(utc(2025, 3, 10, 9, 30), 5000), QTimeZone::utc());
    // The first slice is the half hour up to 10:00 and 47 full hours follow, which makes 2850
    // minutes; the remaining 2150 of the 5000 are dropped.
    EXPECT_EQ(long_.size(), 48);
    EXPECT_NEAR(totalMinutes(long_), 30 + 47 * 60, 1e-9);
}

TEST_F(VitalsTest, FocusMap)
{
    const QTimeZone utcZone = QTimeZone::utc();
    // One day: 40 minutes at 9, 20 at 10, both at full quality.
    const QList<FocusEvidence> oneDay{stretch(utc(2025, 3, 10, 9), 40), stretch(utc(2025, 3, 10, 10), 20)};
    // Hour 9 reaches a depth of 40 / 40 = 1 and hour 10 one of 20 / 40 = 0.5. Scores are then
    // divided by the best of them, here 1.
    EXPECT_EQ(ChronotypeProfile::focusWindows(oneDay, utcZone, 0),
              (QList<FocusWindow>{{9, 1.0, 40}, {10, 0.5, 20}}));
    // The minimum applies to the minutes of all hours together: 40 + 20 = 60 is one short of 61.
    EXPECT_TRUE(ChronotypeProfile::focusWindows(oneDay, utcZone, 61).isEmpty());
    EXPECT_TRUE(ChronotypeProfile::focusWindows({}, utcZone, 0).isEmpty());

    // 179 minutes draw nothing at 180; 180.4 do.
    const QList<FocusEvidence> short_{stretch(utc(2025, 3, 10, 8), 50), stretch(utc(2025, 3, 11, 8), 50),
                                      stretch(utc(2025, 3, 12, 8), 50), stretch(utc(2025, 3, 13, 8), 29)};
    EXPECT_TRUE(ChronotypeProfile::focusWindows(short_, utcZone, ChronotypeProfile::minimumMapMinutes).isEmpty());
    QList<FocusEvidence> enough = short_;
    // Only the last stretch changes, from 29 to 30.4 minutes, so the limit alone decides between
    // no map and a map.
    enough[3].minutes = 30.4;
    const auto map = ChronotypeProfile::focusWindows(enough, utcZone, ChronotypeProfile::minimumMapMinutes);
    // Four observed days: 180.4 minutes in hour 8 give a depth of 1 and 180 observed minutes.
    EXPECT_EQ(map, (QList<FocusWindow>{{8, 1.0, 180}}));

    // Depth is per observed day, and quality weighs each hour.
    const QList<FocusEvidence> twoDays{stretch(utc(2025, 3, 10, 14), 40, 0.5), stretch(utc(2025, 3, 11, 14), 40, 0.5),
                                       stretch(utc(2025, 3, 10, 20), 20.5, 1.0)};
    // Hour 14 has 80 minutes over two days: 80 / 2 / 40 = 1, times quality 0.5. Hour 20 was seen
    // on one day but is still divided by both: 20.5 / 2 / 40 = 0.25625, which over the best 0.5
    // gives 0.5125.
    const auto weighted = ChronotypeProfile::focusWindows(twoDays, utcZone, 0);
    ASSERT_EQ(weighted.size(), 2);
    EXPECT_EQ(weighted[0].hour, 14);
    EXPECT_NEAR(weighted[0].score, 1.0, 1e-12);         // depth 1 × quality 0.5 is the best
    EXPECT_EQ(weighted[1].minutesObserved, 21);         // 20.5 rounds away from zero
    EXPECT_NEAR(weighted[1].score, (20.5 / 2 / 40) / 0.5, 1e-12);

    // Evidence that scores nothing draws no map.
    EXPECT_TRUE(ChronotypeProfile::focusWindows({stretch(utc(2025, 3, 10, 9), 50, 0)}, utcZone, 0).isEmpty());
}

TEST_F(VitalsTest, TopAndNextWindows)
{
    const QList<FocusWindow> map{{8, 0.9, 45}, {9, 1.0, 120}, {10, 0.69, 90}, {14, 0.8, 60}, {16, 0.95, 29},
                                 {20, 0.9, 31}};
    // Hour 16 has the second best score but only 29 minutes, so it is dropped before the ranking.
    // Hours 9, 8 and 20 then lead, and the result is put back in order of hour.
    EXPECT_EQ(ChronotypeProfile::topWindows(map, 3, 30), (QList<FocusWindow>{{8, 0.9, 45}, {9, 1.0, 120}, {20, 0.9, 31}}));
    EXPECT_EQ(ChronotypeProfile::topWindows(map, 0, 30), QList<FocusWindow>{});
    EXPECT_EQ(ChronotypeProfile::topWindows(map, 10, 200), QList<FocusWindow>{});

    const QTimeZone west(-5 * 3600);
    // With a least score of 0.7 and at least 30 minutes only hours 9 and 14 qualify: 22 fails by
    // its score, 23 by its minutes.
    const QList<FocusWindow> good{{9, 0.8, 40}, {14, 0.75, 35}, {22, 0.69, 200}, {23, 1.0, 29}};
    struct Case { QDateTime at; std::optional<qint64> hour; };
    const Case cases[] = {
        {at(west, 2025, 3, 10, 23, 30), 9},   // tomorrow's first
        {at(west, 2025, 3, 10, 10, 30), 14},
        {at(west, 2025, 3, 10, 9, 10), 14},   // the current hour is not "next"
        {at(west, 2025, 3, 10, 4, 0), 9},
    };
    for (const Case& c : cases) {
        // The hour is taken from the time in the given zone, and the search wraps to the next day
        // when no good hour is left today.
        const auto next = ChronotypeProfile::nextWindow(good, c.at, west, 0.7, 30);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->hour, c.hour) << c.at.toString(Qt::ISODate).toStdString();
    }
    // When no window passes both limits the answer is empty, not the best of the rejected ones.
    EXPECT_FALSE(ChronotypeProfile::nextWindow({{22, 0.69, 200}, {23, 1.0, 29}}, utc(2025, 3, 10, 8), west, 0.7, 30));
}

TEST_F(VitalsTest, DominantBucket)
{
    struct Case { const char* what; QList<FocusWindow> windows; std::optional<Bucket> bucket; };
    // A window weighs its minutes times its score. Half of the total is enough for a bucket; 80,
    // 70 and 50 out of 200 leave the largest at 40%, which reads as wild. In the weighted case the
    // morning leads by minutes, but 100 × 0.2 = 20 loses to 60. Too few minutes or a total weight
    // of 0 give no bucket at all, which is not the same as wild.
    const Case cases[] = {
        {"60% morning", {{6, 1, 60}, {13, 1, 20}, {21, 1, 20}}, Bucket::morning},
        {"40/35/25", {{10, 1, 80}, {11, 1, 70}, {4, 1, 50}}, Bucket::wild},
        {"an exact half", {{16, 1, 50}, {5, 1, 30}, {17, 1, 20}}, Bucket::afternoon},
        {"night wraps midnight", {{23, 1, 40}, {0, 1, 40}, {12, 0.5, 40}}, Bucket::night},
        {"weighted by score", {{9, 0.2, 100}, {14, 1, 60}}, Bucket::afternoon},
        {"too few minutes", {{9, 1, 29}}, std::nullopt},
        {"no score", {{9, 0, 100}}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChronotypeProfile::dominantBucket(c.windows, 30), c.bucket) << c.what;
}

TEST_F(VitalsTest, SummaryAndHourTexts)
{
    struct Case { QList<FocusWindow> windows; const char* korean; const char* english; };
    // Neighbouring hours join into a run whose text ends at the hour after its last, so 22 and 23
    // read as 10pm–midnight; a lone hour is named by its start. Hour 11 has only 10 minutes and is
    // left out, so that run ends at 11am, not noon. Runs follow the clock, which puts midnight
    // before noon although noon scores higher.
    const Case cases[] = {
        {{{22, 1, 60}, {23, 0.9, 60}}, "오후 10시–자정에 가장 깊게 몰입해요.", "You focus deepest around 10pm–midnight."},
        {{{9, 1, 60}, {10, 0.9, 60}, {15, 0.8, 60}, {19, 0.1, 60}, {11, 0.05, 10}},
         "오전 9시–오전 11시, 오후 3시, 오후 7시에 가장 깊게 몰입해요.", "You focus deepest around 9am–11am, 3pm, 7pm."},
        {{{12, 1, 60}, {0, 0.5, 45}}, "자정, 정오에 가장 깊게 몰입해요.", "You focus deepest around midnight, noon."},
        {{{9, 1, 29}}, "아직 몰입 패턴을 만들 데이터가 부족해요.", "Not enough data yet to map your focus pattern."},
    };
    for (const Case& c : cases) {
        const auto [ko, en] = both([&] { return ChronotypeProfile::summary(c.windows, 30); });
        EXPECT_EQ(ko, QString::fromUtf8(c.korean));
        EXPECT_EQ(en, QString::fromUtf8(c.english));
    }

    struct HourCase { int hour; const char* korean; const char* english; };
    // The cases sit where the wording turns: 0 and 12 have words of their own, and 13 is the first
    // hour that needs 12 taken off.
    for (const HourCase& c : {HourCase{0, "자정", "midnight"}, {1, "오전 1시", "1am"}, {11, "오전 11시", "11am"},
                              {12, "정오", "noon"}, {13, "오후 1시", "1pm"}, {23, "오후 11시", "11pm"}}) {
        const auto [ko, en] = both([&] { return ChronotypeProfile::hourText(c.hour); });
        EXPECT_EQ(ko, QString::fromUtf8(c.korean));
        EXPECT_EQ(en, QString::fromUtf8(c.english));
    }

    // Hours may come in any order, and both ends of a pair belong to the run. 23 and 0 stay apart,
    // since runs do not join across midnight.
    EXPECT_EQ(ChronotypeProfile::hourRuns({23, 0, 7, 5, 6, 10}),
              (QList<std::pair<int, int>>{{0, 0}, {5, 7}, {10, 10}, {23, 23}}));
    EXPECT_TRUE(ChronotypeProfile::hourRuns({}).isEmpty());
}

TEST_F(VitalsTest, BucketsAndEvidenceRecord)
{
    // The order counts here, not just the members.
    EXPECT_EQ(allCases<Bucket>(), (QList<Bucket>{Bucket::morning, Bucket::afternoon, Bucket::night, Bucket::wild}));
    for (const Bucket b : allCases<Bucket>())
        EXPECT_EQ(fromRaw<Bucket>(toRaw(b)), b);
    EXPECT_EQ(toRaw(Bucket::wild), "wild");
    // Raw texts are matched in exact case.
    EXPECT_FALSE(fromRaw<Bucket>("Morning"));

    struct Case { Bucket bucket; const char* korean; const char* english; };
    for (const Case& c : {Case{Bucket::morning, "아침 — 세상이 조용할 때", "Morning — while the world is quiet"},
                          {Bucket::afternoon, "오후 — 엔진이 데워진 뒤", "Afternoon — once the engine is warm"},
                          {Bucket::night, "밤 — 방해가 사라진 뒤", "Night — after the interruptions stop"},
                          {Bucket::wild, "불규칙 — 몰입이 오면 그때", "Irregular — whenever focus shows up"}}) {
        const auto [ko, en] = both([&] { return label(c.bucket); });
        EXPECT_EQ(ko, QString::fromUtf8(c.korean));
        EXPECT_EQ(en, QString::fromUtf8(c.english));
    }

    const FocusEvidence evidence{utc(2025, 3, 10, 9, 40), 37.5, 0.75, "solm"};
    const QJsonObject json = evidence.toJson();
    EXPECT_EQ(json["startedAt"], "2025-03-10T09:40:00Z");
    EXPECT_EQ(FocusEvidence::fromJson(json), evidence);
    QJsonObject missing = json;
    missing.remove("source");
    // A record without its source is refused as a whole, not read with an empty text.
    EXPECT_FALSE(FocusEvidence::fromJson(missing));
}
