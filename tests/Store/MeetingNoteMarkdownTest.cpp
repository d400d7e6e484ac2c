#include "WireFixtures.h"

#include "Core/OvikLanguageResolver.h"
#include "Store/MeetingNoteMarkdown.h"

#include <QTimeZone>

using namespace ovik;
using namespace ovik::test;

namespace {

using Markdown = MeetingNoteMarkdown;

class MeetingNotesMarkdown : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    // Nine hours ahead of UTC: 14:30 UTC is 23:30 there.
    const QTimeZone seoul{9 * 3600};

    static Markdown::Content review()
    {
        Markdown::Content content;
        content.title = QStringLiteral("Q3 Review: Plan/Budget");
        content.date = utc("2025-03-04T14:30:00Z");
        content.summary = QStringLiteral(" \t\nWe agreed on the Q3 plan.\n- Budget stays\n\n\u00A0");
        content.decisions = {QStringLiteral("Ship v2"), QStringLiteral("Hire *one* designer")};
        content.actionItems = {QStringLiteral("Send deck (@Mina)"), QStringLiteral("Book room")};
        content.sourceLabel = QStringLiteral("Zoom");
        content.durationSeconds = 3900;
        return content;
    }

    static QString fixture(const char* name) { return QString::fromUtf8(storeFixture(QString::fromLatin1(name))); }
};

TEST_F(MeetingNotesMarkdown, LayoutsMatchTheFixturesInBothLanguages)
{
    const Markdown::Content content = review();
    EXPECT_EQ(Markdown::render(content, seoul), fixture("meeting-note.en.md"));
    EXPECT_EQ(Markdown::renderBody(content, seoul), fixture("meeting-note-body.en.md"));
    EXPECT_EQ(Markdown::renderDigestEntry(content, seoul), fixture("digest-entry.en.md"));
    EXPECT_EQ(Markdown::fileName(content, seoul), QStringLiteral("2025-03-04 q3-review-plan-budget.md"));

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(Markdown::render(content, seoul), fixture("meeting-note.ko.md"));
    EXPECT_EQ(Markdown::renderDigestEntry(content, seoul), fixture("digest-entry.ko.md"));
}

TEST_F(MeetingNotesMarkdown, EmptyContentKeepsItsFixedLines)
{
    Markdown::Content content;
    content.title = QStringLiteral("  Standup ");
    content.date = utc("2025-03-04T14:30:00Z");
    content.summary = QStringLiteral(" \n ");
    const QList<QString> lines{QStringLiteral("#   Standup "), QString(), QStringLiteral("2025-03-04 23:30"), QString(),
                               QStringLiteral("## Summary"), QString(), QString()};
    EXPECT_EQ(Markdown::bodyLines(content, seoul), lines);
    EXPECT_EQ(Markdown::renderBody(content, seoul), QStringLiteral("#   Standup \n\n2025-03-04 23:30\n\n## Summary"));
    EXPECT_TRUE(Markdown::render(content, seoul).endsWith(QStringLiteral("## Summary\n\n")));
    EXPECT_EQ(Markdown::renderDigestEntry(content, seoul), QStringLiteral("## 23:30   Standup \n"));

    // The body keeps blanks at its ends that are not line breaks.
    content.title.clear();
    content.actionItems = {QStringLiteral("x  ")};
    EXPECT_TRUE(Markdown::renderBody(content, seoul).endsWith(QStringLiteral("- [ ] x  ")));
}

TEST_F(MeetingNotesMarkdown, SourceLabelAndDurationParts)
{
    struct Case {
        std::optional<QString> label;
        std::optional<double> seconds;
        const char* meta;
        const char* metaKorean;
        bool captureLine;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {std::nullopt, std::nullopt, "2025-03-04 23:30", "2025-03-04 23:30", false},
        {QString(), std::nullopt, "2025-03-04 23:30 · ", "2025-03-04 23:30 · ", true},
        {std::nullopt, 59.9, "2025-03-04 23:30", "2025-03-04 23:30", false},
        {std::nullopt, 60, "2025-03-04 23:30 · 1m", "2025-03-04 23:30 · 1분", false},
        {std::nullopt, 3600, "2025-03-04 23:30 · 1h", "2025-03-04 23:30 · 1시간", false},
        {QStringLiteral("Meet"), 3900, "2025-03-04 23:30 · 1h 5m · Meet", "2025-03-04 23:30 · 1시간 5분 · Meet", true},
        {std::nullopt, 7199, "2025-03-04 23:30 · 1h 59m", "2025-03-04 23:30 · 1시간 59분", false},
        {std::nullopt, nan, "2025-03-04 23:30", "2025-03-04 23:30", false},
        {std::nullopt, INFINITY, "2025-03-04 23:30", "2025-03-04 23:30", false},
    };
    for (const Case& c : cases) {
        Markdown::Content content = review();
        content.sourceLabel = c.label;
        content.durationSeconds = c.seconds;
        for (const bool korean : {false, true}) {
            OvikLanguageResolver::setChoice(korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
            EXPECT_EQ(Markdown::bodyLines(content, seoul).value(2), QString::fromUtf8(korean ? c.metaKorean : c.meta));
        }
        const QString note = Markdown::render(content, seoul);
        EXPECT_EQ(note.contains(QStringLiteral("\ncapture: ") + c.label.value_or(QString()) + QStringLiteral("\n---\n")),
                  c.captureLine)
            << c.meta;
    }
}

// A note names its recording in its front matter (only an id that cannot
// break the block), and is known by it; a note without one is known by its
// instant and title.
TEST_F(MeetingNotesMarkdown, ANoteNamesItsRecordingAndIsKnownByIt)
{
    Markdown::Content mine = review();
    mine.recordingId = QStringLiteral("5F0C7A2E-1B2D");
    const QString note = Markdown::render(mine, seoul);
    EXPECT_TRUE(note.contains(QStringLiteral("\ncapture: Zoom\nrecording: 5F0C7A2E-1B2D\n---\n\n# "))) << note.toStdString();

    Markdown::Content other = mine;
    other.recordingId = QStringLiteral("7A1C2E3F-4B5D");
    Markdown::Content unnamed = mine;
    unnamed.recordingId.reset();
    Markdown::Content later = unnamed;
    later.date = later.date.addSecs(1);
    Markdown::Content retitled = unnamed;
    retitled.title += QStringLiteral(" 2");
    QString old = note;
    old.remove(QStringLiteral("recording: 5F0C7A2E-1B2D\n"));
    const struct {
        const char* name;
        QString text;
        const Markdown::Content& content;
        bool own;
    } cases[] = {
        {"sameRecording", note, mine, true},
        {"otherRecording", note, other, false},
        {"noIdAsksAboutANamedNote", note, unnamed, false},
        {"oldNoteSameInstantAndTitle", old, mine, true},
        {"oldNoteWithoutIdEither", old, unnamed, true},
        {"oldNoteAnotherSecond", old, later, false},
        {"oldNoteAnotherTitle", old, retitled, false},
        {"noFrontMatter", QStringLiteral("# Q3 Review: Plan/Budget\n"), mine, false},
        {"unclosedFrontMatter", note.left(note.indexOf(QStringLiteral("\n---\n"))), mine, false},
        {"empty", QString(), mine, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Markdown::isNoteOf(c.text.toUtf8(), c.content), c.own) << c.name;

    // An id that would break the front matter is left out of it.
    Markdown::Content crafted = review();
    crafted.recordingId = QStringLiteral("X\n---\nsource: elsewhere");
    EXPECT_FALSE(Markdown::render(crafted, seoul).contains(QStringLiteral("recording:")));
    crafted.recordingId = QString();
    EXPECT_FALSE(Markdown::render(crafted, seoul).contains(QStringLiteral("recording:")));
}

TEST_F(MeetingNotesMarkdown, DayKeyTimeAndSlug)
{
    EXPECT_EQ(Markdown::dayKey(utc("2025-03-04T14:30:00Z"), seoul), QStringLiteral("2025-03-04"));
    EXPECT_EQ(Markdown::dayKey(utc("2025-03-04T15:00:00Z"), seoul), QStringLiteral("2025-03-05"));
    EXPECT_EQ(Markdown::dayKey(utc("2025-03-04T02:00:00Z"), QTimeZone(-5 * 3600)), QStringLiteral("2025-03-03"));
    EXPECT_EQ(Markdown::timeOfDay(utc("2025-03-04T15:05:00Z"), seoul), QStringLiteral("00:05"));

    const std::pair<const char*, const char*> slugs[] = {
        {"Q3 Review: Plan/Budget", "q3-review-plan-budget"},
        {"주간 회의 (3월)", "주간-회의-3월"},
        {"Café Über", "caf-ber"},
        {"!!!", "untitled"},
        {"", "untitled"},
        {"--ㄱㄴ ㅏ 🎉 done--", "ㄱㄴ-ㅏ-done"},
        {"v2.0_final", "v2-0-final"},
    };
    for (const auto& [title, slug] : slugs)
        EXPECT_EQ(Markdown::slug(QString::fromUtf8(title)), QString::fromUtf8(slug)) << title;
}

// A file name holds at most 255 bytes: a long title's slug is cut to fit, at
// a character and without a dangling "-"; a slug that fits is kept whole.
TEST_F(MeetingNotesMarkdown, FileNameOfALongTitleFitsInOneName)
{
    Markdown::Content content = review();
    const auto nameFor = [&](const QString& title) {
        content.title = title;
        return Markdown::fileName(content, seoul);
    };
    EXPECT_EQ(nameFor(QString(241, QLatin1Char('a'))), QStringLiteral("2025-03-04 ") + QString(241, QLatin1Char('a')) + QStringLiteral(".md"));
    EXPECT_EQ(nameFor(QString(300, QLatin1Char('a'))), QStringLiteral("2025-03-04 ") + QString(241, QLatin1Char('a')) + QStringLiteral(".md"));
    EXPECT_EQ(nameFor(QString(240, QLatin1Char('a')) + QStringLiteral(" bc")),
              QStringLiteral("2025-03-04 ") + QString(240, QLatin1Char('a')) + QStringLiteral(".md"));
    const QString hangul = nameFor(QString(100, QChar(0xD68C)));
    EXPECT_EQ(hangul, QStringLiteral("2025-03-04 ") + QString(80, QChar(0xD68C)) + QStringLiteral(".md"));
    EXPECT_LE(hangul.toUtf8().size(), 255);
}

TEST_F(MeetingNotesMarkdown, StoredDecisionsAndActionItemsBecomeDisplayLines)
{
    EXPECT_EQ(Markdown::decodeDecisions(QByteArray(R"(["  keep spaces ", ""])")),
              (QList<QString>{QStringLiteral("  keep spaces "), QString()}));
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"a":1})"), QByteArray(R"(["a", 2])")})
        EXPECT_TRUE(Markdown::decodeDecisions(bad).isEmpty()) << bad.constData();
    EXPECT_TRUE(Markdown::decodeDecisions(std::nullopt).isEmpty());

    const QByteArray items = R"([{"text":"Send deck","assigneeName":"Mina","due":762998400,)"
                             R"("todoTaskUID":"x"},{"text":"Book room","assigneeName":""},{"text":"Call"}])";
    EXPECT_EQ(Markdown::decodeActionItems(items),
              (QList<QString>{QStringLiteral("Send deck (@Mina)"), QStringLiteral("Book room"), QStringLiteral("Call")}));
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"([{"assigneeName":"Mina"}])"),
                                  QByteArray(R"([{"text":"a","due":"2025-03-04"}])"), QByteArray(R"(["a"])")})
        EXPECT_TRUE(Markdown::decodeActionItems(bad).isEmpty()) << bad.constData();
    EXPECT_TRUE(Markdown::decodeActionItems(std::nullopt).isEmpty());
}

} // namespace
