/*
 * Drives the companion face through a hand-advanced clock and scripted random draws, then compares
 * the property writes it makes, with their times and animations, against written-out lists. The
 * fixture builds a face, hooks observers that log writes and activity reports, and lets a test
 * show the face, advance time, tap or hover. Randomness must be scripted before the face is shown,
 * because showing it already draws the first waits. Times in the expected lists are milliseconds
 * from the making of the face, or from a later moment a test picks. The plain tests at the end
 * check the face model and the hit area without the fixture.
 */
#include "App/Companion/OvikFaceController.h"

#include "App/AppServices.h"
#include "App/Companion/FaceModel.h"
#include "App/Companion/OvikSkin.h"
#include "Core/OvikLanguageResolver.h"

#include "CompanionTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ovik;
using ovik::test::ManualClock;
using ovik::test::ScriptedRandom;

namespace {

// One observed property write, flattened to strings so that a whole timeline can be compared with
// a single list equality. The defaulted operator== compares the time too, so a write that is right
// but 10 ms late fails.
struct Write {
    qint64 t;
    QString field;
    QString value;
    QString motion;
    bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Write& w)
{
    return os << w.t << " " << w.field.toStdString() << "=" << w.value.toStdString() << " " << w.motion.toStdString();
}

// Turns a written value into the spelling used in the expected lists.
QString text(const QVariant& value)
{
    // An invalid variant means the property was cleared, as hoverLook is when the pointer leaves.
    // It is tested before the switch because it has no type to switch on.
    if (!value.isValid())
        return QStringLiteral("nil");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QPointF: {
        const QPointF p = value.toPointF();
        return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    }
    // QString::number keeps six significant digits and drops trailing zeros, so 1.0 reads "1" and
    // -1.5 reads "-1.5". Expected values have to be spelled that way.
    case QMetaType::Double:
        return QString::number(value.toDouble());
    default:
        return value.toString();
    }
}

// Owns the clock, the random script, the face and the logs. The observers capture this fixture, so
// the face must be gone before the logs are. TearDown sees to that: writes and activities are
// declared after face and would otherwise be destroyed first.
class FaceTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the language resolver is only
        // touched while the temporary home is in place.
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        // Pins the language, so strings taken from the face do not depend on the machine running
        // the tests.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        face.reset();
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    // Drops the face (it finishes whatever it was doing first) and starts
    // the next case from scratch.
    void reset()
    {
        // The face goes first because finishing its work can still log writes and reports;
        // clearing the logs before that would leak them into the next case.
        face.reset();
        // Drops scripted values, fixed ranges and the draw log together, so scripts must be filled
        // in after reset(). The clock is not reset: its time and its local hour carry over into
        // the next case.
        random = ScriptedRandom();
        writes.clear();
        activities.clear();
    }

    // A face on the manual clock and the scripted draws, not yet shown.
    OvikFaceController& make(const QString& mood = QStringLiteral("idle"), double size = 100)
    {
        // The old face is destroyed before origin moves, so anything it writes on the way out is
        // timed from its own origin. The logs are not cleared here; tests that call make() twice
        // clear them themselves.
        face.reset();
        face = std::make_unique<OvikFaceController>();
        face->setClock(clock);
        face->setRandom(random);
        face->setReduceMotion(false);
        face->setMoodRaw(mood);
        face->setSize(size);
        origin = clock.nowMs();
        // The observers are attached after the setters above, so the initial mood, size and
        // reduce-motion values do not show up in the log.
        face->setWriteObserver([this](const QString& field, const QVariant& value, const Motion& motion) {
            writes.append({clock.nowMs() - origin, field, text(value), motion.describe()});
        });
        // The start of an activity is logged by its raw name and its end, an empty optional, as
        // "nil". A full run therefore gives two entries.
        face->setActivityObserver([this](std::optional<Face::Activity> a) {
            activities.append(a ? toRaw(*a) : QStringLiteral("nil"));
        });
        return *face;
    }

    // The writes of some fields from a time on, times made relative to it.
    QList<Write> since(qint64 from, const QStringList& fields) const
    {
        // Both the filter and the shift use from: with from = 2800, a write at 2980 comes out as
        // 180, while one at 2400 is dropped.
        QList<Write> out;
        for (const Write& w : writes)
            if (w.t >= from && fields.contains(w.field))
                out.append({w.t - from, w.field, w.value, w.motion});
        return out;
    }

    // The clock and the random script are declared before face, so they are destroyed after it.
    // Tests keep editing and reading these same objects after make().
    ManualClock clock;
    ScriptedRandom random;
    qint64 origin = 0;  // writes are timed from the making of the face
    std::unique_ptr<OvikFaceController> face;
    QList<Write> writes;
    QStringList activities;
};

// The continuous motions that are set again when the face is shown or its mood changes.
const QStringList kMotionFields{"bob", "orbit", "pulse"};
// Fields the short acts write. pulse is absent, so the ring breathing of solm has a test of its
// own.
const QStringList kActFields{"blink", "bob", "act", "hop", "tilt", "squish", "propPhase", "propBeat"};

} // namespace

// Checks the animations started by showing the face. The expected lists hold a single pass, so the
// setters called before setShown(true) must not write these fields. Order counts as well: bob,
// then orbit, then pulse.
TEST_F(FaceTest, ApplyMotionPerMoodAndUnderReduceMotion)
{
    struct Case {
        const char* mood;
        bool reduce;
        QList<Write> expected;
    };
    const QString forever26 = "easeInOut(2.6) forever reversing";
    // Where the orbit runs, it is first switched off with no animation and then on with a
    // repeating one, hence two writes at time 0. Under reduce motion the same three fields are
    // written, but to false and without animation.
    const QList<Case> cases{
        {"idle", false, {{0, "bob", "false", "easeInOut(0.6)"}, {0, "orbit", "false", "none"}, {0, "pulse", "false", "none"}}},
        {"listening", false,
         {{0, "bob", "true", forever26}, {0, "orbit", "false", "none"},
          {0, "pulse", "true", "easeInOut(1.5) forever reversing"}}},
        {"thinking", false,
         {{0, "bob", "true", forever26}, {0, "orbit", "false", "none"}, {0, "orbit", "true", "linear(2.6) forever"},
          {0, "pulse", "false", "none"}}},
        {"working", false,
         {{0, "bob", "true", "easeInOut(0.5) forever reversing"}, {0, "orbit", "false", "none"},
          {0, "orbit", "true", "linear(1.1) forever"}, {0, "pulse", "false", "none"}}},
        {"happy", false, {{0, "bob", "true", forever26}, {0, "orbit", "false", "none"}, {0, "pulse", "false", "none"}}},
        {"solm", false, {{0, "bob", "false", "easeInOut(0.6)"}, {0, "orbit", "false", "none"}, {0, "pulse", "false", "none"}}},
        {"working", true, {{0, "bob", "false", "none"}, {0, "orbit", "false", "none"}, {0, "pulse", "false", "none"}}},
        {"listening", true, {{0, "bob", "false", "none"}, {0, "orbit", "false", "none"}, {0, "pulse", "false", "none"}}},
    };
    for (const Case& c : cases) {
        writes.clear();
        make(c.mood).setReduceMotion(c.reduce);
        face->setShown(true);
        EXPECT_EQ(since(0, kMotionFields), c.expected) << c.mood << (c.reduce ? " reduced" : "");
    }

    // A change of mood runs it again.
    writes.clear();
    make("idle").setShown(true);
    writes.clear();
    face->setMoodRaw("working");
    // Four writes for working: bob, orbit off, orbit on, pulse. The log was cleared after showing,
    // so these come from the mood change alone.
    EXPECT_EQ(since(0, kMotionFields).size(), 4);
    EXPECT_EQ(since(0, kMotionFields).first(), (Write{0, "bob", "true", "easeInOut(0.5) forever reversing"}));
}

// Follows the blink loop on its own by keeping the micro-acts off with setAlive(false), through
// the other moods and back to idle.
TEST_F(FaceTest, BlinksOnlyWhileIdleAndAlsoUnderReduceMotion)
{
    // Fraction 0 of the range 2.4 to 5.0 gives 2.4 + 0 × 2.6 = 2.4. A fixed range applies to
    // repeated draws, so the loop needs no queue of fractions.
    random.fix(2.4, 5.0, 0);  // every blink wait 2.4 s
    make("idle").setAlive(false);
    face->setShown(true);
    clock.advance(5000);
    // The eye closes at 2400, opens 110 ms later at 2510, and the next wait starts from there:
    // 2510 + 2400 = 4910. The opening at 5020 lies beyond the 5000 ms advanced.
    EXPECT_EQ(since(0, {"blink"}), (QList<Write>{{2400, "blink", "0.08", "easeIn(0.07)"},
                                                 {2510, "blink", "1", "easeOut(0.12)"},
                                                 {4910, "blink", "0.08", "easeIn(0.07)"}}));

    for (const char* mood : {"listening", "thinking", "working", "happy", "solm"}) {
        // The first change of mood comes at 5000, between the close at 4910 and the opening due at
        // 5020, so the 200 ms below are needed before the log is cleared.
        face->setMoodRaw(mood);
        clock.advance(200);  // a blink under way finishes
        writes.clear();
        clock.advance(20000);
        EXPECT_TRUE(since(0, {"blink"}).isEmpty()) << mood;
    }
    // Back in idle the loop that kept running blinks again.
    writes.clear();
    face->setMoodRaw("idle");
    // 3000 ms is longer than one wait of 2400 ms, so a running loop must come round at least once,
    // whatever point of its wait it was at.
    clock.advance(3000);
    EXPECT_FALSE(since(0, {"blink"}).isEmpty());

    writes.clear();
    make("idle").setReduceMotion(true);
    face->setShown(true);
    // Time for one close at 2400 and one opening at 2510, but not for the next blink at 4910,
    // hence two writes.
    clock.advance(2600);
    EXPECT_EQ(since(0, {"blink"}).size(), 2) << "blinking goes on with reduce motion";
    EXPECT_FALSE(face->microActsRunning());
}

// Reads the wait range straight from the draw log, without advancing time. A size of 100 or more
// gives the short range, with the limit included (99.9 falls on the other side). Being interactive
// or following the pointer gives it at a small size too.
TEST_F(FaceTest, LivelinessDecidesTheWaitBetweenActs)
{
    struct Case {
        double size;
        bool interactive;
        bool followsPointer;
        QString wait;
    };
    const QList<Case> cases{
        {100, false, false, "uniform(2.8,6.5)"},
        {99.9, false, false, "uniform(5,13)"},
        {40, true, false, "uniform(2.8,6.5)"},
        {40, false, true, "uniform(2.8,6.5)"},
    };
    for (const Case& c : cases) {
        reset();
        make("listening", c.size);
        face->setInteractive(c.interactive);
        face->setFollowsPointer(c.followsPointer);
        face->setShown(true);
        // The blink loop draws its wait first, then the micro-act loop.
        ASSERT_EQ(random.log.size(), 2) << c.size;
        EXPECT_EQ(random.log.at(0), "uniform(2.4,5)");
        EXPECT_EQ(random.log.at(1), c.wait) << "size " << c.size;
    }
}

// Checks which act is chosen and which draws lead to it, in order. An activity is considered first
// if activities are on, then a doze if it is night, and then the general pick out of nine.
TEST_F(FaceTest, PicksAnActPerDraw)
{
    // Draws after the wait: [oneOf(3) for an activity] [oneOf(5)] [oneOf(3) for a
    // night doze] [oneOf(9)], then the act's own.
    struct Case {
        const char* name;
        int hour;
        bool activities;
        std::deque<int> indices;
        QString firstAct;     // the act written first
        QString firstTilt;    // a doze's lean, else empty
        QStringList oneOfs;   // the one-of draws made to pick
    };
    // Example: with {1, 4} by day and activities on, oneOf(3) gives 1, so no activity; no night
    // draw is made; oneOf(9) gives 4, a doze leaning by 2. The night doze leans by 5, which tells
    // the two apart. The clock reports whole hours, so 22 stands for everything up to 22:59.
    const QList<Case> cases{
        {"day, activity", 12, true, {0, 1}, "activity(tv)", "", {"oneOf(3)", "oneOf(5)"}},
        {"day, activities on, draw", 12, true, {1, 4}, "doze", "2", {"oneOf(3)", "oneOf(9)"}},
        {"day, activities off", 12, false, {4}, "doze", "2", {"oneOf(9)"}},
        {"night doze first", 23, false, {0}, "doze", "5", {"oneOf(3)"}},
        {"night, then draw", 2, false, {2, 3}, "happy", "", {"oneOf(3)", "oneOf(9)"}},
        {"night, activity first", 23, true, {0, 4}, "activity(stretch)", "", {"oneOf(3)", "oneOf(5)"}},
        {"22:59 is day", 22, false, {0}, "glance(1)", "", {"oneOf(9)"}},
        {"23:30 is night", 23, false, {0}, "doze", "5", {"oneOf(3)"}},
    };
    for (const Case& c : cases) {
        reset();
        // Fraction 1 puts the first blink at 5.0 s, outside the 2.8 s observed, and fraction 0
        // puts the first act at exactly 2800 ms.
        random.fix(2.4, 5.0, 1.0);
        random.fix(2.8, 6.5, 0.0);
        random.indices = c.indices;
        clock.setLocalHour(c.hour);
        make("idle").setActivities(c.activities);
        face->setShown(true);
        // Removes the two waits drawn on showing, so the log starts with the draws that pick the
        // act.
        random.log.clear();
        clock.advance(2800);
        const QList<Write> acts = since(2800, {"act"});
        ASSERT_FALSE(acts.isEmpty()) << c.name;
        EXPECT_EQ(acts.first().value, c.firstAct) << c.name;
        if (!QString(c.firstTilt).isEmpty()) {
            EXPECT_EQ(since(2800, {"tilt"}).first().value, c.firstTilt) << c.name;
        }
        // Only the leading one-of draws are compared, since the chosen act may go on to make draws
        // of its own.
        EXPECT_EQ(random.log.filter("oneOf(").mid(0, c.oneOfs.size()), c.oneOfs) << c.name;
    }
}

TEST_F(FaceTest, TheTvRunsThreeBeatsAtNightAndFiveByDay)
{
    // 22 is the last hour counted as day and 23 the first of the night, so the pair also pins the
    // boundary.
    for (const auto& [hour, beats] : {std::pair{22, 5}, std::pair{23, 3}}) {
        reset();
        random.fix(2.4, 5.0, 1.0);
        random.fix(2.8, 6.5, 0.0);
        random.indices = {0, 1};  // an activity, the TV
        clock.setLocalHour(hour);
        make("idle").setActivities(true);
        face->setShown(true);
        // Covers five beats of 900 ms from the start of the act at 2800, plus 10 ms. The
        // three-beat run ends 2700 ms in, and another wait of 2800 ms would end at 5500, after
        // this window, so no second act adds beats.
        clock.advance(2800 + 5 * 900 + 10);
        EXPECT_EQ(since(2800, {"propBeat"}).size(), beats) << "hour " << hour;
    }
}

// Compares the complete timeline of the general acts, with times counted from 2800, when the first
// wait ends. Activities are left off and the hour is 12, so the first index goes directly to the
// draw out of nine.
TEST_F(FaceTest, EachActWritesItsTimeline)
{
    struct Case {
        const char* name;
        std::deque<int> indices;
        std::deque<int> signs;
        std::deque<double> fractions;
        QList<Write> expected;
    };
    // Indices after the first feed draws made by the act itself, such as the 100 for the glance
    // and the 600 for the tilt. The doze's 0.5 is left for the act because both wait ranges are
    // fixed and take nothing from the queue. The sway lasts 3 × 1.3 s = 3900 ms, which is when bob
    // is switched off.
    const QList<Case> cases{
        {"glance", {0, 100}, {1}, {}, {{0, "act", "glance(1)", "none"}, {1000, "act", "none", "none"}}},
        {"double blink", {2}, {}, {},
         {{0, "blink", "0.08", "easeIn(0.06)"}, {90, "blink", "1", "easeOut(0.1)"},
          {210, "blink", "0.08", "easeIn(0.06)"}, {300, "blink", "1", "easeOut(0.1)"}}},
        {"happy", {3}, {}, {},
         {{0, "act", "happy", "none"}, {0, "hop", "-5", "spring(0.22, 0.4)"}, {180, "hop", "0", "spring(0.4, 0.45)"},
          {880, "act", "none", "none"}}},
        {"doze by day", {4}, {}, {0.5},
         {{0, "act", "doze", "none"}, {0, "tilt", "2", "easeInOut(1.2)"}, {2400, "tilt", "0", "spring(0.5, 0.6)"},
          {2400, "act", "none", "none"}}},
        {"sway", {5}, {}, {},
         {{0, "bob", "true", "easeInOut(1.3) x3 reversing"}, {3900, "bob", "false", "easeInOut(0.8)"}}},
        {"tilt", {6, 600}, {-1}, {},
         {{0, "tilt", "-7", "spring(0.4, 0.65)"}, {1500, "tilt", "0", "spring(0.5, 0.6)"}}},
        {"look-around", {7}, {}, {},
         {{0, "act", "glance(-1)", "none"}, {650, "act", "glance(1)", "none"}, {1300, "act", "none", "none"}}},
        {"hop", {8}, {}, {}, {{0, "hop", "-3", "spring(0.2, 0.45)"}, {160, "hop", "0", "spring(0.35, 0.5)"}}},
    };
    for (const Case& c : cases) {
        reset();
        random.fix(2.4, 5.0, 1.0);
        random.fix(2.8, 6.5, 0.0);
        random.indices = c.indices;
        random.signs = c.signs;
        random.fractions = c.fractions;
        make("idle");
        face->setShown(true);
        // The window reaches 4000 ms past the start, just enough for the sway, whose last write
        // comes at 3900.
        clock.advance(2800 + 4000);
        QList<Write> got = since(2800, kActFields);
        // Only the double blink's own blinks belong to its act.
        if (QString(c.name) != QLatin1String("double blink"))
            got.removeIf([](const Write& w) { return w.field == QLatin1String("blink"); });
        // Short acts leave room for another act in the window: the hop ends at 160, and the next
        // wait is 2800 ms. Cutting at the last expected time drops that act, and for the double
        // blink also the ordinary blink due 2200 ms in.
        got.removeIf([&c](const Write& w) { return w.t > c.expected.last().t; });
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Checks the opening beat of the five activities, then runs them to the end and checks that the
// pose returns to neutral. The activity index is both the scripted draw and the enum value.
TEST_F(FaceTest, ActivitiesBeatByBeatAndSettleAfterwards)
{
    struct Case {
        int activity;
        QList<Write> firstBeat;
    };
    const QList<Case> cases{
        {0, {{0, "propPhase", "1", "easeInOut(0.28)"}, {300, "squish", "0.92", "spring(0.16, 0.5)"},
             {440, "squish", "1", "spring(0.3, 0.5)"}, {440, "propPhase", "0", "spring(0.3, 0.5)"}}},
        {1, {{0, "propBeat", "true", "easeInOut(0.5)"}, {0, "tilt", "3", "easeInOut(0.5)"}}},
        {2, {{0, "propBeat", "true", "easeOut(0.06)"}, {0, "hop", "-1.5", "easeOut(0.06)"}, {70, "hop", "0", "easeIn(0.08)"}}},
        {3, {{0, "propBeat", "true", "easeInOut(0.42)"}, {0, "tilt", "6", "easeInOut(0.42)"}, {0, "bob", "true", "easeInOut(0.42)"}}},
        {4, {{0, "squish", "1.14", "easeInOut(0.7)"}, {0, "tilt", "-4", "easeInOut(0.7)"},
             {1100, "squish", "1", "spring(0.6, 0.65)"}, {1100, "tilt", "0", "spring(0.6, 0.65)"},
             {1100, "propBeat", "true", "none"}}},
    };
    const QStringList fields{"bob", "hop", "tilt", "squish", "propPhase", "propBeat"};
    for (const Case& c : cases) {
        reset();
        random.fix(2.4, 5.0, 1.0);
        random.fix(2.8, 6.5, 0.0);
        random.fix(5, 13, 1.0);
        random.indices = {0, c.activity};
        make("idle").setActivities(true);
        face->setShown(true);
        clock.advance(2800 + c.firstBeat.last().t);
        QList<Write> beat = since(2800, fields);
        // Keeps writes up to the last expected time, so extra or misplaced ones inside the first
        // beat still fail the comparison.
        beat.removeIf([&c](const Write& w) { return w.t > c.firstBeat.last().t; });
        EXPECT_EQ(beat, c.firstBeat) << "activity " << c.activity;

        // Activities differ in length, so time moves in 10 ms steps until the second report, the
        // "nil", arrives. Stopping that close to the end keeps the next act, a 2.8 s wait away,
        // out of the log. The limit of 2000 steps, 20 s, ends the loop if the report does not
        // come.
        for (int i = 0; i < 2000 && activities.size() < 2; ++i)
            clock.advance(10);
        const QList<Write> all = since(2800, fields);
        ASSERT_GE(all.size(), 5);
        // The closing writes share one spring, unlike the motions of the beats. The checks below
        // cover the five values brought back: tilt, hop, squish, bob and propPhase. Neutral for
        // squish is 1, not 0.
        const QList<Write> settle = all.mid(all.size() - 5);
        for (const Write& w : settle)
            EXPECT_EQ(w.motion, "spring(0.4, 0.7)") << "activity " << c.activity;
        EXPECT_EQ(face->tilt(), 0);
        EXPECT_EQ(face->hop(), 0);
        EXPECT_EQ(face->squish(), 1);
        EXPECT_FALSE(face->bob());
        EXPECT_EQ(face->propPhase(), 0);
        EXPECT_EQ(face->act(), Face::MicroAct::none());
        EXPECT_EQ(activities, (QStringList{toRaw(Face::Activity(c.activity)), "nil"}));
    }
}

// A tap 1000 ms into the activity takes over the act at once, while the activity still has to
// report its end exactly once and must not clear the act the tap has set.
TEST_F(FaceTest, ATapEndsAnActivityAndItIsStillReportedTwice)
{
    random.fix(2.4, 5.0, 1.0);
    random.fix(2.8, 6.5, 0.0);
    random.fix(5, 13, 1.0);
    random.indices = {0, 2};  // code, six beats of 0.78 s
    make("idle").setActivities(true);
    face->setInteractive(true);
    face->setShown(true);
    clock.advance(2800 + 1000);
    ASSERT_EQ(activities, QStringList{"code"});
    face->handleTap();
    EXPECT_EQ(face->act(), Face::MicroAct::happy());
    // The tap holds its act for 1460 ms, so after 1000 ms it is still happy and after 2000 ms it
    // is over. The activity's "nil" has to arrive within the first of these two steps.
    clock.advance(1000);
    EXPECT_EQ(activities, (QStringList{"code", "nil"}));
    EXPECT_EQ(face->act(), Face::MicroAct::happy()) << "the activity leaves the tap's act alone";
    clock.advance(1000);
    EXPECT_EQ(face->act(), Face::MicroAct::none()) << "the tap ends its own act";
    EXPECT_EQ(activities.size(), 2);
}

// Covers the tap with full motion, with reduce motion and on a face that is not interactive.
// Micro-acts are off, so the act, squish and hop writes come from the tap alone.
TEST_F(FaceTest, TapSquashesAndHopsAndIsIgnoredWhileHappy)
{
    make("idle").setAlive(false);
    face->setInteractive(true);
    face->setShown(true);
    writes.clear();
    face->handleTap();
    clock.advance(300);
    face->handleTap();  // still happy: no second squash, no longer hold
    clock.advance(2000);
    // The end at 1460 counts from the first tap. Had the second one at 300 restarted the act, the
    // end would be 1760 and a second squash would be listed.
    EXPECT_EQ(since(0, {"act", "squish", "hop"}),
              (QList<Write>{{0, "act", "happy", "none"},
                            {0, "squish", "0.86", "spring(0.14, 0.6)"},
                            {120, "squish", "1", "spring(0.3, 0.35)"},
                            {120, "hop", "-8", "spring(0.3, 0.35)"},
                            {360, "hop", "0", "spring(0.45, 0.45)"},
                            {1460, "act", "none", "none"}}));

    // With reduce motion: the happy eyes held for 1.2 s, nothing else.
    writes.clear();
    make("idle").setAlive(false);
    face->setInteractive(true);
    face->setReduceMotion(true);
    face->setShown(true);
    writes.clear();
    face->handleTap();
    clock.advance(2000);
    EXPECT_EQ(since(0, {"act", "squish", "hop"}),
              (QList<Write>{{0, "act", "happy", "none"}, {1200, "act", "none", "none"}}));

    // Not interactive: a tap reaches nothing.
    writes.clear();
    make("idle").setAlive(false);
    face->setShown(true);
    writes.clear();
    face->handleTap();
    clock.advance(2000);
    EXPECT_TRUE(since(0, {"act"}).isEmpty());
}

// Checks how pointer positions become a gaze. At size 100 the centre is (50,50) and the half-width
// 50, so x = 75 gives (75 − 50) / 50 = 0.5. Results are clamped to the range −1 to 1 on both axes.
TEST_F(FaceTest, HoverFollowsThePointerWithClampDeadBandAndOneGreetingPerEntry)
{
    make("idle").setAlive(false);
    face->setFollowsPointer(true);
    face->setShown(true);
    writes.clear();

    face->handleHover(true, QPointF(75, 50));  // entry: greeting, then the look
    // 77 maps to 0.54, which is 0.04 from the last written 0.5, so nothing is written.
    face->handleHover(true, QPointF(77, 50));  // 0.04 to the right: dead band
    // Maps to (7, −7) before clamping, and is written as (1,−1).
    face->handleHover(true, QPointF(400, -300));  // far outside: clamped
    clock.advance(1000);
    face->handleHover(false, {});
    face->handleHover(true, QPointF(50, 50));  // a new entry greets again
    clock.advance(1000);
    // The greeting is held for 750 ms, and moves within the same visit do not repeat it. Leaving
    // clears the look to nil, which is what makes the following entry count as new even though no
    // time has passed.
    EXPECT_EQ(since(0, {"act", "hoverLook"}),
              (QList<Write>{{0, "act", "happy", "none"},
                            {0, "hoverLook", "(0.5,0)", "easeOut(0.35)"},
                            {0, "hoverLook", "(1,-1)", "easeOut(0.35)"},
                            {750, "act", "none", "none"},
                            {1000, "hoverLook", "nil", "easeOut(0.6)"},
                            {1000, "act", "happy", "none"},
                            {1000, "hoverLook", "(0,0)", "easeOut(0.35)"},
                            {1750, "act", "none", "none"}}));
    // A move of exactly 0.05 counts.
    writes.clear();
    // 52.5 maps to 0.05 and the last written look was (0,0), so this sits exactly on the edge of
    // the dead band.
    face->handleHover(true, QPointF(52.5, 50));
    EXPECT_EQ(since(0, {"hoverLook"}).size(), 1);

    // No greeting when not idle, or under reduce motion; the look still follows.
    for (const bool reduce : {false, true}) {
        writes.clear();
        make(reduce ? "idle" : "listening").setAlive(false);
        face->setInteractive(true);
        face->setReduceMotion(reduce);
        face->setShown(true);
        writes.clear();
        face->handleHover(true, QPointF(0, 0));
        EXPECT_EQ(since(0, {"act", "hoverLook"}), (QList<Write>{{0, "hoverLook", "(-1,-1)", "easeOut(0.35)"}}));
    }

    // Neither interactive nor following: hover changes nothing.
    writes.clear();
    make("idle").setAlive(false);
    face->setShown(true);
    writes.clear();
    face->handleHover(true, QPointF(10, 10));
    EXPECT_TRUE(writes.isEmpty());
}

// Checks which source decides the gaze when several are present. With only the imposed look set,
// the gaze equals it.
TEST_F(FaceTest, GazeTakesHoverThenGlanceThenLook)
{
    make("idle").setAlive(false);
    face->setFollowsPointer(true);
    face->setLook(QPointF(0, 1));
    EXPECT_EQ(face->gaze(), QPointF(0, 1));
    random.signs = {-1};
    random.fix(2.4, 5.0, 1.0);
    face->setAlive(true);
    random.fix(2.8, 6.5, 0.0);
    random.indices = {0, 0};  // glance
    face->setShown(true);
    clock.advance(2800);
    // x comes from the glance's direction, −1 from the scripted sign, and y is the imposed 1
    // reduced to 0.3.
    EXPECT_EQ(face->gaze(), QPointF(-1, 0.3)) << "a glance damps the imposed vertical gaze";
    face->handleHover(true, QPointF(50, 100));
    EXPECT_EQ(face->gaze(), QPointF(0, 1)) << "the pointer wins";
}

// In solm the act that follows the wait is a breath of the ring: pulse on at 2800 and off 1500 ms
// later. Blink waits are fixed at 2.4 s, so a blink would fall inside the window if this mood
// allowed it.
TEST_F(FaceTest, SolmBreathesTheRingAndNeverBlinks)
{
    random.fix(2.4, 5.0, 0.0);
    random.fix(2.8, 6.5, 0.0);
    make("solm");
    face->setShown(true);
    clock.advance(2800 + 1500 + 10);
    EXPECT_EQ(since(2800, {"pulse"}), (QList<Write>{{0, "pulse", "true", "easeInOut(1.4)"},
                                                    {1500, "pulse", "false", "easeInOut(1.4)"}}));
    EXPECT_TRUE(since(0, {"blink"}).isEmpty());
}

// Hiding the face must complete an act in progress without the clock moving. At 3000 the doze is
// 200 ms old, still leaning, with its end waiting on the clock.
TEST_F(FaceTest, GoingAwayMidDozeRunsTheRestAtOnce)
{
    random.fix(2.4, 5.0, 1.0);
    random.fix(2.8, 6.5, 0.0);
    random.fix(3.0, 5.5, 1.0);
    clock.setLocalHour(23);
    random.indices = {0};  // night doze
    make("idle");
    face->setShown(true);
    clock.advance(3000);
    ASSERT_EQ(face->act(), Face::MicroAct::doze());
    face->setShown(false);
    EXPECT_EQ(face->act(), Face::MicroAct::none());
    EXPECT_EQ(face->tilt(), 0);
    // Covers the blink loop as well as the act: both must give up their waits when the face is
    // hidden.
    EXPECT_EQ(clock.pending(), 0u) << "nothing is left waiting";
}

// A minute would hold some twenty waits of 2.8 s, so a loop that was still running would show up
// in the log.
TEST_F(FaceTest, ReduceMotionStopsMicroActs)
{
    random.fix(2.8, 6.5, 0.0);
    make("idle").setReduceMotion(true);
    face->setShown(true);
    clock.advance(60000);
    EXPECT_FALSE(face->microActsRunning());
    EXPECT_TRUE(since(0, {"act", "hop", "tilt"}).isEmpty());
    EXPECT_FALSE(face->bob());
    EXPECT_FALSE(face->orbit());
    EXPECT_FALSE(face->pulse());
}

TEST_F(FaceTest, SkinChangesRaiseTheTick)
{
    make("idle").setShown(true);
    // The tick is compared with its own earlier value, because only the step of exactly one per
    // change matters, not where it starts.
    const int before = face->skinTick();
    OvikSkin::withId("moss")->wear();
    EXPECT_EQ(face->skinTick(), before + 1);
    EXPECT_EQ(face->wornSkin().value("id").toString(), "moss");
}

// The mood decides the style, and the act counts only in idle. A doze gives 4 in idle but 1 in
// listening or happy, and solm stays at 3 even with a happy act.
TEST(FaceModel, EyeStyleTable)
{
    using M = Face::Mood;
    using A = Face::MicroAct;
    using V = Face::Activity;
    struct Case {
        M mood;
        A act;
        int style;
    };
    const QList<Case> cases{
        {M::idle, A::none(), 0},           {M::idle, A::glance(-1), 0},        {M::idle, A::glance(0.4), 0},
        {M::idle, A::happy(), 1},          {M::idle, A::doze(), 4},            {M::idle, A::acting(V::snack), 1},
        {M::idle, A::acting(V::music), 1}, {M::idle, A::acting(V::tv), 2},     {M::idle, A::acting(V::code), 2},
        {M::idle, A::acting(V::stretch), 4}, {M::listening, A::doze(), 1},     {M::listening, A::acting(V::tv), 1},
        {M::thinking, A::happy(), 2},      {M::working, A::none(), 2},         {M::happy, A::doze(), 1},
        {M::solm, A::happy(), 3},          {M::solm, A::none(), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Face::eyeStyle(c.mood, c.act), c.style) << toRaw(c.mood).toStdString() << " " << c.act.describe().toStdString();
}

// In a square of side 10 the corners read as fractions of it: (0, 0.44), (1, 0) and (0.71, 1). The
// order of the points is part of the comparison. QPointF compares approximately, so rounding in
// the products does no harm.
TEST(FaceModel, HornCornersInATenPointSquare)
{
    EXPECT_EQ(Face::hornCorners(QRectF(0, 0, 10, 10)), (QPolygonF{QPointF(0, 4.4), QPointF(10, 0), QPointF(7.1, 10)}));
}

// Some measures scale with the size but stop at a minimum. From 200, where hopLift is 6 and
// happyLift 10, plain scaling would give 1.2 and 2 at 40; the expected 2 and 3 are the floors.
TEST(FaceModel, FloorsAtSmallSizes)
{
    const Face::Metrics at50 = Face::Metrics::forSize(50);
    EXPECT_DOUBLE_EQ(at50.codeSign, 6);
    EXPECT_DOUBLE_EQ(at50.noteHigh, 8);
    EXPECT_DOUBLE_EQ(at50.noteLow, 7);
    EXPECT_DOUBLE_EQ(at50.sparkle, 6);

    const Face::Metrics at40 = Face::Metrics::forSize(40);
    EXPECT_DOUBLE_EQ(at40.hopLift, 2);
    EXPECT_DOUBLE_EQ(at40.happyLift, 3);
    EXPECT_DOUBLE_EQ(at40.bobAmplitude, 1.6);
    EXPECT_DOUBLE_EQ(at40.orbitDot, 3);
    EXPECT_DOUBLE_EQ(at40.badgeFont, 10.4);
    EXPECT_DOUBLE_EQ(at40.badgeShadow, 2);
    EXPECT_DOUBLE_EQ(at40.eyeStepX, 2.4);
    EXPECT_DOUBLE_EQ(at40.eyeStepY, 1.6);

    const Face::Metrics at200 = Face::Metrics::forSize(200);
    EXPECT_DOUBLE_EQ(at200.hopLift, 6);
    EXPECT_DOUBLE_EQ(at200.happyLift, 10);
}

// Equality takes in what the act carries, the glance's direction or the activity, and not just its
// kind. Without that, a change from one glance to the opposite one would look like no change.
TEST(FaceModel, MicroActEquality)
{
    EXPECT_EQ(Face::MicroAct::glance(-1), Face::MicroAct::glance(-1.0));
    EXPECT_NE(Face::MicroAct::glance(-1), Face::MicroAct::glance(1));
    EXPECT_NE(Face::MicroAct::acting(Face::Activity::tv), Face::MicroAct::acting(Face::Activity::code));
    EXPECT_NE(Face::MicroAct::happy(), Face::MicroAct::doze());
}

// The label follows the language chosen at the time of the call, so both can be checked in one
// run. This test has no fixture, so it resets the resolver itself at both ends to keep the Korean
// choice from reaching other tests.
TEST(FaceModel, ActivityLabelsInBothLanguages)
{
    OvikLanguageResolver::resetForTesting();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(Face::label(Face::Activity::tv), QString::fromUtf8("잠깐 TV 보는 중"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(Face::label(Face::Activity::code), "Tapping out some code");
    OvikLanguageResolver::resetForTesting();
}

// At size 100 the circle has its centre at (50,50) and radius 50. (50,0) is exactly 50 away and
// still counts as inside, while (3,3) is about 66.5 away. The face needs neither a clock nor to be
// shown for this.
TEST(FaceModel, TheInscribedCircleIsTheHitArea)
{
    OvikFaceController face;
    face.setSize(100);
    EXPECT_TRUE(face.contains(QPointF(50, 50)));
    EXPECT_TRUE(face.contains(QPointF(50, 0)));
    EXPECT_FALSE(face.contains(QPointF(3, 3))) << "the corner of the square is outside";
}
