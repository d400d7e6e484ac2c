#include "Intelligence/ActionDrafts.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::ScopedEnvironment;

namespace {

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

TEST(CalendarEventDraft, DecodesRequiredAndOptionalFields)
{
    const auto d = CalendarEventDraft::fromJson(
        R"({"title":"Sync","start":"2025-03-04T09:30","cc":["x"]})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, "Sync");
    EXPECT_FALSE(d->durationMinutes);
    EXPECT_FALSE(d->location);
    EXPECT_FALSE(d->description);
    EXPECT_EQ(d->startDate(), local(2025, 3, 4, 9, 30));

    const auto full = CalendarEventDraft::fromJson(
        R"({"title":"A","start":"2025-03-04","durationMinutes":30,"location":"Zoom","description":null})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->durationMinutes, 30);
    EXPECT_EQ(full->location, QString("Zoom"));
    EXPECT_FALSE(full->description);
}

TEST(CalendarEventDraft, RejectsMissingOrMistypedFields)
{
    for (const char* json : {
             R"({"title":"A"})",
             R"({"title":"A","start":null})",
             R"({"title":5,"start":"2025-03-04"})",
             R"({"title":"A","start":"2025-03-04","durationMinutes":"60"})",
             R"({"title":"A","start":"2025-03-04","durationMinutes":1.5})",
             R"(["title"])",
             "not json",
         }) {
        EXPECT_FALSE(CalendarEventDraft::fromJson(json)) << json;
    }
    EXPECT_TRUE(CalendarEventDraft::fromJson(R"({"title":"A","start":"x","durationMinutes":null})"));
}

TEST(CalendarEventDraft, StartDateAcceptsThreeLocalForms)
{
    const struct {
        const char* start;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2025-03-04T09:30:15", local(2025, 3, 4, 9, 30, 15)},
        {"2025-03-04T09:30", local(2025, 3, 4, 9, 30)},
        {"2025-03-04", local(2025, 3, 4)},
        {"2025-03-04T09:30:00Z", std::nullopt},
        {"2025-03-04T09:30+09:00", std::nullopt},
        {"09:30", std::nullopt},
        {" 2025-03-04", std::nullopt},
    };
    for (const auto& c : cases) {
        CalendarEventDraft d{"t", c.start, {}, {}, {}};
        EXPECT_EQ(d.startDate(), c.expected) << c.start;
    }
}

TEST(EmailActionDraft, DecodesAndEscapesHtmlBody)
{
    EXPECT_FALSE(EmailActionDraft::fromJson(R"({"to":"a@b.c","subject":"s"})"));
    const auto d = EmailActionDraft::fromJson(R"({"to":"a@b.c","subject":"s","body":"x","cc":"y"})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->body, "x");

    EmailActionDraft e{"a@b.c", "s", "a<b & c>\nd"};
    EXPECT_EQ(e.htmlBody(), "<p>a&lt;b &amp; c&gt;<br>d</p>");
    e.body = "&amp;";
    EXPECT_EQ(e.htmlBody(), "<p>&amp;amp;</p>");
    e.body.clear();
    EXPECT_EQ(e.htmlBody(), "<p></p>");
}

TEST(MealActionDraft, DecodesAndDecidesWhetherLoggable)
{
    EXPECT_FALSE(MealActionDraft::fromJson(R"({"label":"rice"})"));
    const auto m = MealActionDraft::fromJson(R"({"label":"김치찌개","calories":520.5,"fatGrams":24})");
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(m->calories, 520.5);
    EXPECT_EQ(m->fatGrams, 24.0);
    EXPECT_FALSE(m->at);

    const struct {
        const char* label;
        double calories;
        std::optional<double> fat;
        bool loggable;
    } cases[] = {
        {"rice", 300, {}, true},
        {"   ", 300, 10.0, false},
        {"rice", 0, {}, false},
        {"rice", -5, {}, false},
        {"rice", 0, 0.0, true},
    };
    for (const auto& c : cases) {
        MealActionDraft d;
        d.label = c.label;
        d.calories = c.calories;
        d.fatGrams = c.fat;
        EXPECT_EQ(d.isLoggable(), c.loggable) << c.label << " " << c.calories;
    }
}

TEST(MealActionDraft, ABareClockTimeAcrossADaylightSavingChange)
{
    ScopedEnvironment zone("TZ", "America/New_York");
    MealActionDraft d;
    d.label = "x";
    // 02:30 does not exist on 9 March 2025: the first moment after the gap.
    d.at = QStringLiteral("02:30");
    EXPECT_EQ(d.eatenAt(QDateTime(QDate(2025, 3, 9), QTime(12, 0), Qt::UTC)),
              QDateTime(QDate(2025, 3, 9), QTime(7, 0), Qt::UTC));
    // 01:30 happens twice on 2 November 2025: the first (still EDT).
    d.at = QStringLiteral("01:30");
    EXPECT_EQ(d.eatenAt(QDateTime(QDate(2025, 11, 2), QTime(15, 0), Qt::UTC)),
              QDateTime(QDate(2025, 11, 2), QTime(5, 30), Qt::UTC));
}

TEST(MealActionDraft, EatenAtReadsDateTimesAndBareClockTimes)
{
    const QDateTime now = local(2026, 7, 27, 9, 0);
    const struct {
        std::optional<QString> at;
        QDateTime expected;
    } cases[] = {
        {std::nullopt, now},
        {QString(), now},
        {QString("12:30"), local(2026, 7, 27, 12, 30)},
        {QString("2026-07-26T21:15"), local(2026, 7, 26, 21, 15)},
        {QString("2026-07-26 21:15"), local(2026, 7, 26, 21, 15)},
        {QString("12.30"), now},
        {QString("7pm"), now},
        {QString("25:00"), now},
        {QString("2026-07-26T21:15:00"), now},
    };
    for (const auto& c : cases) {
        MealActionDraft d;
        d.label = "x";
        d.at = c.at;
        EXPECT_EQ(d.eatenAt(now), c.expected) << c.at.value_or("<absent>").toStdString();
    }
}
