// The wrapping row's two passes, measure and place, as tables.
#include "App/Recording/FlowRow.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ovik;

namespace {

struct FlowCase {
    const char* label;
    QList<QSizeF> sizes;
    std::optional<qreal> width;
    qreal spacing;
    QSizeF measured;
    QList<QPointF> placed;  // for bounds (0, 0, width, measured height); empty when no width
};

class FlowRowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowRowTest, MeasuresAndPlacesWithTheSameWrapping)
{
    const FlowCase& c = GetParam();
    EXPECT_EQ(FlowRow::measure(c.sizes, c.width, c.spacing), c.measured);
    if (c.width) {
        const QList<QPointF> points = FlowRow::place(c.sizes, QRectF(0, 0, *c.width, c.measured.height()), c.spacing);
        EXPECT_EQ(points, c.placed);
        // Every row the measure counted is a row the place drew.
        qreal bottom = 0;
        for (qsizetype i = 0; i < points.size(); ++i)
            bottom = std::max(bottom, points[i].y() + c.sizes[i].height());
        EXPECT_EQ(bottom, c.measured.height());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlowRowTest,
    ::testing::Values(
        FlowCase{"empty", {}, 300.0, 6, {300, 0}, {}},
        FlowCase{"empty_unbounded", {}, std::nullopt, 6, {0, 0}, {}},
        FlowCase{"one_row", {{50, 20}, {60, 24}, {40, 20}}, 300.0, 6, {300, 24}, {{0, 0}, {56, 0}, {122, 0}}},
        // 50 + 6 + 60 = 116 fits in 120; the third would end at 162.
        FlowCase{"wraps_the_third", {{50, 20}, {60, 24}, {40, 20}}, 120.0, 6, {120, 50}, {{0, 0}, {56, 0}, {0, 30}}},
        // The trailing spacing does not count against the width: 50 + 6 + 64 = 120.
        FlowCase{"exact_fit", {{50, 20}, {64, 20}}, 120.0, 6, {120, 20}, {{0, 0}, {56, 0}}},
        FlowCase{"one_point_over", {{50, 20}, {65, 20}}, 120.0, 6, {120, 46}, {{0, 0}, {0, 26}}},
        // An item wider than the row sits alone and is not shrunk.
        FlowCase{"too_wide_alone", {{30, 10}, {500, 30}, {30, 10}}, 200.0, 6, {200, 62},
                 {{0, 0}, {0, 16}, {0, 52}}},
        FlowCase{"too_wide_first", {{500, 30}}, 200.0, 6, {200, 30}, {{0, 0}}},
        // No width: one row, its width every item plus one spacing each.
        FlowCase{"unbounded", {{50, 20}, {60, 24}, {40, 20}}, std::nullopt, 6, {168, 24}, {}},
        FlowCase{"tallest_sets_the_row", {{50, 10}, {50, 40}, {50, 10}}, 110.0, 8, {110, 58},
                 {{0, 0}, {58, 0}, {0, 48}}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.label); });

TEST(FlowRowPlaceTest, StartsAtTheBoundsOrigin)
{
    EXPECT_EQ(FlowRow::place({{40, 10}, {40, 10}}, QRectF(10, 5, 80, 30), 4),
              (QList<QPointF>{{10, 5}, {10, 19}}));
}

} // namespace
