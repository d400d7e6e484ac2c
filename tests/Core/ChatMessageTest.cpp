/*
 * Checks how a chat message is reduced to plain text, which optional fields each part constructor
 * fills, and which role texts are accepted. Parts are built by the constructors under test and
 * handed to a message, whose plainText joins the visible ones with single spaces.
 */
#include "Core/ChatMessage.h"

#include <gtest/gtest.h>

using namespace ovik;
using Part = ChatMessage::Part;

TEST(ChatMessage, PlainText)
{
    // The placeholder is two code points, the picture and a variation selector. The assertion
    // below pins that, since an editor could drop the invisible second one.
    const QString image = QString::fromUtf8("🖼️");
    ASSERT_EQ(image, QString::fromUtf8("\U0001F5BC\uFE0F"));
    struct Case {
        const char* what;
        QList<Part> parts;
        QString plain;
    };
    // This part has the text kind but no text value, unlike makeText(""), which holds an empty
    // one.
    Part absentText;
    absentText.kind = Part::Kind::text;
    // An empty text still takes its place in the join, so "a", "", "b" gives two spaces, while an
    // absent text is skipped and gives one.
    const Case cases[] = {
        {"no parts", {}, ""},
        {"only thought and tool", {Part::thought("hmm"), Part::tool("search", "Searching", Part::ToolStatus::done)}, ""},
        {"mixed",
         {Part::makeText("Hi"), Part::image("jpg", "image/jpeg"), Part::thought("t"),
          Part::tool("x", "step", Part::ToolStatus::running), Part::makeText("there")},
         "Hi " + image + " there"},
        {"two images", {Part::image("a", "image/png"), Part::image("b", "image/png")}, image + " " + image},
        {"empty text in between", {Part::makeText("a"), Part::makeText(""), Part::makeText("b")}, "a  b"},
        {"absent text adds nothing", {Part::makeText("a"), absentText, Part::makeText("b")}, "a b"},
    };
    for (const Case& c : cases) {
        const ChatMessage message(QUuid::createUuid(), ChatMessage::Role::assistant, c.parts, false);
        EXPECT_EQ(message.plainText(), c.plain) << c.what;
    }
}

TEST(ChatMessage, PartConstructorsSetOnlyTheirFields)
{
    const Part tool = Part::tool("calendar", "Adding event", Part::ToolStatus::failed);
    EXPECT_EQ(tool.kind, Part::Kind::tool);
    EXPECT_EQ(tool.toolName, QStringLiteral("calendar"));
    EXPECT_EQ(tool.text, QStringLiteral("Adding event"));
    EXPECT_EQ(tool.toolStatus, Part::ToolStatus::failed);
    EXPECT_FALSE(tool.imageData);
    EXPECT_FALSE(tool.mediaType);
    const Part image = Part::image("bytes", "image/jpeg");
    EXPECT_EQ(image.kind, Part::Kind::image);
    EXPECT_FALSE(image.text);
    EXPECT_FALSE(image.toolStatus);
}

TEST(ChatMessage, Roles)
{
    EXPECT_EQ(fromRaw<ChatMessage::Role>("user"), ChatMessage::Role::user);
    EXPECT_EQ(fromRaw<ChatMessage::Role>("assistant"), ChatMessage::Role::assistant);
    EXPECT_FALSE(fromRaw<ChatMessage::Role>("system"));
    EXPECT_FALSE(fromRaw<ChatMessage::Role>("User"));
    EXPECT_EQ(toRaw(ChatMessage::Role::assistant), "assistant");
}
