// The program from the keyboard alone, on a desktop whose window manager
// draws frames and hands out the focus (openbox): the first-run story and
// the guided tour walked with Tab, arrows, digits, Space, Return and Escape;
// one Tab cycle through the home window; Tab leaving multi-line fields; the
// recordings' list in the Tab cycle; the keyboard staying in a chat's input
// after a message; the rows' menus opened with the Menu key and Shift+F10;
// the chat window closed with Escape and Ctrl+W; and Ctrl+Q quitting the
// orderly way. What has the keyboard is read from the screen self-test (the
// item holding the active focus), never from colours.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"
#include "Store/ChatLogEntry.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <X11/keysym.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace ovik;
using namespace ovik::e2e;

namespace {

void seedRecording(const QString& storePath, const QString& title, const QString& folder, const QDateTime& at);

class Keyboard : public OvikE2eTest {
protected:
    // Whether `item` lies inside an item named `ancestor` (or is one).
    static bool within(const test::ScreenProbe& seen, const test::ProbeItem& item, const QString& ancestor)
    {
        if (item.objectName == ancestor)
            return true;
        for (const test::ProbeItem& other : seen.items)
            if (other.objectName == ancestor && seen.liesInside(item, other))
                return true;
        return false;
    }

    // Whether the item draws the keyboard's focus ring.
    static bool ringed(const test::ScreenProbe& seen, const test::ProbeItem& item)
    {
        return seen.itemInside(item, "focusRing").has_value();
    }

    // The name of the focused item, or of the nearest named item around it.
    static QString nameOf(const test::ScreenProbe& seen, const test::ProbeItem& item)
    {
        if (!item.objectName.isEmpty())
            return item.objectName;
        for (qsizetype i = item.ancestors.size() - 1; i >= 0; --i)
            for (const test::ProbeItem& other : seen.items)
                if (other.window == item.window && other.id == item.ancestors[i] && !other.objectName.isEmpty())
                    return other.objectName + '/' + item.type;
        return item.type;
    }

    // Waits until the keyboard is on an item of window `title` for which
    // `accept` holds.
    ::testing::AssertionResult waitForFocus(const std::function<bool(const test::ScreenProbe&, const test::ProbeItem&)>& accept,
                                            const QString& what, const QString& title = QStringLiteral("OVIK"))
    {
        QString last;
        const bool reached = waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const std::optional<test::ProbeItem> item = focusedIn(seen, title);
                last = item ? nameOf(seen, *item) : QStringLiteral("(nothing)");
                return item && accept(seen, *item);
            },
            kWaitTimeoutMs);
        if (reached)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the keyboard never reached " << what.toStdString()
                                             << "; it is on " << last.toStdString();
    }
    ::testing::AssertionResult waitForFocusOn(const QString& name, const QString& title = QStringLiteral("OVIK"))
    {
        return waitForFocus([&](const test::ScreenProbe&, const test::ProbeItem& item) { return item.objectName == name; },
                            name, title);
    }

    // Presses `key` (with `modifiers`) until the keyboard is on an item for
    // which `accept` holds; the number of presses, or -1 after `most`.
    int pressUntil(quint32 key, const std::function<bool(const test::ScreenProbe&, const test::ProbeItem&)>& accept,
                   int most = 40, const QList<quint32>& modifiers = {}, const QString& title = QStringLiteral("OVIK"))
    {
        for (int press = 1; press <= most; ++press) {
            if (modifiers.isEmpty())
                display().tap(key);
            else
                display().chord(modifiers, key);
            display().sync();
            std::optional<test::ProbeItem> item;
            test::ScreenProbe seen;
            // The focus moves as the key is handled: look until it has.
            waitFor([&] {
                seen = probe();
                item = focusedIn(seen, title);
                return item.has_value();
            }, 3000);
            if (item && accept(seen, *item))
                return press;
        }
        return -1;
    }
    int tabUntilNamed(const QString& name, int most = 40)
    {
        return pressUntil(XK_Tab, [&](const test::ScreenProbe&, const test::ProbeItem& item) {
            return item.objectName == name;
        }, most);
    }

    // What the screen shows of the window titled `title` and its frame
    // (the window manager's title bar above it), kept with the case's
    // output once the focus ring has been drawn.
    void shoot(const QString& title, const QString& name)
    {
        pause(400);
        const test::ScreenProbe seen = probe();
        if (const test::ProbeWindow* window = seen.windowTitled(title))
            keepScreenshot(display().grabScreen(window->geometry.adjusted(-6, -32, 6, 6)), m_prefix + name);
    }

    ::testing::AssertionResult scene(const QString& name)
    {
        if (::testing::AssertionResult r = waitForTrace("^onboarding: scene " + name + "$"); !r)
            return r;
        return expectOnScreen({name == "connect" ? QStringLiteral("quickConnect") : name + "Scene"}, kWaitTimeoutMs,
                              QStringLiteral("OVIK"));
    }

    // A fresh home walks from the parcel to the home window and through the
    // tour without a click.
    void walkTheStoryAndTheTour(OvikLanguageChoice language)
    {
        ASSERT_TRUE(withFramedWindows());
        m_prefix = language == OvikLanguageChoice::english ? QStringLiteral("en-") : QStringLiteral("ko-");
        // The Korean walk is a new user's: nothing written beforehand, so the
        // language is the default one, Korean. The English one writes only
        // the language.
        if (language == OvikLanguageChoice::korean) {
            withNothingWritten();
        } else {
            withFirstRun();
            setLanguage(language);
            // The English walk types an Anthropic key into the brain's
            // field and an OpenAI key into the ears': whatever the keys then
            // reach is a fake.
            for (const char* host : {OvikCloud::anthropicHostKey, "openAIHost"})
                fakeService(host).setFallback([](const test::HttpRequest&) { return test::HttpReply::json("{}", 404); });
        }
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
        ASSERT_TRUE(expectOnScreen({"hatchOnboardingView", "arrivalScene", "openBoxButton", "skipButton"},
                                   kWaitTimeoutMs, "OVIK"));

        // The parcel: the keyboard starts on "Open the box"; Tab reaches Skip
        // and Shift+Tab comes back with the ring.
        ASSERT_TRUE(waitForFocusOn("openBoxButton"));
        ASSERT_EQ(tabUntilNamed("skipButton", 3), 1);
        ASSERT_EQ(pressUntil(XK_Tab, [](const test::ScreenProbe&, const test::ProbeItem& item) {
                      return item.objectName == "openBoxButton";
                  }, 3, {XK_Shift_L}), 1);
        shoot("OVIK", "arrival");
        display().tap(XK_Return);
        ASSERT_TRUE(scene("interview"));

        // Three questions: the arrow and Space, a digit, Tab and Return.
        const auto onChoice = [](const test::ScreenProbe&, const test::ProbeItem& item) {
            return item.objectName.startsWith("choice_");
        };
        ASSERT_TRUE(waitForFocus(onChoice, "an answer"));
        shoot("OVIK", "interview-1");
        ASSERT_EQ(pressUntil(XK_Down, onChoice, 1), 1);
        display().tap(XK_space);
        ASSERT_TRUE(waitForTrace("^onboarding: question 1$"));
        ASSERT_TRUE(waitForFocus(onChoice, "an answer of the second question"));
        display().tap(XK_2);
        ASSERT_TRUE(waitForTrace("^onboarding: question 2$"));
        ASSERT_TRUE(waitForFocus(onChoice, "an answer of the third question"));
        ASSERT_EQ(pressUntil(XK_Tab, onChoice, 1), 1);
        shoot("OVIK", "interview-3");
        display().tap(XK_Return);

        // The hatch plays by itself; the reveal starts on "This one".
        ASSERT_TRUE(scene("reveal"));
        ASSERT_TRUE(waitForFocusOn("thisOneButton"));
        shoot("OVIK", "reveal");
        display().tap(XK_Return);

        // Naming: the name field has the keyboard; Return names it.
        ASSERT_TRUE(scene("naming"));
        ASSERT_TRUE(waitForFocusOn("nameField"));
        EXPECT_GE(tabUntilNamed("nameItButton", 6), 1) << "Tab does not reach \"Name it\"";
        shoot("OVIK", "naming");
        display().tap(XK_Return);

        // Powers: the first Tab reaches the brain's key field, and Return
        // there keeps the typed key; the field goes, and the keyboard goes
        // on to the ears' OpenAI key field with its ring. Return there keeps
        // that key; the keyboard then skips the eyes' Wake, which would turn
        // on screen pictures and the day log by itself, for the bottom
        // button. The eyes' Wake is reached by Tab. Without a key, Tab goes
        // there.
        ASSERT_TRUE(scene("powers"));
        ASSERT_TRUE(waitForTrace("^onboarding: power wiki awake$"));
        ASSERT_EQ(tabUntilNamed("anthropicField", 1), 1);
        const auto onEyesWake = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
            return item.objectName == "wakeButton" && within(seen, item, "powerCard_eyes") && ringed(seen, item);
        };
        const auto onBottomButton = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
            return item.objectName == "powersNextButton" && ringed(seen, item);
        };
        if (language == OvikLanguageChoice::english) {
            for (const quint32 key : {XK_s, XK_k, XK_minus, XK_a, XK_n, XK_t, XK_minus, XK_k, XK_e, XK_y})
                display().tap(key);
            display().tap(XK_Return);
            ASSERT_TRUE(waitForTrace("^onboarding: power brain awake$"));
            EXPECT_EQ(keyRingSecret("anthropic"), QStringLiteral("sk-ant-key"));
            ASSERT_TRUE(scene("powers")) << "Return in the key field left the scene";
            ASSERT_TRUE(waitForFocus(
                [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
                    return item.objectName == "openAIField" && within(seen, item, "powerCard_ears") && ringed(seen, item);
                },
                "the ears' OpenAI key field with its ring, after the brain woke"));
            shoot("OVIK", "powers-ears-field");
            for (const quint32 key : {XK_s, XK_k, XK_minus, XK_o, XK_p, XK_e, XK_n})
                display().tap(key);
            display().tap(XK_Return);
            ASSERT_TRUE(waitFor([&] { return keyRingSecret("openAI") == QStringLiteral("sk-open"); }, kWaitTimeoutMs))
                << "the OpenAI key was not kept";
            ASSERT_TRUE(waitForFocus(onBottomButton, "the bottom button with its ring, after the OpenAI key"));
            ASSERT_TRUE(scene("powers")) << "Return in the OpenAI key field left the scene";
            EXPECT_EQ(traceLines().filter(QRegularExpression("^onboarding: power eyes awake$")).size(), 0)
                << "the eyes woke without their own press";
            EXPECT_FALSE(settings().boolean("dayTrackerEnabled").value_or(false)) << "the day log was switched on unasked";
        }
        ASSERT_GE(pressUntil(XK_Tab, onEyesWake, 12), 1) << "Tab does not reach the eyes' Wake";
        shoot("OVIK", "powers-eyes-wake");
        // Return wakes the eyes; with nothing left to wake, the keyboard
        // goes on to the bottom button, ringed.
        display().tap(XK_Return);
        ASSERT_TRUE(waitForTrace("^onboarding: power eyes awake$"));
        ASSERT_TRUE(waitForFocus(onBottomButton, "the bottom button with its ring, after the eyes woke"));
        shoot("OVIK", "powers-next");
        if (language == OvikLanguageChoice::english) {
            // All four awake: Return is the button's "Next".
            EXPECT_TRUE(waitForText("capsuleLabel", "Next", kWaitTimeoutMs, "OVIK"));
            display().tap(XK_Return);
        } else {
            // Escape is the scene's "The rest later".
            display().tap(XK_Escape);
        }

        // Connect: without an invite code the tiles wait, and the keyboard
        // starts on "Later"; Tab goes round to Skip and back; Space is Later.
        ASSERT_TRUE(scene("connect"));
        ASSERT_TRUE(waitForFocusOn("laterButton"));
        ASSERT_EQ(tabUntilNamed("skipButton", 1), 1);
        ASSERT_GE(pressUntil(XK_Tab, [](const test::ScreenProbe&, const test::ProbeItem& item) {
                      return item.objectName == "laterButton";
                  }, 1, {XK_Shift_L}), 1);
        shoot("OVIK", "connect-later");
        display().tap(XK_space);

        // Done: Return starts with the companion.
        ASSERT_TRUE(waitForTrace("^onboarding: scene done$"));
        ASSERT_TRUE(waitForFocusOn("startButton"));
        shoot("OVIK", "done");
        display().tap(XK_Return);
        ASSERT_TRUE(waitForTrace("^onboarding: finished$"));
        ASSERT_TRUE(expectOnScreen({"homeSidebar", "homeToolbar", "newRecordingButton"}, kWaitTimeoutMs, "OVIK"));

        // The tour: its bubble takes the keyboard on Next.
        ASSERT_TRUE(waitForTrace("^tour: step 1 of 7$"));
        ASSERT_TRUE(expectOnScreen({"tourBubble", "tourNext", "tourSkip"}, kWaitTimeoutMs, "OVIK Orb"));
        ASSERT_TRUE(waitForFocusOn("tourNext", "OVIK Orb"));
        shoot("OVIK Orb", "tour-1");
        display().tap(XK_Return);
        ASSERT_TRUE(waitForTrace("^tour: step 2 of 7$"));
        ASSERT_TRUE(waitForFocusOn("tourNext", "OVIK Orb"));
        ASSERT_EQ(pressUntil(XK_Tab, [](const test::ScreenProbe&, const test::ProbeItem& item) {
                      return item.objectName == "tourSkip";
                  }, 1, {}, "OVIK Orb"), 1);
        ASSERT_EQ(pressUntil(XK_Tab, [](const test::ScreenProbe&, const test::ProbeItem& item) {
                      return item.objectName == "tourNext";
                  }, 1, {XK_Shift_L}, "OVIK Orb"), 1);
        shoot("OVIK Orb", "tour-2");
        display().tap(XK_space);
        ASSERT_TRUE(waitForTrace("^tour: step 3 of 7$"));
        ASSERT_TRUE(waitForFocusOn("tourNext", "OVIK Orb"));
        // Escape skips the rest, and the home window has the keyboard again.
        display().tap(XK_Escape);
        ASSERT_TRUE(waitForTrace("^tour: finished$"));
        ASSERT_GE(pressUntil(XK_Tab, [](const test::ScreenProbe&, const test::ProbeItem&) { return true; }, 3), 1)
            << "the home window did not get the keyboard back";
        shoot("OVIK", "home-after-tour");
        ASSERT_TRUE(stop());
        EXPECT_EQ(settings().boolean("companionTourDone"), true);
    }

    // A launch with the keyboard in the home window (a second start brings
    // the window forward).
    ::testing::AssertionResult startWithTheKeyboard(OvikLanguageChoice language)
    {
        m_prefix = language == OvikLanguageChoice::english ? QStringLiteral("en-") : QStringLiteral("ko-");
        setLanguage(language);
        settings().setString("transcribeLocale", "en-US");
        if (::testing::AssertionResult r = start(); !r)
            return r;
        if (::testing::AssertionResult r = expectOnScreen({"companionHomeView", "homeSidebar", "composerField"},
                                                          kWaitTimeoutMs, "OVIK");
            !r)
            return r;
        if (handOver({}).exitCode != 0)
            return ::testing::AssertionFailure() << "the second start did not hand over";
        return ::testing::AssertionSuccess();
    }

    // One forward Tab cycle of the home window from the home row: the parts
    // it passes and how many presses reach the common actions.
    void tabCycle(OvikLanguageChoice language)
    {
        ASSERT_TRUE(withFramedWindows());
        ASSERT_TRUE(startWithTheKeyboard(language));
        ASSERT_GE(tabUntilNamed("sectionRow_home", 80), 1) << "Tab never reaches the home row";

        QStringList visited;  // names, one per press
        QSet<QString> parts;
        QHash<QString, int> firstAt;
        const QStringList partNames{"homeSidebar", "homeToolbar", "companionStage", "composerField", "rightRailColumn"};
        bool back = false;
        for (int press = 1; press <= 150 && !back; ++press) {
            display().tap(XK_Tab);
            display().sync();
            test::ScreenProbe seen;
            std::optional<test::ProbeItem> item;
            QString name;
            // The focus moves as the key is handled.
            waitFor([&] {
                seen = probe();
                item = focusedIn(seen, "OVIK");
                name = item ? nameOf(seen, *item) : QString();
                return item && (visited.isEmpty() || name != visited.last());
            }, 2000);
            ASSERT_TRUE(item) << "the window lost the keyboard after " << press << " presses";
            visited << name;
            if (!firstAt.contains(name))
                firstAt.insert(name, press);
            for (const QString& part : partNames)
                if (within(seen, *item, part)) {
                    parts.insert(part);
                    if (!firstAt.contains(part))
                        firstAt.insert(part, press);
                }
            back = name == "sectionRow_home";
        }
        const std::string path = visited.join(" > ").toStdString();
        EXPECT_TRUE(back) << "one forward cycle never came back to the home row: " << path;
        for (const QString& part : partNames)
            EXPECT_TRUE(parts.contains(part)) << "the cycle misses " << part.toStdString() << ": " << path;
        // The counts from the home row, for the record.
        const QString counts = QStringLiteral("%1: New Recording %2, composer %3, right rail's first control %4, "
                                              "Settings %5, whole cycle %6")
                                   .arg(m_prefix.chopped(1))
                                   .arg(firstAt.value("newRecordingButton", -1))
                                   .arg(firstAt.value("composerField", -1))
                                   .arg(firstAt.value("rightRailColumn", -1))
                                   .arg(firstAt.value("settingsButton", -1))
                                   .arg(visited.size());
        std::cout << "Tab counts " << counts.toStdString() << "\n" << "Tab cycle: " << path << std::endl;
        RecordProperty("tabCounts", counts.toStdString());
        EXPECT_GT(firstAt.value("newRecordingButton", -1), 0);
        EXPECT_GT(firstAt.value("settingsButton", -1), 0);

        // The composer: Tab and Shift+Tab leave it, Ctrl+Tab types a tab.
        ASSERT_GE(tabUntilNamed("composerField", 80), 1);
        display().tap(XK_a);
        display().chord({XK_Control_L}, XK_Tab);
        display().tap(XK_b);
        ASSERT_TRUE(waitForText("composerField", "a\tb", kWaitTimeoutMs, "OVIK")) << "Ctrl+Tab typed no tab";
        shoot("OVIK", "composer");
        const auto notComposer = [](const test::ScreenProbe&, const test::ProbeItem& item) {
            return item.objectName != "composerField";
        };
        EXPECT_EQ(pressUntil(XK_Tab, notComposer, 1), 1) << "Tab stays in the composer";
        EXPECT_EQ(pressUntil(XK_Tab, [](const test::ScreenProbe&, const test::ProbeItem& item) {
                      return item.objectName == "composerField";
                  }, 1, {XK_Shift_L}), 1);
        EXPECT_EQ(pressUntil(XK_Tab, notComposer, 1, {XK_Shift_L}), 1) << "Shift+Tab stays in the composer";
        EXPECT_TRUE(waitForText("composerField", "a\tb", kWaitTimeoutMs, "OVIK")) << "Tab typed into the composer";
        ASSERT_TRUE(stop());
    }

    // Types lower-case letters and blanks where the keyboard is.
    void type(const QByteArray& text)
    {
        for (const char c : text)
            display().tap(c == ' ' ? XK_space : quint32(c));
    }

    // The number of chat turns in the store file.
    int storedTurns()
    {
        StoreFile store(storePath());
        return store.isOpen() ? store.value("SELECT count(*) FROM ChatLogEntry").toInt() : 0;
    }

    // Finds, in one look at the screen, the row a menu belongs to.
    using AnchorFinder = std::function<std::optional<test::ProbeItem>(const test::ScreenProbe&)>;

    // The popup named `menuName` is open inside the window titled `title`,
    // its top between the top and the bottom of its row (found by
    // `findAnchor`); the keyboard reaches its items with Down, and Escape
    // closes it and gives the keyboard back to the item named `anchorName`.
    // The items named in `destructive` are of the kind that looks
    // destructive.
    void menuWorksByKeys(const QString& menuName, const QString& anchorName, const AnchorFinder& findAnchor,
                         const QString& title = QStringLiteral("OVIK"), const QStringList& destructive = {})
    {
        // A menu grows in as it opens, and the window's content can move
        // under it (a timed notice at the top closing): the menu and its row
        // are read in one look once both stand still (the same in two looks
        // in a row).
        std::optional<test::ProbeItem> menu;
        std::optional<test::ProbeItem> anchor;
        std::optional<std::pair<QRectF, QRectF>> lastPlace;
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const test::ProbeWindow* window = seen.windowTitled(title);
                menu = window ? seen.item(menuName, window->index) : std::nullopt;
                anchor = findAnchor(seen);
                if (!menu || !anchor || !seen.insideWindow(*menu))
                    return false;
                const std::pair<QRectF, QRectF> place{menu->rect, anchor->rect};
                const bool still = lastPlace == place;
                lastPlace = place;
                return still;
            },
            menuName + " open inside its window, by its row"));
        for (const QString& name : destructive) {
            const std::optional<test::ProbeItem> item = waitForItem(name, kWaitTimeoutMs, title);
            ASSERT_TRUE(item) << name.toStdString() << " is not in " << menuName.toStdString();
            EXPECT_EQ(item->type, QStringLiteral("DestructiveMenuItem"))
                << name.toStdString() << " does not look destructive";
        }
        EXPECT_GE(menu->rect.top(), anchor->rect.top()) << "the menu opens above its row";
        EXPECT_LE(menu->rect.top(), anchor->rect.bottom() + 4) << "the menu opens away from its row";
        EXPECT_GE(menu->rect.left(), anchor->rect.left() - 4);
        EXPECT_LE(menu->rect.left(), anchor->rect.right());
        EXPECT_GE(pressUntil(XK_Down, [&](const test::ScreenProbe& seen, const test::ProbeItem& item) {
                      return within(seen, item, menuName) && !item.text.isEmpty();
                  }, 2, {}, title), 1)
            << "Down does not reach the items of " << menuName.toStdString();
        shoot(title, menuName);
        display().tap(XK_Escape);
        EXPECT_TRUE(waitForItemGone(menuName)) << "Escape does not close " << menuName.toStdString();
        EXPECT_TRUE(waitForFocusOn(anchorName, title)) << "the keyboard did not come back from the menu";
    }

    // The home chat by keys alone on a screen of `size` (1142 x 640 holds
    // the window at its minimum size).
    void homeChatByKeys(OvikLanguageChoice language, const QSize& size)
    {
        ASSERT_TRUE(withScreen(size));
        ASSERT_TRUE(withFramedWindows());
        test::FakeHttpServer& anthropic = answerWith("sk-ant-e2e-keys", "Hello from the home thread.");
        ASSERT_TRUE(startWithTheKeyboard(language));
        ASSERT_GE(tabUntilNamed("composerField", 80), 1);
        type("hello ovik");
        display().tap(XK_Return);

        const auto inThreadInput = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
            return item.objectName == "chatInput" && within(seen, item, "companionChatThread");
        };
        ASSERT_TRUE(waitForFocus(inThreadInput, "the thread's input, after the composer sent"));
        ASSERT_TRUE(anthropic.waitForRequests(1, kWaitTimeoutMs));
        ASSERT_TRUE(waitFor([this] { return storedTurns() == 2; }, kWaitTimeoutMs));
        EXPECT_TRUE(waitForFocus(inThreadInput, "the thread's input, after the answer"));

        // The next message from the input: the keyboard stays there.
        type("and again");
        display().tap(XK_Return);
        ASSERT_TRUE(anthropic.waitForRequests(2, kWaitTimeoutMs));
        ASSERT_TRUE(waitFor([this] { return storedTurns() == 4; }, kWaitTimeoutMs));
        ASSERT_TRUE(waitForFocus(inThreadInput, "the thread's input, after the second message"));
        shoot("OVIK", "home-thread");

        // The conversation's row, back in the sidebar, ringed and shown
        // whole.
        std::optional<test::ProbeItem> row;
        ASSERT_GE(pressUntil(XK_Tab, [&](const test::ScreenProbe& seen, const test::ProbeItem& item) {
                      if (item.objectName != "conversationRow" || !ringed(seen, item))
                          return false;
                      row = item;
                      return true;
                  }, 60, {XK_Shift_L}), 1)
            << "Shift+Tab never reaches the conversation's row";
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                row = seen.item("conversationRow", seen.windowTitled("OVIK") ? seen.windowTitled("OVIK")->index : -1);
                return row && row->visibleRect().height() >= row->rect.height() - 1 && seen.insideWindow(*row);
            },
            "the conversation's row shown whole"));
        const AnchorFinder conversationRow = [](const test::ScreenProbe& seen) {
            const test::ProbeWindow* window = seen.windowTitled("OVIK");
            return window ? seen.item("conversationRow", window->index) : std::nullopt;
        };
        display().tap(XK_Menu);
        menuWorksByKeys("conversationMenu", "conversationRow", conversationRow, QStringLiteral("OVIK"),
                        {"deleteConversationItem"});
        display().chord({XK_Shift_L}, XK_F10);
        menuWorksByKeys("conversationMenu", "conversationRow", conversationRow);
        ASSERT_TRUE(stop());
    }

    void recentCardsByKeys(OvikLanguageChoice language, const QSize& size)
    {
        ASSERT_TRUE(withScreen(size));
        ASSERT_TRUE(withFramedWindows());
        seedRecording(storePath(), QStringLiteral("Design review"), QStringLiteral("design-review"),
                      QDateTime(QDate(2025, 9, 22), QTime(10, 0), Qt::LocalTime));
        seedRecording(storePath(), QStringLiteral("Budget sync"), QStringLiteral("budget-sync"),
                      QDateTime(QDate(2025, 9, 23), QTime(15, 30), Qt::LocalTime));
        ASSERT_TRUE(startWithTheKeyboard(language));
        ASSERT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return seen.item("recentCard").has_value(); },
                                  "the recent meetings' cards"));
        const auto onCard = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
            return within(seen, item, "recentCard") && ringed(seen, item) && seen.insideWindow(item)
                   && item.visibleRect().height() >= item.rect.height() - 1;
        };
        QStringList passed;
        const int presses = pressUntil(XK_Tab, [&](const test::ScreenProbe& seen, const test::ProbeItem& item) {
            passed << nameOf(seen, item);
            return onCard(seen, item);
        }, 80);
        std::cout << "Tab to the first card: " << passed.join(" > ").toStdString() << std::endl;
        ASSERT_GE(presses, 1) << "Tab never reaches a recent meeting's card, shown whole and ringed";
        shoot("OVIK", "recent-card");
        display().tap(XK_Return);
        ASSERT_TRUE(waitForTrace("^library: page budget-sync$")) << "Return did not open the newest card's meeting";
        ASSERT_TRUE(expectOnScreen({"companionLibraryView", "sessionDetailView"}, kWaitTimeoutMs, "OVIK"));
        EXPECT_TRUE(waitForFocus([](const test::ScreenProbe& seen, const test::ProbeItem& item) {
            return !within(seen, item, "sessionList");
        }, "somewhere outside the recordings' list"));

        ASSERT_TRUE(clickItemNamed("sectionRow_home", "OVIK"));
        ASSERT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return seen.item("recentCard").has_value(); },
                                  "the recent meetings' cards again"));
        ASSERT_GE(pressUntil(XK_Tab, onCard, 80), 1);
        ASSERT_EQ(pressUntil(XK_Tab, onCard, 1), 1) << "Tab does not go on to the second card";
        display().tap(XK_space);
        ASSERT_TRUE(waitForTrace("^library: page design-review$")) << "Space did not open the second card's meeting";
        ASSERT_TRUE(stop());
    }

    QString m_prefix;
};

// A finished recording without notes in the default account's store.
void seedRecording(const QString& storePath, const QString& title, const QString& folder, const QDateTime& at)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(title, SessionSource::macMeeting, folder, at);
    session->setState(SessionState::ready);
    session->setDuration(125);
    context->insert(session);
    context->save();
}


// Conversations of a few turns each, so that the home sidebar's chats fill
// more than the smallest window shows.
void seedConversations(const QString& storePath, int count)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    const QDateTime first(QDate(2025, 9, 20), QTime(9, 0), Qt::LocalTime);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("conversation-%1").arg(i);
        context->insert(new ChatLogEntry(QStringLiteral("user"), QStringLiteral("Question %1").arg(i), id, std::nullopt,
                                         std::nullopt, first.addSecs(i * 60)));
        context->insert(new ChatLogEntry(QStringLiteral("assistant"), QStringLiteral("Answer %1").arg(i), id,
                                         std::nullopt, std::nullopt, first.addSecs(i * 60 + 5)));
    }
    context->save();
}

} // namespace

TEST_F(Keyboard, AFreshHomeWalksTheStoryAndTheTourWithKeysOnly) { walkTheStoryAndTheTour(OvikLanguageChoice::korean); }
TEST_F(Keyboard, TheEnglishStoryAndTourWalkWithKeysOnly) { walkTheStoryAndTheTour(OvikLanguageChoice::english); }

TEST_F(Keyboard, OneTabCycleOfTheHomeWindowVisitsEveryPart) { tabCycle(OvikLanguageChoice::english); }
TEST_F(Keyboard, OneTabCycleOfTheKoreanHomeWindowVisitsEveryPart) { tabCycle(OvikLanguageChoice::korean); }

// Ctrl+Q while recording: the rough notes let Tab go, then the program
// stops and saves the recording and ends with exit code 0.
TEST_F(Keyboard, ControlQWhileRecordingSavesTheRecordingAndQuits)
{
    ASSERT_TRUE(withFramedWindows());
    ASSERT_TRUE(startWithTheKeyboard(OvikLanguageChoice::english));
    display().chord({XK_Control_L}, XK_n);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    ASSERT_TRUE(expectOnScreen({"recordingLayout", "stopButton", "notesEditor"}, kWaitTimeoutMs, "OVIK"));

    // The rough notes: Tab reaches them and leaves them again.
    ASSERT_GE(tabUntilNamed("notesEditor", 60), 1) << "Tab never reaches the rough notes";
    display().tap(XK_x);
    const auto notNotes = [](const test::ScreenProbe&, const test::ProbeItem& item) {
        return item.objectName != "notesEditor";
    };
    EXPECT_EQ(pressUntil(XK_Tab, notNotes, 1), 1) << "Tab stays in the rough notes";
    EXPECT_EQ(pressUntil(XK_Tab, [](const test::ScreenProbe&, const test::ProbeItem& item) {
                  return item.objectName == "notesEditor";
              }, 1, {XK_Shift_L}), 1);
    EXPECT_EQ(pressUntil(XK_Tab, notNotes, 1, {XK_Shift_L}), 1) << "Shift+Tab stays in the rough notes";
    shoot("OVIK", "record-screen");

    display().chord({XK_Control_L}, XK_q);
    ASSERT_TRUE(waitFor([this] { return !isRunning(); }, kWaitTimeoutMs)) << "Ctrl+Q did not end the program";
    ASSERT_TRUE(stop());  // already ended: exit code 0, no crash
    EXPECT_TRUE(traceLines().contains("quit: finishing the recording first"));
    EXPECT_TRUE(traceLines().contains("quit: finished the recording"));
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_EQ(store.value("SELECT count(*) FROM RecordingSession").toInt(), 1) << "no recording was saved at the quit";
    EXPECT_EQ(store.value("SELECT count(*) FROM AudioAsset").toInt(), 2);
}


// The recordings' list takes Tab like any control, with its ring: Tab
// leaves it and comes back round to it, Shift+Tab too; the arrows open a
// recording's page, and the Menu key or Shift+F10 its row's menu.
TEST_F(Keyboard, TheRecordingsListIsInTheTabCycleAndItsRowsMenuOpensByKeys)
{
    ASSERT_TRUE(withScreen({1366, 768}));
    ASSERT_TRUE(withFramedWindows());
    seedRecording(storePath(), QStringLiteral("Design review"), QStringLiteral("design-review"),
                  QDateTime(QDate(2025, 9, 22), QTime(10, 0), Qt::LocalTime));
    seedRecording(storePath(), QStringLiteral("Budget sync"), QStringLiteral("budget-sync"),
                  QDateTime(QDate(2025, 9, 23), QTime(15, 30), Qt::LocalTime));
    ASSERT_TRUE(startWithTheKeyboard(OvikLanguageChoice::english));
    ASSERT_GE(tabUntilNamed("sectionRow_library", 80), 1) << "Tab never reaches the library's row";
    display().tap(XK_Return);
    ASSERT_TRUE(expectOnScreen({"companionLibraryView", "sessionList", "sessionRow"}, kWaitTimeoutMs, "OVIK"));

    // The list's keyboard focus sits on its current row (on the list while
    // it has none), ringed.
    const auto onRingedList = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
        return within(seen, item, "sessionList") && ringed(seen, item);
    };
    const auto offList = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
        return !within(seen, item, "sessionList");
    };
    // Wherever the keyboard starts, Tab goes round through the list.
    ASSERT_GE(pressUntil(XK_Tab, offList, 80), 1);
    QStringList passed;
    const int toList = pressUntil(XK_Tab, [&](const test::ScreenProbe& seen, const test::ProbeItem& item) {
        passed << nameOf(seen, item) + (ringed(seen, item) ? QString() : QStringLiteral(" (no ring)"));
        return onRingedList(seen, item);
    }, 80);
    ASSERT_GE(toList, 1) << "Tab never comes round to the recordings' list: " << passed.join(" > ").toStdString();
    ASSERT_EQ(pressUntil(XK_Tab, offList, 1), 1) << "Tab does not leave the list";
    ASSERT_EQ(pressUntil(XK_Tab, onRingedList, 1, {XK_Shift_L}), 1) << "Shift+Tab does not come back to the list";
    shoot("OVIK", "library-list");

    // Return opens the ringed (newest) recording's page, Down the next
    // one's; the list keeps the keyboard.
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^library: page budget-sync$"));
    ASSERT_TRUE(waitForFocus(onRingedList, "the list, after Return"));
    display().tap(XK_Down);
    ASSERT_TRUE(waitForTrace("^library: page design-review$"));
    ASSERT_TRUE(waitForFocus(onRingedList, "the list, after Down"));

    // The selected row's menu, with the Menu key and with Shift+F10.
    const AnchorFinder selectedRow = [](const test::ScreenProbe& seen) -> std::optional<test::ProbeItem> {
        for (const test::ProbeItem& candidate : seen.itemsNamed("sessionRow"))
            if (seen.itemInside(candidate, "selectedRowMark") && seen.itemInside(candidate, "rowTitle", "Design review"))
                return candidate;
        return std::nullopt;
    };
    ASSERT_TRUE(waitForScreen([&](const test::ScreenProbe& seen) { return selectedRow(seen).has_value(); },
                              "the selected row"));
    display().tap(XK_Menu);
    menuWorksByKeys("rowMenu", "sessionRow", selectedRow);
    display().chord({XK_Shift_L}, XK_F10);
    menuWorksByKeys("rowMenu", "sessionRow", selectedRow);
    ASSERT_TRUE(stop());
}

// Home's recent-meeting cards are in the Tab cycle, ringed, at the usual
// screen and in the smallest window; Return opens the card's meeting in the
// library and Space the next card's, and the recordings' list is given no
// keyboard by either.
TEST_F(Keyboard, HomesRecentMeetingCardsTakeTabAndOpenWithReturnOrSpace) { recentCardsByKeys(OvikLanguageChoice::english, {1366, 768}); }
TEST_F(Keyboard, TheKoreanSmallestHomeWindowsRecentCardsTakeTabAndOpenWithReturnOrSpace) { recentCardsByKeys(OvikLanguageChoice::korean, {1142, 640}); }

// After Tab has walked the sidebar of the smallest window, whose chats make
// it scroll, the sidebar shows its "Home" row again when the keyboard comes
// back round to it.
TEST_F(Keyboard, TheSidebarShowsHomeAgainWhenTabComesBackToIt)
{
    ASSERT_TRUE(withScreen({1142, 640}));
    ASSERT_TRUE(withFramedWindows());
    seedConversations(storePath(), 12);
    ASSERT_TRUE(startWithTheKeyboard(OvikLanguageChoice::korean));
    const auto homeShown = [](const test::ScreenProbe& seen) {
        const test::ProbeWindow* window = seen.windowTitled("OVIK");
        const std::optional<test::ProbeItem> row = window ? seen.item("sectionRow_home", window->index) : std::nullopt;
        return row && row->visibleRect().height() >= row->rect.height() - 1;
    };
    const auto atHome = [](const test::ScreenProbe&, const test::ProbeItem& item) {
        return item.objectName == "sectionRow_home";
    };
    ASSERT_GE(pressUntil(XK_Tab, atHome, 80), 1) << "Tab never reaches the home row";
    // Down the sidebar, past its last chat, until the sidebar has scrolled.
    const auto scrolledAway = [&](const test::ScreenProbe& seen, const test::ProbeItem& item) {
        return item.objectName == "conversationRow" && !homeShown(seen);
    };
    ASSERT_GE(pressUntil(XK_Tab, scrolledAway, 80), 1) << "the sidebar never scrolled: it has nothing to scroll";
    shoot("OVIK", "sidebar-scrolled");
    QStringList passed;
    ASSERT_GE(pressUntil(XK_Tab, [&](const test::ScreenProbe& seen, const test::ProbeItem& item) {
        passed << nameOf(seen, item);
        return atHome(seen, item);
    }, 150), 1) << "one Tab cycle never came back to the home row: " << passed.join(" > ").toStdString();
    EXPECT_TRUE(waitForScreen(homeShown, "the home row shown whole in the sidebar")) << probe().describe().toStdString();
    shoot("OVIK", "sidebar-home-again");
    ASSERT_TRUE(stop());
}

// A text typed into the home stage's composer opens its conversation, and
// the keyboard stays in the thread's input through that and the next
// message; the conversation's sidebar row, shown whole even in the smallest
// window, opens its menu (project, delete) with the Menu key and with
// Shift+F10; its Delete looks destructive.
TEST_F(Keyboard, TheHomeChatKeepsTheKeyboardInItsInputAndItsRowsMenuOpensByKeys) { homeChatByKeys(OvikLanguageChoice::english, {1366, 768}); }
TEST_F(Keyboard, TheKoreanHomeChatAtTheSmallestWindowKeepsItsRowAndMenuWithinReach) { homeChatByKeys(OvikLanguageChoice::korean, {1142, 640}); }

// "New chat", pressed with the pointer in the home sidebar (from the home
// stage, and again from a running conversation) and in the chat window:
// the fresh conversation's input has the keyboard, so typing goes there.
TEST_F(Keyboard, NewChatPutsTheKeyboardInTheFreshConversationsInput)
{
    ASSERT_TRUE(withScreen({1366, 768}));
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& anthropic = answerWith("sk-ant-e2e-keys", "Hello from the new chat.");
    ASSERT_TRUE(startWithTheKeyboard(OvikLanguageChoice::english));
    const auto inThreadInput = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
        return item.objectName == "chatInput" && within(seen, item, "companionChatThread");
    };
    ASSERT_TRUE(clickItemNamed("newChatButton", "OVIK"));
    ASSERT_TRUE(waitForFocus(inThreadInput, "the thread's input, after New chat on the stage"));
    type("hello ovik");
    display().tap(XK_Return);
    ASSERT_TRUE(anthropic.waitForRequests(1, kWaitTimeoutMs));
    ASSERT_TRUE(waitFor([this] { return storedTurns() == 2; }, kWaitTimeoutMs));
    ASSERT_TRUE(clickItemNamed("newChatButton", "OVIK"));
    ASSERT_TRUE(waitForFocus(inThreadInput, "the thread's input, after New chat in a conversation"));
    type("second");
    display().tap(XK_Return);
    ASSERT_TRUE(anthropic.waitForRequests(2, kWaitTimeoutMs)) << "the typing did not reach the new chat's input";
    shoot("OVIK", "new-chat");

    display().chord({XK_Control_L, XK_Shift_L}, XK_j);
    ASSERT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return seen.windowTitled("OVIK Chat") != nullptr; },
                              "the chat window open"));
    ASSERT_TRUE(clickItemNamed("newChatButton", "OVIK Chat"));
    ASSERT_TRUE(waitForFocusOn("chatInput", "OVIK Chat")) << "the chat window's New chat left the input";
    type("third");
    display().tap(XK_Return);
    ASSERT_TRUE(anthropic.waitForRequests(3, kWaitTimeoutMs)) << "the typing did not reach the chat window's input";
    ASSERT_TRUE(stop());
}

// The chat window: the keyboard stays in its input after a message is sent;
// Escape closes the window, and so does Ctrl+W.
TEST_F(Keyboard, TheChatWindowKeepsTheKeyboardInItsInputAndClosesWithEscapeOrControlW)
{
    ASSERT_TRUE(withScreen({1366, 768}));
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& anthropic = answerWith("sk-ant-e2e-keys", "Hello from the chat window.");
    ASSERT_TRUE(startWithTheKeyboard(OvikLanguageChoice::english));

    const auto chatWindowShown = [this](bool shown) {
        return waitForScreen([shown](const test::ScreenProbe& seen) { return (seen.windowTitled("OVIK Chat") != nullptr) == shown; },
                             shown ? "the chat window open" : "the chat window closed");
    };
    display().chord({XK_Control_L, XK_Shift_L}, XK_j);
    ASSERT_TRUE(chatWindowShown(true));
    ASSERT_TRUE(waitForFocusOn("chatInput", "OVIK Chat"));
    type("hi there");
    display().tap(XK_Return);
    ASSERT_TRUE(anthropic.waitForRequests(1, kWaitTimeoutMs));
    ASSERT_TRUE(waitFor([this] { return storedTurns() == 2; }, kWaitTimeoutMs));
    EXPECT_TRUE(waitForFocusOn("chatInput", "OVIK Chat")) << "the keyboard left the input after the message";
    shoot("OVIK Chat", "chat-window");

    display().tap(XK_Escape);
    EXPECT_TRUE(chatWindowShown(false)) << "Escape does not close the chat window";
    display().chord({XK_Control_L, XK_Shift_L}, XK_j);
    ASSERT_TRUE(chatWindowShown(true));
    ASSERT_TRUE(waitForFocusOn("chatInput", "OVIK Chat"));
    display().chord({XK_Control_L}, XK_w);
    EXPECT_TRUE(chatWindowShown(false)) << "Ctrl+W does not close the chat window";
    ASSERT_TRUE(stop());
}
