// The settings sheet of the home window, opened with a press on the
// sidebar's Settings after the chat window has had a turn and the keyboard
// has come back to the home window, as on a desktop with a window manager.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

using namespace ovik;
using namespace ovik::e2e;

namespace {

constexpr quint32 XK_Control_L = 0xffe3;
constexpr quint32 XK_Shift_L = 0xffe1;
constexpr quint32 XK_Return = 0xff0d;
constexpr quint32 XK_Escape = 0xff1b;
constexpr quint32 XK_Tab = 0xff09;
constexpr quint32 XK_space = 0x0020;
constexpr quint32 XK_j = 0x006a;

class SettingsSheet : public OvikE2eTest {
protected:
    // A fake Anthropic service: the wiki's page for the wiki's tool call, a
    // streamed answer long enough to be saved as a note for everything
    // else (numbered, so that each note has a file of its own).
    test::FakeHttpServer& chatAndWikiService()
    {
        writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-sheet"})");
        test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
        auto answers = std::make_shared<int>(0);
        anthropic.setFallback([answers](const test::HttpRequest& request) {
            if (request.path != "/v1/messages")
                return test::HttpReply::json("{}", 404);
            if (request.body.contains("write_user_wiki"))
                return test::HttpReply::json(anthropicToolUse(
                    QStringLiteral("write_user_wiki"),
                    QJsonObject{{"markdown", QStringLiteral("# Haram\n\nGrows tomatoes on the roof.\n")}}));
            return streamedAnthropicText("Answer " + QByteArray::number(++*answers)
                                         + ": water the tomatoes at dawn, take the nine o'clock ferry to Busan "
                                           "and bring the quarterly plan for the roof garden along.");
        });
        return anthropic;
    }

    // Lower-case letters and blanks where the keyboard is, then Return.
    void typeLine(const QByteArray& text)
    {
        for (const char c : text)
            display().tap(c == ' ' ? XK_space : quint32(c));
        display().tap(XK_Return);
    }

    QString notesFolder() { return home().home() + QStringLiteral("/Documents/OVIK/Notes"); }

    ::testing::AssertionResult homeWindowHasTheKeyboard()
    {
        return waitForScreen(
            [](const test::ScreenProbe& seen) {
                const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
                return main && main->active;
            },
            QStringLiteral("the home window holding the keyboard"));
    }

    // A turn in the chat window: opened with Shift+Ctrl+J, a question typed,
    // the streamed answer saved with "Save as note", the window closed with
    // Escape; the keyboard is back in the home window.
    ::testing::AssertionResult chatTurnInTheChatWindow(test::FakeHttpServer& anthropic)
    {
        const int requests = anthropic.requestCount();
        const qsizetype answers = ++m_chatTurns;
        QDir(notesFolder()).removeRecursively();
        display().chord({XK_Control_L, XK_Shift_L}, XK_j);
        if (::testing::AssertionResult shown =
                expectOnScreen({"chatWindowView", "chatInput"}, kWaitTimeoutMs, "OVIK Chat");
            !shown)
            return shown;
        if (::testing::AssertionResult clicked = clickItemNamed("chatInput", "OVIK Chat"); !clicked)
            return clicked;
        typeLine("what should i do today");
        if (!anthropic.waitForRequests(requests + 1, kWaitTimeoutMs))
            return ::testing::AssertionFailure() << "the question did not reach the service";
        if (!waitFor([&] { return answersStored() >= answers; }, kWaitTimeoutMs))
            return ::testing::AssertionFailure() << "the answer was not stored";
        // The newest answer's button is the lowest one; it is clicked once it
        // stands still (the list scrolls to the answer).
        std::optional<test::ProbeItem> save;
        std::optional<QRectF> lastPlace;
        if (!waitFor(
                [&] {
                    const test::ScreenProbe seen = probe();
                    const test::ProbeWindow* chat = seen.windowTitled(QStringLiteral("OVIK Chat"));
                    const QList<test::ProbeItem> buttons =
                        chat ? seen.itemsNamed(QStringLiteral("saveNoteButton"), chat->index) : QList<test::ProbeItem>();
                    if (buttons.isEmpty())
                        return false;
                    save = buttons.first();
                    for (const test::ProbeItem& button : buttons)
                        if (button.screenRect.y() > save->screenRect.y())
                            save = button;
                    const bool still = lastPlace == save->screenRect;
                    lastPlace = save->screenRect;
                    return still && seen.insideWindow(*save);
                },
                kWaitTimeoutMs))
            return ::testing::AssertionFailure() << "the answer offers no \"Save as note\"";
        clickItem(*save);
        if (!waitFor([&] { return !QDir(notesFolder()).entryList({"*.md"}, QDir::Files).isEmpty(); },
                     kWaitTimeoutMs))
            return ::testing::AssertionFailure() << "no note was saved";
        display().tap(XK_Escape);
        if (::testing::AssertionResult gone = waitForItemGone("chatWindowView"); !gone)
            return gone;
        return homeWindowHasTheKeyboard();
    }

    // The answers stored so far, of every conversation.
    qsizetype answersStored()
    {
        StoreFile store(storePath());
        return store.isOpen()
                   ? store.value("SELECT COUNT(*) FROM ChatLogEntry WHERE roleRaw = 'assistant'").toLongLong()
                   : -1;
    }

    qsizetype formsMade()
    {
        static const QRegularExpression opened(QStringLiteral("^settings: opened$"));
        return traceLines().filter(opened).size();
    }

    // One press on the sidebar's Settings: one fresh form, the sheet drawn
    // with it in the home window and holding the keyboard (Tab moves inside
    // it), still there afterwards.
    ::testing::AssertionResult pressSettingsAndSeeTheSheet(const QString& what)
    {
        const qsizetype before = formsMade();
        if (::testing::AssertionResult clicked = clickItemNamed("settingsButton", "OVIK"); !clicked)
            return clicked;
        if (!waitFor([&] { return formsMade() > before; }, kWaitTimeoutMs))
            return ::testing::AssertionFailure() << what.toStdString() << ": the press made no form";
        const QStringList sheet{"settingsSheet", "settingsView", "settingsTitle", "settingsDone"};
        if (::testing::AssertionResult shown = expectOnScreen(sheet, kWaitTimeoutMs, "OVIK"); !shown) {
            keepScreenshot(waitForWindow("^OVIK$"), what + "-no-sheet");
            return ::testing::AssertionFailure() << what.toStdString() << ": " << shown.message();
        }
        // Tab moves the keyboard among the sheet's controls (the named ones
        // say so in the trace).
        static const QRegularExpression focus(QStringLiteral("^settings: focus "));
        const qsizetype focusBefore = traceLines().filter(focus).size();
        bool moved = false;
        for (int press = 0; press < 10 && !moved; ++press) {
            display().tap(XK_Tab);
            moved = waitFor([&] { return traceLines().filter(focus).size() > focusBefore; }, 3000);
        }
        if (!moved)
            return ::testing::AssertionFailure() << what.toStdString() << ": Tab moved nothing inside the sheet";
        if (::testing::AssertionResult still = expectOnScreen(sheet, kWaitTimeoutMs, "OVIK"); !still)
            return ::testing::AssertionFailure() << what.toStdString() << ": the sheet went: " << still.message();
        if (formsMade() != before + 1)
            return ::testing::AssertionFailure()
                   << what.toStdString() << ": " << formsMade() - before << " forms for one press";
        return ::testing::AssertionSuccess();
    }

    // Closes the sheet with Escape or with a click on the home window
    // beside it (on the dimmed section, right of the sheet).
    ::testing::AssertionResult closeTheSheet(bool byEscape)
    {
        if (byEscape) {
            display().tap(XK_Escape);
        } else {
            const std::optional<test::ProbeItem> sheet = waitForItem("settingsSheet", kWaitTimeoutMs, "OVIK");
            if (!sheet)
                return ::testing::AssertionFailure() << "no sheet to click beside";
            const QRectF at = sheet->screenRect;
            display().click(int(at.right()) + 24, int(at.center().y()));
        }
        return waitForItemGone("settingsSheet");
    }

    // The turns this case has had in the chat window.
    qsizetype m_chatTurns = 0;
};

} // namespace

// Chat turns in the chat window, each closed with Escape, one of them
// followed by the Wiki's Generate, then a line typed into the home window:
// every press on Settings afterwards shows the sheet, however the last one
// was closed. A press gives the Settings button no keyboard, so the blanks
// and the Return typed into the window never press it.
TEST_F(SettingsSheet, EveryPressShowsTheSheetAfterChatTurnsAndALineTypedIntoTheHomeWindow)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& anthropic = chatAndWikiService();
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());

    ASSERT_TRUE(pressSettingsAndSeeTheSheet(QStringLiteral("first press")));
    ASSERT_TRUE(closeTheSheet(true));
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(chatTurnInTheChatWindow(anthropic));
        if (round == 1) {
            ASSERT_TRUE(openHomeSection("wiki"));
            ASSERT_TRUE(clickItemNamed("wikiGenerateButton", "OVIK"));
            ASSERT_TRUE(waitForText("wikiGenerateLabel", "Regenerate", kWaitTimeoutMs, "OVIK"));
        }
        const qsizetype before = formsMade();
        typeLine("hello there");
        EXPECT_TRUE(pressSettingsAndSeeTheSheet(QStringLiteral("round %1").arg(round)));
        EXPECT_EQ(formsMade(), before + 1) << "the typed line opened the sheet too";
        ASSERT_TRUE(closeTheSheet(round % 2 == 0));
    }
    EXPECT_TRUE(stop());
}
