// The user wiki page: its inline Markdown, and what a generation keeps.
#include "App/Memory/UserWikiController.h"

#include "App/NotesFolder.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>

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

} // namespace
