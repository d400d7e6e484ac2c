#include "Intelligence/CompanionPrompt.h"
#include "Intelligence/ReplyTags.h"

#include "TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ovik;

TEST(CompanionPrompt, IsTheStoredTextExactly)
{
    QFile f(ovik::test::testDataDir() + "/Intelligence/companion-prompt.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected = f.readAll();
    EXPECT_EQ(companionPrompt().toUtf8(), expected);
    EXPECT_EQ(companionPrompt().size(), 3109);  // no character outside the BMP
    EXPECT_EQ(companionPrompt().toUtf8().size(), 3167);
    EXPECT_EQ(companionPrompt().split("\n\n").size(), 4);
    EXPECT_FALSE(companionPrompt().endsWith('\n'));
    EXPECT_TRUE(companionPrompt().contains(R"("body" is plain text with \n newlines)"));
}

TEST(ReplyTags, BrowserTask)
{
    const struct {
        const char* reply;
        std::optional<QString> task;
        const char* stripped;
    } cases[] = {
        {"Sure, I'll do that.\n[BROWSER: open example.com and sign up]",
         QString("open example.com and sign up"), "Sure, I'll do that."},
        {"ok\n[BROWSER:   ]", QString(""), "ok"},
        {"no tag here", std::nullopt, "no tag here"},
        {"[BROWSER: first] and [BROWSER: second]", QString("first"), "and"},
        {"[BROWSER: spans\nlines]", std::nullopt, "[BROWSER: spans\nlines]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplyTags::browserTask(c.reply), c.task) << c.reply;
        EXPECT_EQ(ReplyTags::strippingBrowserTag(c.reply), c.stripped) << c.reply;
        EXPECT_EQ(ReplyTags::strippingTags(c.reply), c.stripped) << c.reply;
    }
}

TEST(ReplyTags, CalendarTagParsesAndIsStripped)
{
    const QString reply = QString::fromUtf8(
        "  일정 추가했어요.\n"
        R"([CALENDAR: {"title":"팀 회의","start":"2026-03-06T15:00","durationMinutes":30,"location":"https://meet.example/x"}])"
        "\n");
    const auto draft = ReplyTags::calendarDraft(reply);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->title, QString::fromUtf8("팀 회의"));
    EXPECT_EQ(draft->durationMinutes, 30);
    EXPECT_EQ(draft->location, QString("https://meet.example/x"));
    EXPECT_EQ(ReplyTags::strippingTags(reply), QString::fromUtf8("일정 추가했어요."));
    EXPECT_FALSE(ReplyTags::emailDraft(reply));
    EXPECT_FALSE(ReplyTags::mealDraft(reply));
}

TEST(ReplyTags, InvalidOrMalformedJsonTagsYieldNothing)
{
    for (const char* reply : {
             R"([CALENDAR: {"title":"","start":"2026-03-06T15:00"}])",
             R"([CALENDAR: {"title":"A","start":"tomorrow 3pm"}])",
             R"([CALENDAR: {"title":"A","start":"2026-03-06T15:00","durationMinutes":"60"}])",
             R"([EMAIL: {"to":"bob","subject":"s","body":"b"}])",
             R"([EMAIL: {"to":"bob@x.io","subject":"","body":"b"}])",
             R"([EMAIL: {"to":"bob@x.io","subject":"s","body":""}])",
             R"([MEAL: {"label":"rice","calories":0}])",
             R"([MEAL: {"label":"rice"}])",
         }) {
        EXPECT_FALSE(ReplyTags::calendarDraft(reply)) << reply;
        EXPECT_FALSE(ReplyTags::emailDraft(reply)) << reply;
        EXPECT_FALSE(ReplyTags::mealDraft(reply)) << reply;
        EXPECT_EQ(ReplyTags::strippingTags(reply), "") << reply;
    }
}

// Only a calendar tag that decodes with a title and whose start no format
// reads is reported as unreadable; a readable one, an untitled one and a
// payload that does not decode are not.
TEST(ReplyTags, UnreadableCalendarStartIsReportedApart)
{
    const auto unreadable = ReplyTags::unreadableCalendarDraft(R"(Booked.
[CALENDAR: {"title":"Dentist","start":"next Tuesday"}])");
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->title, "Dentist");
    EXPECT_EQ(unreadable->start, "next Tuesday");
    for (const char* reply : {
             R"([CALENDAR: {"title":"A","start":"2026-03-06T15:00"}])",
             R"([CALENDAR: {"title":"","start":"next Tuesday"}])",
             R"([CALENDAR: {"start":"next Tuesday"}])",
             R"(No tag at all.)",
         })
        EXPECT_FALSE(ReplyTags::unreadableCalendarDraft(reply)) << reply;
}

TEST(ReplyTags, JsonSpanningLinesIsNotATag)
{
    const QString reply = "Sending.\n[EMAIL: {\"to\":\"a@b.c\",\n\"subject\":\"s\",\"body\":\"b\"}]";
    EXPECT_FALSE(ReplyTags::emailDraft(reply));
    EXPECT_EQ(ReplyTags::strippingTags(reply), reply);
}

TEST(ReplyTags, TwoJsonTagsOnOneLine)
{
    // The greedy calendar pattern runs to the e-mail tag's end: its own JSON
    // does not decode, the e-mail tag parses alone, and stripping removes
    // both together with the text between them.
    const QString reply =
        R"(Done. [CALENDAR: {"title":"A","start":"2026-03-06"}] middle [EMAIL: {"to":"a@b.c","subject":"s","body":"line1\nline2"}] end)";
    EXPECT_FALSE(ReplyTags::calendarDraft(reply));
    const auto email = ReplyTags::emailDraft(reply);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->body, "line1\nline2");
    EXPECT_EQ(ReplyTags::strippingTags(reply), "Done.  end");
}

TEST(ReplyTags, EmailAndMealTagsOnTheirOwnLines)
{
    const QString reply = QString::fromUtf8(
        "점심 기록했어요 — 약 520kcal.\n"
        R"([MEAL: {"label":"김치찌개","calories":520,"proteinGrams":22,"at":"12:30"}])"
        "\n"
        R"([EMAIL: {"to":"kim@example.com","subject":"Hi","body":"Hello"}])");
    const auto meal = ReplyTags::mealDraft(reply);
    ASSERT_TRUE(meal);
    EXPECT_EQ(meal->label, QString::fromUtf8("김치찌개"));
    EXPECT_EQ(meal->proteinGrams, 22.0);
    EXPECT_EQ(meal->at, QString("12:30"));
    const auto email = ReplyTags::emailDraft(reply);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->to, "kim@example.com");
    EXPECT_EQ(ReplyTags::strippingTags(reply), QString::fromUtf8("점심 기록했어요 — 약 520kcal."));
}
