#include "Core/CanonicalJson.h"
#include "Core/MeetingNotes.h"

#include <gtest/gtest.h>

using namespace ovik;
using Origin = MeetingParticipant::Origin;

namespace {

MeetingParticipant p(const QString& name, std::optional<QString> email, Origin origin)
{
    return MeetingParticipant{name, std::move(email), origin};
}

} // namespace

TEST(MeetingParticipant, MakeTrimsAndDropsEmptyAddress)
{
    const auto a = MeetingParticipant::make("  Kim Minji \n", QStringLiteral("   "), Origin::typed);
    EXPECT_EQ(a.name, "Kim Minji");
    EXPECT_FALSE(a.email);
    const auto b = MeetingParticipant::make("Lee", QStringLiteral(" Lee@Example.com\t"), Origin::calendar);
    EXPECT_EQ(b.email, QStringLiteral("Lee@Example.com"));
    EXPECT_EQ(b.id(), "lee@example.com");
    EXPECT_EQ(a.id(), "kim minji");
}

TEST(MeetingParticipant, EqualityAndHash)
{
    EXPECT_EQ(p("A", std::nullopt, Origin::typed), p("A", std::nullopt, Origin::typed));
    EXPECT_NE(p("A", std::nullopt, Origin::typed), p("a", std::nullopt, Origin::typed));
    EXPECT_NE(p("A", QString(), Origin::typed), p("A", std::nullopt, Origin::typed));
    EXPECT_NE(p("A", std::nullopt, Origin::typed), p("A", std::nullopt, Origin::screen));
    EXPECT_EQ(qHash(p("A", QStringLiteral("x"), Origin::screen)), qHash(p("A", QStringLiteral("x"), Origin::screen)));
    EXPECT_EQ(fromRaw<Origin>("calendar"), Origin::calendar);
    EXPECT_FALSE(fromRaw<Origin>("Typed"));
}

TEST(MeetingParticipant, Merge)
{
    const auto calendarKim = p("kim minji", std::nullopt, Origin::calendar);
    struct Case {
        const char* what;
        QList<MeetingParticipant> incoming;
        QList<MeetingParticipant> current;
        QList<MeetingParticipant> expected;
    };
    const Case cases[] = {
        {"typed name wins over calendar, takes address",
         {p("Kim Minji", QStringLiteral("kim@x.com"), Origin::typed)},
         {calendarKim},
         {p("Kim Minji", QStringLiteral("kim@x.com"), Origin::typed)}},
        {"typed over typed changes nothing",
         {p("KIM MINJI", std::nullopt, Origin::typed)},
         {p("Kim Minji", std::nullopt, Origin::typed)},
         {p("Kim Minji", std::nullopt, Origin::typed)}},
        {"screen does not rename a calendar entry",
         {p("KIM MINJI", std::nullopt, Origin::screen)},
         {calendarKim},
         {calendarKim}},
        {"same name, different addresses stay apart",
         {p("Lee", QStringLiteral("b@x.com"), Origin::calendar)},
         {p("Lee", QStringLiteral("a@x.com"), Origin::calendar)},
         {p("Lee", QStringLiteral("a@x.com"), Origin::calendar), p("Lee", QStringLiteral("b@x.com"), Origin::calendar)}},
        {"addresses match ignoring case",
         {p("Someone Else", QStringLiteral("LEE@X.COM"), Origin::typed)},
         {p("Lee", QStringLiteral("lee@x.com"), Origin::calendar)},
         {p("Someone Else", QStringLiteral("lee@x.com"), Origin::typed)}},
        {"no address matches by name, existing address stays",
         {p("lee", std::nullopt, Origin::screen)},
         {p("Lee", QStringLiteral("lee@x.com"), Origin::calendar)},
         {p("Lee", QStringLiteral("lee@x.com"), Origin::calendar)}},
        {"two incoming that match each other become one",
         {p("Park", std::nullopt, Origin::screen), p("PARK", std::nullopt, Origin::typed)},
         {},
         {p("PARK", std::nullopt, Origin::typed)}},
        {"empty incoming list", {}, {calendarKim}, {calendarKim}},
        {"empty name never added", {p("", QStringLiteral("e@x.com"), Origin::typed)}, {}, {}},
        {"order kept, new ones appended",
         {p("B", std::nullopt, Origin::typed), p("a", std::nullopt, Origin::typed)},
         {p("A", std::nullopt, Origin::calendar), p("C", std::nullopt, Origin::calendar)},
         {p("a", std::nullopt, Origin::typed), p("C", std::nullopt, Origin::calendar), p("B", std::nullopt, Origin::typed)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingParticipant::merge(c.incoming, c.current), c.expected) << c.what;
}

TEST(MeetingParticipant, OtherNames)
{
    const QList<MeetingParticipant> list{
        p("Me", std::nullopt, Origin::typed), p("", std::nullopt, Origin::typed), p("Ana", std::nullopt, Origin::screen),
        p("ME", std::nullopt, Origin::calendar), p("Ana", std::nullopt, Origin::calendar)};
    EXPECT_EQ(MeetingParticipant::otherNames(list, "me"), (QList<QString>{"Ana", "Ana"}));
}

TEST(MeetingParticipant, Json)
{
    const auto withoutEmail = p("Ana", std::nullopt, Origin::screen);
    EXPECT_EQ(CanonicalJson::encode(withoutEmail.toJson()), QByteArray(R"({"name":"Ana","origin":"screen"})"));
    EXPECT_EQ(MeetingParticipant::fromJson(withoutEmail.toJson()), withoutEmail);

    const auto decoded = MeetingParticipant::fromJson(
        QJsonObject{{"name", " Bo "}, {"email", ""}, {"origin", "typed"}, {"extra", 1}});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name, " Bo ");         // taken as it is
    EXPECT_EQ(decoded->email, QString(""));   // empty stays present
    EXPECT_EQ(MeetingParticipant::fromJson(QJsonObject{{"name", "A"}, {"email", QJsonValue()}, {"origin", "typed"}})->email,
              std::nullopt);

    for (const QJsonObject& bad : {QJsonObject{{"name", "A"}}, QJsonObject{{"name", "A"}, {"origin", "video"}},
                                   QJsonObject{{"origin", "typed"}},
                                   QJsonObject{{"name", "A"}, {"origin", "typed"}, {"email", 3}}})
        EXPECT_FALSE(MeetingParticipant::fromJson(bad)) << CanonicalJson::encode(bad).constData();
}

TEST(MeetingNotes, ActionItemJson)
{
    MeetingNotes::ActionItem onlyText;
    onlyText.text = "Send deck";
    EXPECT_EQ(CanonicalJson::encode(onlyText.toJson()), QByteArray(R"({"text":"Send deck"})"));
    const auto back = MeetingNotes::ActionItem::fromJson(QJsonObject{{"text", "Send deck"}});
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->id);
    EXPECT_FALSE(back->due);
    EXPECT_FALSE(back->isLinked());

    MeetingNotes::ActionItem full;
    full.id = QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}");
    full.text = "Book room";
    full.assigneeName = "Ana";
    full.due = QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC);
    full.todoTaskUID = "T1";
    EXPECT_TRUE(full.isLinked());
    EXPECT_EQ(CanonicalJson::encode(full.toJson()),
              QByteArray(R"({"assigneeName":"Ana","due":86400,"id":"0A1B2C3D-0000-4000-8000-00000000ABCD","text":"Book room","todoTaskUID":"T1"})"));
    EXPECT_EQ(CanonicalJson::encode(full.toJson(CanonicalJson::DateForm::Iso8601)).contains(R"("due":"2001-01-02T00:00:00Z")"), true);
    const auto fullBack = MeetingNotes::ActionItem::fromJson(full.toJson());
    ASSERT_TRUE(fullBack);
    EXPECT_EQ(fullBack->id, full.id);
    EXPECT_EQ(fullBack->due, full.due);
    EXPECT_EQ(fullBack->todoTaskUID, full.todoTaskUID);
    EXPECT_FALSE(fullBack->calendarEventID);

    for (const QJsonObject& bad : {QJsonObject{{"id", "x"}}, QJsonObject{{"text", "a"}, {"due", "tomorrow"}},
                                   QJsonObject{{"text", "a"}, {"id", "nope"}}, QJsonObject{{"text", 1}}})
        EXPECT_FALSE(MeetingNotes::ActionItem::fromJson(bad)) << CanonicalJson::encode(bad).constData();
}

TEST(MeetingNotes, NotesJson)
{
    MeetingNotes notes;
    notes.title = "Weekly";
    notes.summaryMarkdown = "- shipped";
    notes.decisions = {"Go"};
    MeetingNotes::ActionItem item;
    item.text = "Write it up";
    notes.actionItems = {item};
    const QJsonObject json = notes.toJson();
    EXPECT_FALSE(json.contains("enhancedNotesMarkdown"));
    const auto back = MeetingNotes::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "Weekly");
    EXPECT_EQ(back->decisions, notes.decisions);
    ASSERT_EQ(back->actionItems.size(), 1);
    EXPECT_EQ(back->actionItems[0].text, "Write it up");
    EXPECT_FALSE(back->enhancedNotesMarkdown);

    QJsonObject noDecisions = json;
    noDecisions.remove("decisions");
    EXPECT_FALSE(MeetingNotes::fromJson(noDecisions));
    QJsonObject badItem = json;
    badItem["actionItems"] = QJsonArray{QJsonObject{{"assigneeName", "x"}}};
    EXPECT_FALSE(MeetingNotes::fromJson(badItem));
    QJsonObject badDecision = json;
    badDecision["decisions"] = QJsonArray{1};
    EXPECT_FALSE(MeetingNotes::fromJson(badDecision));
    QJsonObject withEnhanced = json;
    withEnhanced["enhancedNotesMarkdown"] = "## Notes";
    EXPECT_EQ(MeetingNotes::fromJson(withEnhanced)->enhancedNotesMarkdown, QStringLiteral("## Notes"));
}

TEST(NoteStyle, RawTexts)
{
    EXPECT_EQ(allCases<NoteStyle>().size(), 3);
    for (const NoteStyle style : allCases<NoteStyle>())
        EXPECT_EQ(fromRaw<NoteStyle>(toRaw(style)), style);
    EXPECT_EQ(toRaw(NoteStyle::enhancedNotes), "enhancedNotes");
    EXPECT_FALSE(fromRaw<NoteStyle>("ActionItems"));
}
