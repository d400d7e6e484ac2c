// The user wiki page: its inline Markdown, and what a generation keeps.
#include "App/Memory/UserWikiController.h"

#include "App/Shared/NotesFolder.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"

#include "FakeHttpServer.h"
#include "MarkdownParsers.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovik;

namespace {

class UserWikiControllerTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
};

TEST_F(UserWikiControllerTest, InlineMarkdownOnlyWithEveryLineBreak)
{
    struct Case {
        const char* markdown;
        const char* html;
    };
    const QList<Case> cases{
        {"# Title\n- item", "# Title<br>- item"},
        {"**bold** and *it* and _also_", "<b>bold</b> and <i>it</i> and <i>also</i>"},
        {"`**code**` stays", "<code>**code**</code> stays"},
        {"<script>x</script> & \"q\"", "&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;"},
        {"[site](https://example.com/a?b=1&c=2)", "<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>"},
        {"[bad](javascript:alert(1))", "[bad](javascript:alert(1))"},
        {"[quote](https://example.com/\"x\")", "[quote](https://example.com/&quot;x&quot;)"},
        {"snake_case_name stays", "snake_case_name stays"},
        // Emphasis marks in a link's target leave the tag whole.
        {"_ [t](http://example.com/a_(b))", "_ <a href=\"http://example.com/a_(b\">t</a>)"},
        {"*[t](https://example.com/x*y)*", "<i><a href=\"https://example.com/x*y\">t</a></i>"},
        {"a\x01" "0\x01 b", "a0 b"},
        {"line\n\nafter a blank", "line<br><br>after a blank"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserWikiController::inlineMarkdownToHtml(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html))
            << c.markdown;
}

TEST_F(UserWikiControllerTest, AResultIsKeptPerAccountAndAsWikiFile)
{
    UserWikiController wiki;
    EXPECT_FALSE(wiki.hasPage());
    EXPECT_EQ(wiki.generatedLine(), "");
    wiki.keepResult(QStringLiteral("# 지우\n**Runs** every morning."));
    EXPECT_TRUE(wiki.hasPage());
    EXPECT_TRUE(wiki.generatedLine().startsWith("Last generated "));
    QFile file(QDir(notesFolderURL(NotesFolder::wiki)).filePath("Wiki.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "# 지우\n**Runs** every morning.");
    EXPECT_EQ(UserDefaults::standard().string("userWikiMarkdown"), "# 지우\n**Runs** every morning.");
    EXPECT_GT(UserDefaults::standard().doubleOr("userWikiGeneratedAt", 0), 0);

    // The next visit shows the same page; a failure keeps it.
    UserWikiController again;
    again.loadKept();
    EXPECT_EQ(again.markdown(), wiki.markdown());
    again.fail(QStringLiteral("Server busy"));
    EXPECT_EQ(again.markdown(), wiki.markdown());
    EXPECT_EQ(again.errorText(), "Server busy");
    EXPECT_FALSE(again.isGenerating());

    // Another account keeps its own page.
    UserDefaults::standard().setString(AccountStore::currentAccountKey, QStringLiteral("acct2"));
    UserWikiController other;
    other.loadKept();
    EXPECT_FALSE(other.hasPage());
    other.keepResult(QStringLiteral("Second"));
    EXPECT_EQ(UserDefaults::standard().string("acct.acct2.userWikiMarkdown"), "Second");
    EXPECT_EQ(UserDefaults::standard().string("userWikiMarkdown"), "# 지우\n**Runs** every morning.");

    // A kept page of only blanks shows the empty state.
    other.keepResult(QStringLiteral(" \n "));
    EXPECT_FALSE(other.hasPage());
}

// The wiki file keeps the page's Markdown, while the kept page stays as the
// model wrote it; nothing of its HTML or images is live in the file.
TEST_F(UserWikiControllerTest, TheWikiFileKeepsItsShapeWithNothingLive)
{
    const QString page = QStringLiteral("# 지우\n\n") + test::structuredMarkdown();
    UserWikiController wiki;
    wiki.keepResult(page);
    EXPECT_EQ(UserDefaults::standard().string("userWikiMarkdown"), page);
    QFile file(QDir(notesFolderURL(NotesFolder::wiki)).filePath("Wiki.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    test::expectStructuredPage(QString::fromUtf8(file.readAll()), QStringLiteral("heading 1\n"));
}

// Leaving the Wiki section while a page is being written: the view that
// asked is gone, the page is kept when it arrives, and a view made
// meanwhile shows the generation and then the page.
TEST_F(UserWikiControllerTest, APageArrivingAfterItsViewIsGoneIsKept)
{
    installSecretBackend(std::make_shared<test::MemorySecretBackend>());
    KeychainStore::save(QStringLiteral("sk-ant-wiki"), ApiKeyKind::anthropic);
    test::FakeHttpServer anthropic;
    ASSERT_TRUE(anthropic.listen());
    UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl());
    const QJsonObject reply{
        {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", "write_user_wiki"},
                                           {"input", QJsonObject{{"markdown", "# Jiwoo\nWrites every morning."}}}}}},
        {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    test::HttpReply slow = test::HttpReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    slow.delayMs = 600;
    anthropic.enqueue("POST", "/v1/messages", slow);

    auto asking = std::make_unique<UserWikiController>();
    asking->generate(QStringLiteral("Jiwoo"), {}, {});
    ASSERT_TRUE(asking->isGenerating()) << asking->errorText().toStdString();
    asking.reset();  // the section is left

    UserWikiController returned;  // the section is opened again
    returned.loadKept();
    EXPECT_TRUE(returned.isGenerating());
    EXPECT_FALSE(returned.hasPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !returned.isGenerating(); }, 10000));
    EXPECT_EQ(returned.markdown(), "# Jiwoo\nWrites every morning.");
    EXPECT_EQ(UserDefaults::standard().string("userWikiMarkdown"), "# Jiwoo\nWrites every morning.");
    QFile file(QDir(notesFolderURL(NotesFolder::wiki)).filePath("Wiki.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "# Jiwoo\nWrites every morning.");

    // With no view at all the page is kept too.
    anthropic.enqueue("POST", "/v1/messages", test::HttpReply::json(QJsonDocument(QJsonObject{
        {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", "write_user_wiki"},
                                           {"input", QJsonObject{{"markdown", "Second page"}}}}}},
        {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}}).toJson()));
    {
        UserWikiController again;
        again.generate(QStringLiteral("Jiwoo"), {}, {});
        ASSERT_TRUE(again.isGenerating());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return UserDefaults::standard().string("userWikiMarkdown") == "Second page"; },
                                10000));
    installSecretBackend(nullptr);
}

} // namespace
