// The guided tour on a manual clock: the focus at once, the orb's move after
// the short wait, and only for the step still on show.
#include "HomeTestSupport.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class Tour : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        tour.setOnMove([this](const std::optional<QRectF>& rect) { moves.append(rect); });
        tour.setOnEnd([this] { ++ends; });
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    void start(QList<TourStep> steps)
    {
        tour.start(
            std::move(steps),
            [](std::optional<OvikSection> section) -> std::optional<QRectF> {
                if (!section)
                    return std::nullopt;
                return QRectF(0, 40 * int(*section), 220, 36);
            },
            [this](std::optional<OvikSection> section) { focus.append(section); }, [this] { ++records; });
    }

    ManualClock clock;
    TourDirector tour{nullptr};
    QList<std::optional<QRectF>> moves;
    QList<std::optional<OvikSection>> focus;
    int ends = 0;
    int records = 0;
};

} // namespace

TEST_F(Tour, StepsMoveTheOrbAfterTheWaitAndTheEndStoresDone)
{
    start(companionTourSteps("OVIK"));
    EXPECT_TRUE(tour.isActive());
    EXPECT_EQ(tour.index(), 0);
    EXPECT_EQ(focus, (QList<std::optional<OvikSection>>{std::nullopt}));
    EXPECT_TRUE(moves.isEmpty()) << "moved before the wait";
    clock.advance(TourDirector::moveDelaySeconds);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_FALSE(moves[0]) << "the greeting goes to the middle of the screen";

    tour.advance();
    EXPECT_EQ(focus.last(), OvikSection::home);
    clock.advance(TourDirector::moveDelaySeconds);
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[1], QRectF(0, 0, 220, 36));

    for (int i = 2; i < 7; ++i) {
        tour.advance();
        clock.advance(TourDirector::moveDelaySeconds);
    }
    EXPECT_EQ(tour.index(), 6);
    ASSERT_TRUE(tour.currentStep());
    EXPECT_EQ(tour.currentStep()->cta, "Start first recording");
    EXPECT_EQ(moves.size(), 7);
    EXPECT_FALSE(AccountDefaults::boolean(TourDirector::doneKey));

    // The call to action ends the tour, then starts the recording.
    tour.callToAction();
    EXPECT_FALSE(tour.isActive());
    EXPECT_FALSE(tour.currentStep());
    EXPECT_EQ(focus.last(), std::nullopt);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(AccountDefaults::boolean(TourDirector::doneKey), true);
    EXPECT_EQ(tour.steps().size(), 7) << "ending keeps the script";
}

TEST_F(Tour, LateMovesAreDropped)
{
    start(companionTourSteps("OVIK"));
    tour.advance();  // step 2, within the wait of step 1
    clock.advance(TourDirector::moveDelaySeconds);
    ASSERT_EQ(moves.size(), 1) << "the first step's move arrived after it was left";
    EXPECT_EQ(moves[0], QRectF(0, 0, 220, 36));

    // A skip within the wait: the orb stays at rest.
    tour.advance();
    tour.finish();
    EXPECT_EQ(ends, 1);
    clock.advance(1);
    EXPECT_EQ(moves.size(), 1) << "a move after the end would throw the resting orb back into the tour";

    // A restart: the old start's moves do not arrive, the new one's do.
    start(companionTourSteps("A"));
    tour.advance();
    start(companionTourSteps("B"));
    EXPECT_EQ(tour.index(), 0);
    EXPECT_EQ(tour.steps().first().title, "Hi, I'm B");
    clock.advance(1);
    ASSERT_EQ(moves.size(), 2);
    EXPECT_FALSE(moves[1]);
}

TEST_F(Tour, AnEmptyScriptPresentsNothingAndFinishesAtOnce)
{
    start({});
    EXPECT_TRUE(tour.isActive());
    EXPECT_EQ(tour.index(), 0);
    EXPECT_FALSE(tour.currentStep());
    clock.advance(1);
    EXPECT_TRUE(focus.isEmpty());
    EXPECT_TRUE(moves.isEmpty());
    tour.advance();
    EXPECT_FALSE(tour.isActive());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(AccountDefaults::boolean(TourDirector::doneKey), true);

    // Finishing with no tour running still stores done and tells both sides.
    AccountDefaults::remove(TourDirector::doneKey);
    tour.finish();
    EXPECT_EQ(AccountDefaults::boolean(TourDirector::doneKey), true);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(focus.size(), 2);
}
