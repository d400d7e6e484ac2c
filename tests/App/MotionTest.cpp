#include "App/Look/Motion.h"
#include "App/Look/MotionValue.h"
#include "App/Look/ReduceMotion.h"

#include "TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ovik;

TEST(Motion, SpringsSettleOnTheirTargetAndUnderdampedOnesOvershoot)
{
    struct Case {
        double response, damping;
        bool overshoots;
    };
    for (const Case& c : {Case{0.35, 0.7, true}, Case{0.22, 0.4, true}, Case{0.14, 1.0, false}, Case{0.5, 1.5, false}}) {
        const Motion spring = Motion::spring(c.response, c.damping);
        EXPECT_EQ(spring.progress(0), 0);
        EXPECT_EQ(spring.progress(1), 1);
        double peak = 0;
        for (int i = 0; i <= 200; ++i)
            peak = std::max(peak, spring.progress(i / 200.0));
        EXPECT_EQ(peak > 1.001, c.overshoots) << c.response << " " << c.damping;
        // A play ends once the spring is within 0.5 % of the target.
        EXPECT_NEAR(spring.progress(0.999), 1.0, 0.0051) << c.response << " " << c.damping;
        EXPECT_GT(std::fabs(spring.progress(0.5) - 1.0), 0.005) << "not settled halfway";
    }
    // A stiffer spring (shorter response) settles sooner.
    EXPECT_LT(Motion::spring(0.2, 0.7).playMs(), Motion::spring(0.4, 0.7).playMs());
}

TEST(Motion, TimingCurvesEaseAsNamed)
{
    EXPECT_NEAR(Motion::linear(1).progress(0.25), 0.25, 1e-9);
    EXPECT_LT(Motion::easeIn(1).progress(0.25), 0.25) << "slow start";
    EXPECT_GT(Motion::easeOut(1).progress(0.25), 0.25) << "fast start";
    EXPECT_NEAR(Motion::easeInOut(1).progress(0.5), 0.5, 1e-6) << "symmetric";
    for (const Motion& m : {Motion::easeIn(1), Motion::easeOut(1), Motion::easeInOut(1)}) {
        EXPECT_NEAR(m.progress(0), 0, 1e-6);
        EXPECT_NEAR(m.progress(1), 1, 1e-6);
        for (int i = 1; i <= 100; ++i)
            EXPECT_GE(m.progress(i / 100.0), m.progress((i - 1) / 100.0)) << m.describe().toStdString();
    }
    EXPECT_EQ(Motion::easeIn(0.07).playMs(), 70);
}

TEST(Motion, RoundTripsThroughTheViewsForm)
{
    for (const Motion& m : {Motion::none(), Motion::spring(0.4, 0.45), Motion::easeInOut(1.3).repeatCount(3, true),
                            Motion::linear(2.6).repeatForever(false), Motion::easeIn(0.06).atAmbientRate()})
        EXPECT_EQ(Motion::fromVariant(m.toVariant()), m) << m.describe().toStdString();
    EXPECT_EQ(Motion::easeInOut(1.3).repeatCount(3, true).describe(), "easeInOut(1.3) x3 reversing");
    EXPECT_EQ(Motion::easeInOut(2.6).repeatForever(true).describe(), "easeInOut(2.6) forever reversing");
}

TEST(MotionValue, WritesJumpAnimateAndRepeat)
{
    MotionValue value;
    value.set(5, Motion::none());
    EXPECT_EQ(value.value(), 5) << "a plain write jumps";

    value.set(10, Motion::spring(0.2, 1.0));
    EXPECT_TRUE(value.isAnimating());
    EXPECT_TRUE(ovik::test::waitUntil([&] { return !value.isAnimating(); }, 10000));
    EXPECT_EQ(value.value(), 10);

    // Three reversing plays go up, down and up again; every play ends on its
    // own end value, however late the frames come.
    {
        value.setValue(0);
        QList<qreal> seen;
        QObject context;
        QObject::connect(&value, &MotionValue::valueChanged, &context, [&] { seen << value.value(); });
        value.set(1, Motion::easeInOut(0.1).repeatCount(3, true));
        EXPECT_TRUE(ovik::test::waitUntil([&] { return !value.isAnimating(); }, 10000));
        const qsizetype top = seen.indexOf(1.0);
        ASSERT_GE(top, 0);
        EXPECT_GT(seen.indexOf(0.0, top), top) << "back at the start after the second play";
        EXPECT_EQ(value.value(), 1);
    }
    // On the idle clock the same motion ends on its target too.
    value.setValue(0);
    value.set(1, Motion::easeInOut(0.05).repeatCount(3, true).atAmbientRate());
    EXPECT_TRUE(value.isAnimating());
    EXPECT_TRUE(ovik::test::waitUntil([&] { return !value.isAnimating(); }, 10000));
    EXPECT_EQ(value.value(), 1);

    // Forever runs until the next write.
    value.set(1, Motion::linear(0.05).repeatForever(false), 0.0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ovik::test::waitUntil([&] { return timer.elapsed() > 300; }, 10000));
    EXPECT_TRUE(value.isAnimating());
    value.set(0.5, Motion::none());
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.value(), 0.5);
}

TEST(MotionValue, APausedForeverMotionHoldsStillAndGoesOnAfterThePause)
{
    // Each span below is several periods of the shared clock, which moves a
    // running forever motion on every one of its frames.
    const auto spend = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        ovik::test::waitUntil([&] { return timer.elapsed() > ms; }, 10000);
    };
    MotionValue value;
    value.set(1, Motion::linear(0.4).repeatForever(false), 0.0);
    spend(120);
    value.setPaused(true);
    const qreal held = value.value();
    spend(300);
    EXPECT_EQ(value.value(), held);
    EXPECT_TRUE(value.isAnimating());

    value.setPaused(false);
    EXPECT_TRUE(ovik::test::waitUntil([&] { return value.value() != held; }, 10000));

    // A forever motion written during a pause starts held too; a plain
    // write still applies.
    value.setPaused(true);
    value.set(0, Motion::linear(0.4).repeatForever(false), 1.0);
    const qreal start = value.value();
    spend(300);
    EXPECT_EQ(value.value(), start);
    value.set(0.25, Motion::none());
    EXPECT_EQ(value.value(), 0.25);
    EXPECT_FALSE(value.isAnimating());
}

TEST(MotionValue, ASpringValueTakesItsFirstTargetAndSpringsToTheRest)
{
    SpringValue fade;
    fade.setTarget(1);
    EXPECT_EQ(fade.value(), 1);
    EXPECT_FALSE(fade.isAnimating());
    fade.setTarget(0);
    EXPECT_TRUE(fade.isAnimating());
    EXPECT_TRUE(ovik::test::waitUntil([&] { return !fade.isAnimating(); }, 10000));
    EXPECT_EQ(fade.value(), 0);
}

class ReduceMotionTest : public ovik::test::TempHomeTest {};

TEST_F(ReduceMotionTest, ReadsTheDesktopsAnimationSwitchOnce)
{
    EXPECT_TRUE(ReduceMotion::reducesMotion("false\n"));
    EXPECT_FALSE(ReduceMotion::reducesMotion("true\n"));
    EXPECT_FALSE(ReduceMotion::reducesMotion(""));

    const QString tool = home().writeFile("bin/settings-tool", "#!/bin/sh\n[ \"$3\" = enable-animations ] && echo false\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ReduceMotion flag(nullptr);
    QSignalSpy changed(&flag, &ReduceMotion::enabledChanged);
    flag.readFromDesktop(tool);
    EXPECT_TRUE(ovik::test::waitUntil([&] { return flag.enabled(); }, 10000));
    EXPECT_EQ(changed.count(), 1);

    ReduceMotion missing(nullptr);
    missing.readFromDesktop(home().root() + "/no-such-tool");
    QElapsedTimer timer;
    timer.start();
    ovik::test::waitUntil([&] { return timer.elapsed() > 200; }, 5000);
    EXPECT_FALSE(missing.enabled()) << "without the setting the flag stays off";
}
