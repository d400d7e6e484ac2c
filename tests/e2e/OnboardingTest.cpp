// The first-run story in the running program: a fresh home starts in it,
// keys and clicks walk it to the home window, and what it stores sends the
// next start straight home; a store that already holds a recording skips it.
// Its quick connect links apps through a fake Composio server and a fake
// browser opener; a language changed midway shows the story again where it
// stood, in the new language.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/AccountDefaults.h"
#include "Core/OvikCloud.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include "Speech.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>

using namespace ovik;
using namespace ovik::e2e;

namespace {

constexpr quint32 XK_Return = 0xff0d;

class Onboarding : public OvikE2eTest {
protected:
    std::optional<XDisplay::Window> mainWindow()
    {
        for (const XDisplay::Window& w : display().windowsOf(pid()))
            if (w.title == QLatin1String("OVIK"))
                return w;
        return std::nullopt;
    }

    // How many lines of the trace match `pattern`.
    qsizetype traced(const QString& pattern) const
    {
        return traceLines().filter(QRegularExpression(pattern)).size();
    }

    // Presses Return and waits for the story to reach `scene`.
    ::testing::AssertionResult returnInto(const QString& scene)
    {
        display().tap(XK_Return);
        return waitForTrace(QStringLiteral("^onboarding: scene ") + scene + QLatin1Char('$'));
    }

    // Clicks the first visible, enabled control whose name starts with
    // `namePrefix` (and whose texts inside it include `text`, when given),
    // once it has faded in, until the trace gains a line matching `pattern`.
    ::testing::AssertionResult clickUntil(const QString& namePrefix, const QString& pattern,
                                          const QString& text = QString())
    {
        const qsizetype before = traced(pattern);
        test::ScreenProbe seen;
        const bool reached = waitFor(
            [&] {
                seen = probe();
                for (const test::ProbeItem& item : seen.items) {
                    if (!item.objectName.startsWith(namePrefix) || !item.enabled || item.opacity < 0.99
                        || !seen.insideWindow(item) || (!text.isEmpty() && !seen.itemInside(item, QString(), text)))
                        continue;
                    clickItem(item);
                    return waitFor([&] { return traced(pattern) > before; }, 1500);
                }
                return false;
            },
            kWaitTimeoutMs);
        if (reached)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no click on " << namePrefix.toStdString() << " reached "
                                             << pattern.toStdString() << "\nseen:\n" << seen.describe().toStdString();
    }

    // From the interview to the powers scene: three answers, the hatch and
    // the name.
    ::testing::AssertionResult walkToThePowers()
    {
        // Three answers, each a click on one of the question's choices.
        for (int answer = 0; answer < 3; ++answer) {
            if (::testing::AssertionResult shown =
                    expectOnScreen({"interviewScene", "stepDots", "questionTitle"}, kWaitTimeoutMs, "OVIK");
                !shown)
                return shown << " (answer " << answer << ")";
            if (::testing::AssertionResult r = clickUntil("choice_", "^onboarding: answer "); !r)
                return r << " (answer " << answer << ")";
            // The next question comes a moment after an answer.
            if (answer < 2) {
                if (::testing::AssertionResult r = waitForTrace(QStringLiteral("^onboarding: question %1$").arg(answer + 1)); !r)
                    return r;
            }
        }
        for (const char* scene : {"^onboarding: scene hatch$", "^onboarding: scene reveal$"})
            if (::testing::AssertionResult r = waitForTrace(scene); !r)
                return r;

        // Return is "This one", then "Name it", then the powers' bottom button.
        if (::testing::AssertionResult shown = expectOnScreen({"revealScene", "thisOneButton"}, kWaitTimeoutMs, "OVIK");
            !shown)
            return shown;
        if (::testing::AssertionResult r = returnInto("naming"); !r)
            return r;
        if (::testing::AssertionResult shown = expectOnScreen({"namingScene", "nameField", "nameItButton"}, kWaitTimeoutMs, "OVIK");
            !shown)
            return shown;
        return returnInto("powers");
    }

    // From the interview to the home window: three answers, the hatch, the
    // name, the powers, "Later" on the connect scene and the start.
    ::testing::AssertionResult answerAndFinishTheStory()
    {
        if (::testing::AssertionResult r = walkToThePowers(); !r)
            return r;
        // The wiki card is awake the moment it shows.
        if (::testing::AssertionResult r = waitForTrace("^onboarding: power wiki awake$"); !r)
            return r;
        if (::testing::AssertionResult shown = expectOnScreen({"powersScene", "powersNextButton"}, kWaitTimeoutMs, "OVIK");
            !shown)
            return shown;
        if (::testing::AssertionResult r = returnInto("connect"); !r)
            return r;

        // "Later", right of the connect button at the foot of the window.
        if (::testing::AssertionResult shown =
                expectOnScreen({"quickConnect", "tileGrid", "connectButton", "laterButton"}, kWaitTimeoutMs, "OVIK");
            !shown)
            return shown;
        if (::testing::AssertionResult r = clickUntil("laterButton", "^onboarding: scene done$"); !r)
            return r;

        // Return starts with the companion: the home window takes over.
        if (::testing::AssertionResult shown = expectOnScreen({"doneScene", "startButton"}, kWaitTimeoutMs, "OVIK");
            !shown)
            return shown;
        doneQuest = shownText("questText");
        if (const std::optional<XDisplay::Window> shown = mainWindow())
            keepScreenshot(display().grab(*shown), "done-scene");
        display().tap(XK_Return);
        if (::testing::AssertionResult r = waitForTrace("^onboarding: finished$"); !r)
            return r;
        return expectOnScreen({"homeSidebar", "homeToolbar", "newRecordingButton"}, kWaitTimeoutMs, "OVIK");
    }

    // Clicks the main window's field named `name` and waits until the
    // keyboard is in it (a window manager hands the window the keyboard a
    // moment after the click).
    ::testing::AssertionResult clickIntoField(const QString& name)
    {
        // At the window's smallest the cards settle slowly: a click on a
        // field still moving can miss it.
        if (::testing::AssertionResult clicked = clickWhenStill(name); !clicked)
            return clicked;
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
                const std::optional<test::ProbeItem> focused = focusedIn(seen, QStringLiteral("OVIK"));
                return main && main->active && focused && focused->objectName == name;
            },
            QStringLiteral("the keyboard in ") + name);
    }

    // A story standing at the powers scene, the main window at `minimum` on
    // a `screen` desktop with frames.
    ::testing::AssertionResult thePowersAtTheMinimumSize(const QSize& screen, const QSize& minimum)
    {
        if (::testing::AssertionResult shown = withScreen(screen); !shown)
            return shown;
        if (::testing::AssertionResult framed = withFramedWindows(); !framed)
            return framed;
        withFirstRun();
        seedProgress(QStringLiteral("powers"));
        settings().setString("mainWindowGeometry",
                             QStringLiteral("40,60,%1,%2").arg(minimum.width()).arg(minimum.height()));
        return ::testing::AssertionSuccess();
    }

    // Both key refusals show whole, each inside its own card.
    static void expectRefusalsInsideTheirCards(const test::ScreenProbe& seen)
    {
        for (const auto& [name, card] : {std::pair{"anthropicKeyRefusal", "powerCard_brain"},
                                         std::pair{"openAIKeyRefusal", "powerCard_ears"}}) {
            const std::optional<test::ProbeItem> line = seen.item(name);
            const std::optional<test::ProbeItem> box = seen.item(card);
            ASSERT_TRUE(line && box) << name;
            EXPECT_FALSE(line->truncated) << name;
            EXPECT_TRUE(box->screenRect.adjusted(-1, -1, 1, 1).contains(line->screenRect)) << name << " leaves its card";
        }
    }

    // The first quest the done scene showed in the last walk of the story.
    QString doneQuest;

    // The text of the item named `objectName` in the window titled `title`
    // once it is there and the same over a few looks; empty when it never
    // shows.
    QString shownText(const QString& objectName, const QString& title = QStringLiteral("OVIK"))
    {
        QString previous;
        int same = 0;
        waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const test::ProbeWindow* window = seen.windowTitled(title);
                const std::optional<test::ProbeItem> item = window ? seen.item(objectName, window->index) : std::nullopt;
                const QString text = item && item->opacity > 0.99 && seen.insideWindow(*item) ? item->text : QString();
                same = !text.isEmpty() && text == previous ? same + 1 : 0;
                previous = text;
                return same >= 2;
            },
            kWaitTimeoutMs);
        return same >= 2 ? previous : QString();
    }

    // Progress saved by an earlier launch that had answered the three
    // questions and named the companion, standing at `scene`.
    void seedProgress(const QString& scene)
    {
        const QJsonObject progress{{"scene", scene},  {"pace", "steady"}, {"tone", "warm"},
                                   {"focus", "meetings"}, {"salt", 0},     {"rerollsLeft", 1},
                                   {"companionName", "Mochi"}, {"ownerName", "Kim"}, {"xp", 0}};
        AccountDefaults::setString(QString::fromUtf8(QJsonDocument(progress).toJson(QJsonDocument::Compact)),
                                   QStringLiteral("hatchProgress"), settings());
    }

    // A browser opener on PATH that appends each link it is given, one a
    // line, to the file it returns.
    QString fakeOpener()
    {
        const QString bin = home().root() + "/fake-bin";
        QDir().mkpath(bin);
        const QString out = bin + "/opened.txt";
        QFile script(bin + "/xdg-open");
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + out.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setEnvironment("PATH", bin + ":" + qEnvironmentVariable("PATH"));
        return out;
    }

    // The texts the story shows in the main window, each with the name of
    // the item that shows it (or of the nearest named item around it), once
    // the item named `titleName` has faded in and the texts have stayed the
    // same over a few looks.
    QStringList restingTexts(const QString& titleName)
    {
        QStringList previous;
        int same = 0;
        waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const test::ProbeWindow* window = seen.windowTitled("OVIK");
                const std::optional<test::ProbeItem> title = window ? seen.item(titleName, window->index) : std::nullopt;
                if (!title || title->opacity < 0.99 || !seen.insideWindow(*title)) {
                    previous.clear();
                    same = 0;
                    return false;
                }
                QStringList texts;
                for (const test::ProbeItem& item : seen.itemsOf(window->index)) {
                    if (item.text.trimmed().isEmpty() || item.role != "text" || !seen.insideWindow(item))
                        continue;
                    QString owner = item.objectName;
                    for (qsizetype i = item.ancestors.size() - 1; owner.isEmpty() && i >= 0; --i)
                        for (const test::ProbeItem& a : seen.items)
                            if (a.window == item.window && a.id == item.ancestors[i] && !a.objectName.isEmpty())
                                owner = a.objectName;
                    texts << owner + ": " + item.text;
                }
                same = !texts.isEmpty() && texts == previous ? same + 1 : 0;
                previous = texts;
                return same >= 2;
            },
            kWaitTimeoutMs);
        return same >= 2 ? previous : QStringList();
    }

    // Whether a text holds Hangul syllables.
    static bool hangul(const QString& text)
    {
        for (const QChar c : text)
            if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
                return true;
        return false;
    }

    // The main window's picture once the item named `titleName` has faded in
    // and the scene's texts have come to rest.
    QImage restingScene(const QString& titleName)
    {
        if (restingTexts(titleName).isEmpty())
            return QImage();
        return waitForScreenshot([](const QImage&) { return true; });
    }

    // The commonest colour inside `area`: the fill of a button that covers it.
    static QRgb commonestColour(const QImage& picture, const QRect& area)
    {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32).copy(area);
        QHash<QRgb, int> counts;
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x)
                ++counts[line[x] | 0xff000000u];
        }
        QRgb best = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                best = it.key();
            }
        }
        return best;
    }

    void seedRecording()
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        auto* session = new RecordingSession(QStringLiteral("Earlier meeting"), SessionSource::macMeeting,
                                             QStringLiteral("0C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E"),
                                             QDateTime(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime));
        session->setState(SessionState::ready);
        container->mainContext()->insert(session);
        container->mainContext()->save();
    }
};

} // namespace

TEST_F(Onboarding, AFreshHomeWalksTheStoryIntoTheHomeWindow)
{
    setLanguage(OvikLanguageChoice::english);
    withFirstRun();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    const std::optional<XDisplay::Window> w = mainWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(expectOnScreen({"hatchOnboardingView", "arrivalScene", "arrivalTitle", "openBoxButton"}, kWaitTimeoutMs,
                               "OVIK"));
    keepScreenshot(display().grab(*w), "arrival");

    // Return opens the box.
    ASSERT_TRUE(returnInto("interview"));
    // The progress is saved at once (the file reaches the disk a moment later).
    EXPECT_TRUE(waitFor(
        [&] {
            return AccountDefaults::string("hatchProgress", settings()).value_or(QString()).contains("\"interview\"");
        },
        kWaitTimeoutMs));

    ASSERT_TRUE(answerAndFinishTheStory());
    EXPECT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(stop());

    // Passing the powers without a press on the eyes card leaves the day log
    // off, though the display can be read.
    EXPECT_FALSE(settings().boolean("dayTrackerEnabled").value_or(false));
    EXPECT_FALSE(settings().boolean("screenCaptureAllowed").value_or(false)) << "the screen allowed without a press";
    EXPECT_EQ(traced("^onboarding: power eyes awake$"), 0);

    EXPECT_EQ(AccountDefaults::boolean("macOnboarded", settings()), true);
    EXPECT_TRUE(AccountDefaults::string("hatchedCompanion", settings()).has_value());
    EXPECT_FALSE(AccountDefaults::string("hatchProgress", settings()).has_value());

    // The next start goes straight home.
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows home$"));
    EXPECT_EQ(traced("^onboarding: gate shows the story$"), 1);
    EXPECT_TRUE(openHomeSection(QStringLiteral("library")));
    EXPECT_TRUE(stop());
}

TEST_F(Onboarding, AStoreHoldingARecordingSkipsTheStory)
{
    setLanguage(OvikLanguageChoice::english);
    withFirstRun();
    seedRecording();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows home$"));
    EXPECT_EQ(traced("^onboarding: gate shows the story$"), 0);
    EXPECT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(stop());
    // The recording marked the account as onboarded.
    EXPECT_EQ(AccountDefaults::boolean("macOnboarded", settings()), true);
    EXPECT_FALSE(AccountDefaults::string("hatchedCompanion", settings()).has_value());
}

// Quick connect, the story's connect scene: one press asks the Composio
// server for a sign-in link per ticked app, hands each link to the browser
// in turn, then watches the linked accounts until every app has come back
// as connected; "Next" then moves the story on.
TEST_F(Onboarding, QuickConnectLinksTheTickedAppsThroughComposio)
{
    setLanguage(OvikLanguageChoice::english);
    withFirstRun();
    seedProgress(QStringLiteral("powers"));
    writeHomeFile(".ovik/connections.json", R"({"userId":"e2e-user","composioApiKey":"ck_e2e_quick"})");
    const QString opened = fakeOpener();

    // A sign-in is finished when its link has reached the browser: from then
    // on the server lists the app's account as active.
    const auto openedLinks = [opened] {
        QFile file(opened);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.setFallback([openedLinks](const test::HttpRequest& request) {
        if (request.method == "GET" && request.path == "/api/v3/auth_configs") {
            const QString toolkit = request.query.queryItemValue("toolkit_slug");
            return test::HttpReply::json(R"({"items":[{"id":"ac_)" + toolkit.toUtf8() + R"("}]})");
        }
        if (request.method == "POST" && request.path == "/api/v3/connected_accounts/link") {
            const QString toolkit =
                QJsonDocument::fromJson(request.body).object().value("auth_config_id").toString().mid(3);
            return test::HttpReply::json(R"({"redirect_url":"https://connect.composio.test/link/)"
                                         + toolkit.toUtf8() + R"("})");
        }
        if (request.method == "GET" && request.path == "/api/v3/connected_accounts") {
            QJsonArray items;
            for (const QString& link : openedLinks()) {
                const QString toolkit = link.section(QLatin1Char('/'), -1);
                items.append(QJsonObject{{"id", "ca_" + toolkit}, {"status", "ACTIVE"},
                                         {"toolkit", QJsonObject{{"slug", toolkit}}}});
            }
            return test::HttpReply::json(QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact));
        }
        return test::HttpReply::json(R"({"error":"unexpected"})", 404);
    });

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    const std::optional<XDisplay::Window> w = mainWindow();
    ASSERT_TRUE(w);
    // The saved progress resumes at the powers; their bottom button leads on.
    ASSERT_TRUE(waitForTrace("^onboarding: scene powers$"));
    ASSERT_TRUE(returnInto("connect"));
    // Shown, the view makes the account a Composio user id and looks for
    // accounts already linked.
    ASSERT_TRUE(composio.waitForRequests(1, kWaitTimeoutMs));
    const std::optional<QString> userId = AccountDefaults::string(OvikCloud::composioUserIdKey, settings());
    ASSERT_TRUE(userId.has_value());
    EXPECT_TRUE(QRegularExpression("^ovik-[0-9A-F]{8}$").match(*userId).hasMatch()) << userId->toStdString();
    // The connect scene, by its named parts: the five default apps' tiles,
    // the connect capsule offering the five ticked ones, and "Later".
    const QStringList apps{"GMAIL", "GOOGLECALENDAR", "GOOGLEDRIVE", "SLACK", "NOTION"};
    QStringList parts{"quickConnect", "connectTitle", "tileGrid", "connectButton", "laterButton"};
    for (const QString& app : apps)
        parts << "tile_" + app;
    ASSERT_TRUE(expectOnScreen(parts, kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(waitForText("connectLabel", "Connect 5 at once", kWaitTimeoutMs, "OVIK")) << "not five apps ticked";
    ASSERT_TRUE(waitForText("laterLabel", "Later", kWaitTimeoutMs, "OVIK"));
    // Each tick is drawn in the companion's colour, and the connect capsule
    // is filled with it.
    const QImage ticked = restingScene("connectTitle");
    keepScreenshot(ticked, "quick-connect");
    ASSERT_EQ(ticked.size(), QSize(w->width, w->height));
    const std::optional<test::ProbeItem> connectButton = waitForItem("connectButton", kWaitTimeoutMs, "OVIK");
    const std::optional<test::ProbeItem> tileGrid = waitForItem("tileGrid", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(connectButton && tileGrid);
    const QRect capsule = connectButton->visibleRect().toAlignedRect();
    const QRect tiles = tileGrid->visibleRect().toAlignedRect();
    const QRgb tint = commonestColour(ticked, capsule);
    const int capsuleLit = pixelsNear(ticked.copy(capsule), tint, 6);
    const int ticks = pixelsNear(ticked.copy(tiles), tint, 12);
    ASSERT_GT(capsuleLit, 1000);
    ASSERT_GT(ticks, 100);

    // The connect capsule, left of "Later" at the foot of the window.
    EXPECT_LT(connectButton->rect.right(), waitForItem("laterButton", kWaitTimeoutMs, "OVIK")->rect.left());
    ASSERT_TRUE(clickUntil("connectButton", "^onboarding: connecting GMAIL GOOGLECALENDAR GOOGLEDRIVE SLACK NOTION$"));
    for (const QString& app : apps)
        EXPECT_TRUE(waitForTrace("^onboarding: connected " + app + "$")) << app.toStdString();
    // Connected: every tile says so, and with nothing left to connect the
    // capsule is disabled and the second button reads "Next".
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            for (const QString& app : apps) {
                const std::optional<test::ProbeItem> tile = seen.item("tile_" + app);
                if (!tile || !seen.itemInside(*tile, "tileStatus", "Connected"))
                    return false;
            }
            const std::optional<test::ProbeItem> button = seen.item("connectButton");
            return button && !button->enabled && seen.itemWithText("laterLabel", "Next");
        },
        "every tile connected, the capsule disabled and Next"));
    // The tiles carry a check in the companion's colour (thinner than the
    // ticked box; while connecting they spin), and the capsule is dimmed.
    const QImage connected = waitForScreenshot([&](const QImage& picture) {
        return picture.size() == ticked.size() && pixelsNear(picture.copy(tiles), tint, 12) * 10 > ticks
            && pixelsNear(picture.copy(capsule), tint, 6) * 10 < capsuleLit;
    });
    keepScreenshot(connected, "quick-connect-connected");
    EXPECT_GT(pixelsNear(connected.copy(tiles), tint, 12) * 10, ticks);
    EXPECT_LT(pixelsNear(connected.copy(capsule), tint, 6) * 10, capsuleLit);
    EXPECT_EQ(traced("^onboarding: link (opened|failed) "), 5);

    // The links went to the browser one after another, in catalogue order.
    const QStringList toolkits{"gmail", "googlecalendar", "googledrive", "slack", "notion"};
    QStringList expectedLinks;
    for (const QString& toolkit : toolkits)
        expectedLinks.append("https://connect.composio.test/link/" + toolkit);
    EXPECT_EQ(openedLinks(), expectedLinks);

    // What Composio was asked: the accounts, then per app its auth config and
    // a link for this user, then the accounts again until all five are there.
    QStringList asked, linkedFor;
    for (const test::HttpRequest& request : composio.requests()) {
        EXPECT_EQ(request.header("x-api-key"), "ck_e2e_quick") << request.path.toStdString();
        if (request.path == "/api/v3/auth_configs")
            asked.append(request.query.queryItemValue("toolkit_slug"));
        if (request.path == "/api/v3/connected_accounts") {
            EXPECT_EQ(request.query.queryItemValue("user_ids"), *userId);
        }
        if (request.path == "/api/v3/connected_accounts/link") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            EXPECT_EQ(body.value("user_id").toString(), *userId);
            linkedFor.append(body.value("auth_config_id").toString());
        }
    }
    EXPECT_EQ(asked, toolkits);
    EXPECT_EQ(linkedFor, (QStringList{"ac_gmail", "ac_googlecalendar", "ac_googledrive", "ac_slack", "ac_notion"}));
    EXPECT_EQ(composio.requests().first().path, "/api/v3/connected_accounts");
    EXPECT_EQ(composio.requests().last().path, "/api/v3/connected_accounts");

    // Everything connected: the second button reads "Next" and leads on.
    ASSERT_TRUE(clickUntil("laterButton", "^onboarding: scene done$", "Next"));
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^onboarding: finished$"));
    ASSERT_TRUE(stop());
    EXPECT_EQ(AccountDefaults::boolean("macOnboarded", settings()), true);
    EXPECT_EQ(AccountDefaults::string(OvikCloud::composioUserIdKey, settings()), userId);
    for (const QString& line : traceLines())
        EXPECT_FALSE(line.contains("ck_e2e_quick")) << line.toStdString();
}

// The language changed in the middle of the story: the story resumes at the
// scene it had reached, its texts now in the other language, and back.
TEST_F(Onboarding, TheStoryResumesInTheLanguageChosenMidway)
{
    setLanguage(OvikLanguageChoice::korean);
    withFirstRun();
    seedProgress(QStringLiteral("powers"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(waitForTrace("^onboarding: scene powers$"));
    ASSERT_TRUE(returnInto("connect"));
    ASSERT_TRUE(expectOnScreen({"quickConnect", "connectTitle", "tileGrid", "connectButton", "laterButton"},
                               kWaitTimeoutMs, "OVIK"));
    const QStringList korean = restingTexts("connectTitle");
    keepScreenshot(waitForWindow("^OVIK$"), "connect-korean");
    ASSERT_TRUE(stop());
    EXPECT_TRUE(AccountDefaults::string("hatchProgress", settings()).value_or(QString()).contains("\"connect\""));

    // Each launch shows the story again at the saved scene, in the language
    // of the moment.
    const auto resumeIn = [&](OvikLanguageChoice language, int launch, const QString& name) -> QStringList {
        setLanguage(language);
        if (!start())
            return QStringList();
        EXPECT_TRUE(waitFor([&] { return traced("^onboarding: gate shows the story$") == launch; }, kWaitTimeoutMs));
        EXPECT_TRUE(waitFor([&] { return traced("^onboarding: scene connect$") == launch; }, kWaitTimeoutMs));
        EXPECT_TRUE(expectOnScreen({"quickConnect", "connectTitle", "tileGrid", "connectButton", "laterButton"},
                                   kWaitTimeoutMs, "OVIK"));
        const QStringList texts = restingTexts("connectTitle");
        keepScreenshot(waitForWindow("^OVIK$"), name);
        EXPECT_TRUE(stop());
        return texts;
    };
    const QStringList english = resumeIn(OvikLanguageChoice::english, 2, "connect-english");
    const QStringList koreanAgain = resumeIn(OvikLanguageChoice::korean, 3, "connect-korean-again");
    ASSERT_FALSE(korean.isEmpty());
    ASSERT_FALSE(english.isEmpty());
    ASSERT_FALSE(koreanAgain.isEmpty());
    EXPECT_EQ(traced("^onboarding: scene (arrival|interview|naming|done)$"), 0);

    // The texts differ by language, and only by language: the same named
    // texts each time, the scene's title and buttons in Korean, then in
    // English, then in Korean again as before.
    EXPECT_EQ(koreanAgain, korean);
    EXPECT_EQ(english.size(), korean.size());
    const auto named = [](const QStringList& texts, const QString& name) {
        const QStringList found = texts.filter(QRegularExpression("^" + QRegularExpression::escape(name) + ": "));
        return found.isEmpty() ? QString() : found.first();
    };
    for (const QString& name : {QStringLiteral("connectTitle"), QStringLiteral("connectSubtitle"),
                                QStringLiteral("connectLabel"), QStringLiteral("laterLabel")}) {
        EXPECT_TRUE(hangul(named(korean, name))) << named(korean, name).toStdString();
        EXPECT_FALSE(named(english, name).isEmpty()) << name.toStdString();
        EXPECT_FALSE(hangul(named(english, name))) << named(english, name).toStdString();
    }
    qsizetype changed = 0;
    for (qsizetype i = 0; i < std::min(korean.size(), english.size()); ++i)
        changed += korean[i] != english[i] ? 1 : 0;
    EXPECT_GE(changed, 4) << korean.join('\n').toStdString() << "\n--\n" << english.join('\n').toStdString();
}

// A new user's first recording: a fresh home with nothing written
// beforehand, so the interface is Korean, the transcription language "auto"
// (Korean) and the engine the on-device one, which knows English only here.
// The story is walked home and a first meeting recorded from links: both
// channels record, no error is shown, the transcript pane's one line says
// why there is no live transcript and what would give one, and the saved
// recording's page opens, its audio waiting with the same reason instead of
// an English transcript of Korean speech.
TEST_F(Onboarding, AFreshHomeRecordsAFirstMeetingWithoutAnErrorAndOpensItsPage)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    withNothingWritten();
    ASSERT_FALSE(QFileInfo::exists(home().configHome() + "/ovik/settings.conf")) << "settings written beforehand";
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
    // No key file is nothing to tell.
    EXPECT_FALSE(processLog().contains(QStringLiteral("voice-keys.json"))) << processLog().toStdString();
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    const std::optional<XDisplay::Window> w = mainWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(returnInto("interview"));
    ASSERT_TRUE(answerAndFinishTheStory());
    // Korean can't be transcribed here and no key is saved: the first quest
    // promises no summary; it says the audio is recorded and what would
    // give a transcript and summary (the key and the cloud engine).
    EXPECT_EQ(doneQuest, QString::fromUtf8("첫 회의를 녹음해보세요 — 오디오가 녹음돼요. 한국어 전사와 요약은 OpenAI 키를 "
                                           "넣고 설정에서 클라우드 엔진을 골라야 나와요"));
    // The tour's last step offers the first recording and says the same,
    // in place of the notes it would promise where a recording gets them.
    ASSERT_TRUE(waitForTrace("^tour: step 1 of 7$"));
    for (int step = 2; step <= 7; ++step)
        ASSERT_TRUE(clickUntil("tourNext", QStringLiteral("^tour: step %1 of 7$").arg(step)));
    EXPECT_EQ(shownText("tourBody", QStringLiteral("OVIK Orb")),
              QString::fromUtf8("30초만 아무 말이나 해보세요 — 오늘 할 일이나 방금 회의 내용. 이 컴퓨터에서는 한국어를 전사할 수 "
                                "없어 오디오만 녹음돼요 — 설정 › API 키에 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사와 요약이 "
                                "나와요."));
    {
        const test::ScreenProbe seen = probe();
        if (const test::ProbeWindow* orb = seen.windowTitled(QStringLiteral("OVIK Orb")))
            keepScreenshot(display().grabScreen(orb->geometry.adjusted(-6, -32, 6, 6)), "tour-last-step");
    }
    ASSERT_TRUE(clickUntil("tourSkip", "^tour: finished$"));
    // The tour ended on the library; the recording starts from home, as
    // after a story without the tour.
    ASSERT_TRUE(openHomeSection(QStringLiteral("home")));

    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace(R"(^record started, channels: \["microphone", "systemAudio"\]$)", 60000));
    const QString line = QString::fromUtf8(
        "이 컴퓨터에서는 한국어 실시간 전사를 할 수 없어요 — 녹음은 그대로 돼요. 설정 › 내 정보 › 전사 언어를 영어로 "
        "바꾸거나 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 나와요.");
    EXPECT_TRUE(waitForTrace("^record: no live transcription for ko-KR on this computer: "
                             + QRegularExpression::escape(line) + "$"));
    EXPECT_TRUE(openHomeSection(QStringLiteral("library")));
    if (const std::optional<XDisplay::Window> shown = mainWindow())
        keepScreenshot(display().grab(*shown), "first-recording");

    const QString speech = home().tempDir() + "/speech.wav";
    ASSERT_TRUE(test::makeSpeechWav("good morning everyone the budget review starts now", speech));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);

    // The saved recording: both channels on disk, no transcript made with
    // the wrong language's model, the reason kept for its page.
    QList<QVariantList> rows;
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            rows = store.rows("SELECT directoryName, stateRaw, qualityPassPending, processingError "
                              "FROM RecordingSession");
            return rows.size() == 1 && rows[0][1].toString() == "ready";
        },
        90000))
        << "no saved recording";
    const QString folder = rows[0][0].toString();
    EXPECT_TRUE(waitForTrace("^library: page " + QRegularExpression::escape(folder) + "$", 90000))
        << "the saved recording's page did not open";
    EXPECT_EQ(rows[0][2].toInt(), 1);
    EXPECT_EQ(rows[0][3].toString(),
              QString::fromUtf8("이 컴퓨터에서는 한국어 전사를 할 수 없어서 전사가 없어요. 오디오는 그대로 있어요 — 설정 › 내 "
                                "정보 › 전사 언어를 영어로 바꾸거나 OpenAI 키를 넣고 클라우드 엔진을 고르면 바로 전사해요."));
    {
        StoreFile store(storePath());
        EXPECT_EQ(store.value("SELECT count(*) FROM AudioAsset").toInt(), 2);
        EXPECT_EQ(store.value("SELECT count(*) FROM StoredSegment").toInt(), 0);
    }
    const QString sessions = QFileInfo(storePath()).absolutePath() + "/sessions/" + folder;
    EXPECT_GT(QFileInfo(sessions + "/microphone.m4a").size(), 4096);
    EXPECT_GT(QFileInfo(sessions + "/systemAudio.m4a").size(), 4096);

    // Nothing showed an error: not the record screen's alert, not the home
    // window's banner.
    EXPECT_EQ(traced("^record: error shown: "), 0) << traceLines().join('\n').toStdString();
    EXPECT_EQ(traced("^record start failed"), 0);
    if (const std::optional<XDisplay::Window> shown = mainWindow())
        keepScreenshot(display().grab(*shown), "first-recording-page");
    EXPECT_TRUE(stop());
}

// A new user (a fresh home, nothing written beforehand, so Korean) types
// each service's key into the other's field of the powers scene: the
// brain's field refuses an OpenAI key and the ears' field an Anthropic one,
// each saying so under it in Korean; the brain does not wake on it and the key
// ring holds no key of either kind.
TEST_F(Onboarding, ANewUsersKeyInTheOtherServicesFieldIsRefusedAndNotKept)
{
    withNothingWritten();
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_FALSE(QFileInfo::exists(home().configHome() + "/ovik/settings.conf")) << "settings written beforehand";
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(returnInto("interview"));
    ASSERT_TRUE(walkToThePowers());
    ASSERT_TRUE(expectOnScreen({"powersScene", "powerCard_brain", "anthropicField", "powerCard_ears", "openAIField"},
                               kWaitTimeoutMs, "OVIK"));
    const auto typeText = [&](const QByteArray& text) {
        for (const char c : text)
            display().tap(quint32(uchar(c)));
    };

    // An OpenAI key in the brain's field (the first Tab's), Return.
    const QByteArray openAIKey = "sk-proj-e2e-onboard-5e7a21";
    ASSERT_TRUE(clickIntoField(QStringLiteral("anthropicField")));
    typeText(openAIKey);
    display().tap(XK_Return);
    EXPECT_TRUE(waitForTrace("^onboarding: key refused, an OpenAI key in the Anthropic field$"));
    EXPECT_TRUE(waitForText("anthropicKeyRefusal",
                            QString::fromUtf8("이건 OpenAI 키(sk-…)예요. 저장하지 않았어요 — 여기엔 초대 코드나 Anthropic "
                                              "키(sk-ant-…)를 넣어 주세요. OpenAI 키는 귀 카드에 넣으면 돼요."),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();

    // An Anthropic key in the ears' field, Return.
    const QByteArray anthropicKey = "sk-ant-e2e-onboard-91f3b0";
    ASSERT_TRUE(clickIntoField(QStringLiteral("openAIField")));
    typeText(anthropicKey);
    display().tap(XK_Return);
    EXPECT_TRUE(waitForTrace("^onboarding: key refused, an Anthropic key in the OpenAI field$"));
    EXPECT_TRUE(waitForText("openAIKeyRefusal",
                            QString::fromUtf8("이건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 저장하지 않았어요 — 여기엔 "
                                              "OpenAI 키(sk-…)를 넣어 주세요. Anthropic 키는 Brain 카드에 넣으면 돼요."),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    EXPECT_TRUE(expectOnScreen({"anthropicKeyRefusal", "openAIKeyRefusal", "anthropicField", "openAIField"},
                               kWaitTimeoutMs, "OVIK"));
    {
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
    }
    keepScreenshot(waitForWindow("^OVIK$"), "powers-keys-refused");

    // Nothing kept, nothing woken by them.
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
    EXPECT_EQ(traced("^onboarding: power brain awake$"), 0);
    EXPECT_EQ(filesContaining(openAIKey), QStringList());
    EXPECT_EQ(filesContaining(anthropicKey), QStringList());
    EXPECT_TRUE(stop());
}

// A new user's ~/.ovik/voice-keys.json holds a GitHub token as "openAI" and
// an OpenAI key as "anthropic": the start-up refuses both and the key ring
// stays empty, and the story counts neither as kept: the brain sleeps with
// its field to type a key into, the ears' field shows too. The key typed
// into the brain's field then wakes it.
TEST_F(Onboarding, ARefusedKeyFileWakesNoCardAndLeavesTheKeyFieldsOnScreen)
{
    withNothingWritten();
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    writeHomeFile(".ovik/voice-keys.json",
                  R"({"openAI":"ghp_e2eFileToken7d20c4b9a1f3e58d06","anthropic":"sk-proj-e2e-file-as-anthropic-4a91"})");
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    EXPECT_TRUE(waitFor(
        [&] {
            return processLog().contains(QStringLiteral("[OvikVoice] key import: openAI refused: "))
                   && processLog().contains(QStringLiteral("[OvikVoice] key import: anthropic refused: "));
        },
        kWaitTimeoutMs))
        << processLog().toStdString();
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
    ASSERT_TRUE(returnInto("interview"));
    ASSERT_TRUE(walkToThePowers());
    EXPECT_TRUE(expectOnScreen({"powersScene", "powerCard_brain", "brainBlock", "anthropicField", "powerCard_ears",
                                "earsBlock", "openAIField"},
                               kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    EXPECT_EQ(traced("^onboarding: power brain awake$"), 0) << "the brain woke on a refused key";
    {
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
    }
    keepScreenshot(waitForWindow("^OVIK$"), "powers-with-a-refused-key-file");

    const QByteArray anthropicKey = "sk-ant-e2e-typed-after-file-2f6c";
    ASSERT_TRUE(clickIntoField(QStringLiteral("anthropicField")));
    display().typeText(anthropicKey);
    display().tap(XK_Return);
    EXPECT_TRUE(waitForTrace("^onboarding: power brain awake$"));
    EXPECT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("anthropic")) == QString::fromLatin1(anthropicKey); },
                        kWaitTimeoutMs));
    EXPECT_TRUE(waitForItemGone(QStringLiteral("brainBlock")));
    EXPECT_TRUE(stop());
    EXPECT_EQ(filesContaining(anthropicKey), QStringList()) << "the key was written in the clear";
}

// A new user (a fresh home, nothing written beforehand, so Korean) types a
// GitHub token into the ears' field and a Composio key into the brain's:
// each field refuses it with its line in Korean, saying what it is and where
// it goes; the brain does not wake on it and the key ring holds neither.
TEST_F(Onboarding, ANewUsersGitHubTokenOrComposioKeyInAKeyCardIsRefusedAndNotKept)
{
    withNothingWritten();
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_FALSE(QFileInfo::exists(home().configHome() + "/ovik/settings.conf")) << "settings written beforehand";
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^onboarding: gate shows the story$"));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(returnInto("interview"));
    ASSERT_TRUE(walkToThePowers());
    ASSERT_TRUE(expectOnScreen({"powersScene", "anthropicField", "openAIField"}, kWaitTimeoutMs, "OVIK"));

    const QByteArray token = "ghp_e2eOnboardToken3c90d1a7";
    ASSERT_TRUE(clickIntoField(QStringLiteral("openAIField")));
    display().typeText(token);
    display().tap(XK_Return);
    EXPECT_TRUE(waitForTrace("^onboarding: key refused, a GitHub token in the OpenAI field$"));
    EXPECT_TRUE(waitForText("openAIKeyRefusal",
                            QString::fromUtf8("이건 GitHub 토큰(ghp_…)이에요. OpenAI 키로 저장하지 않았어요 — 여기엔 OpenAI "
                                              "키(sk-…)를 넣어 주세요. GitHub 토큰은 설정 › 동기화에 넣으면 돼요."),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();

    const QByteArray composio = "ak_e2eOnboardComposio58b2";
    ASSERT_TRUE(clickIntoField(QStringLiteral("anthropicField")));
    display().typeText(composio);
    display().tap(XK_Return);
    EXPECT_TRUE(waitForTrace("^onboarding: key refused, a Composio key in the Anthropic field$"));
    EXPECT_TRUE(waitForText("anthropicKeyRefusal",
                            QString::fromUtf8("이건 Composio 키(ak_…)예요. 저장하지 않았어요 — 여기엔 초대 코드나 Anthropic "
                                              "키(sk-ant-…)를 넣어 주세요. Composio 키는 설정 › 커넥터에 넣으면 돼요."),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    {
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
    }
    keepScreenshot(waitForWindow("^OVIK$"), "powers-token-and-composio-refused");

    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
    EXPECT_EQ(traced("^onboarding: power brain awake$"), 0);
    EXPECT_TRUE(stop());
    EXPECT_EQ(filesContaining(token), QStringList());
    EXPECT_EQ(filesContaining(composio), QStringList());
}

// The powers scene with both refusals showing, on a 1366 x 768 desktop with
// frames and the main window at its minimum size, in English and then in
// Korean: the lines wrap inside their cards and cover no control.
TEST_F(Onboarding, TheKeyRefusalsWrapInsideTheirCardsAtTheWindowsMinimumSize)
{
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(thePowersAtTheMinimumSize(screen, minimum));
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        const char* anthropicRefusal;
        const char* openAIRefusal;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::english, "english",
         "That's an OpenAI key (sk-…), so it wasn't saved — this field takes an invite code or an Anthropic key "
         "(sk-ant-…). An OpenAI key goes in the Ears card.",
         "That's an Anthropic key (sk-ant-…), so it wasn't saved as the OpenAI key — this field takes an OpenAI key "
         "(sk-…). An Anthropic key goes in the Brain card."},
        {OvikLanguageChoice::korean, "korean",
         "이건 OpenAI 키(sk-…)예요. 저장하지 않았어요 — 여기엔 초대 코드나 Anthropic 키(sk-ant-…)를 넣어 주세요. OpenAI 키는 "
         "귀 카드에 넣으면 돼요.",
         "이건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 저장하지 않았어요 — 여기엔 OpenAI 키(sk-…)를 넣어 주세요. "
         "Anthropic 키는 Brain 카드에 넣으면 돼요."},
    };
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_TRUE(expectOnScreen({"powersScene", "anthropicField", "openAIField"}, kWaitTimeoutMs, "OVIK"));
        {
            const test::ScreenProbe seen = probe();
            const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
            ASSERT_TRUE(main);
            EXPECT_EQ(main->geometry.size(), minimum);
            EXPECT_EQ(main->minimum, minimum) << "the window is not at its minimum size";
        }
        for (const auto& [field, key] : {std::pair{"anthropicField", "sk-proj-e2e-small-61d0"},
                                         std::pair{"openAIField", "sk-ant-e2e-small-27be"}}) {
            ASSERT_TRUE(clickIntoField(QString::fromLatin1(field)));
            for (const char* c = key; *c; ++c)
                display().tap(quint32(uchar(*c)));
            display().tap(XK_Return);
        }
        ASSERT_TRUE(waitForText("anthropicKeyRefusal", QString::fromUtf8(launch.anthropicRefusal), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        ASSERT_TRUE(waitForText("openAIKeyRefusal", QString::fromUtf8(launch.openAIRefusal), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
        expectRefusalsInsideTheirCards(seen);
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("refusals-minimum-") + launch.name);
        EXPECT_TRUE(stop());
        EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
        EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
    }
}

// The powers scene at the window's minimum size, in English and then in
// Korean: an invite code in the ears' field is refused (it is no OpenAI key;
// the line says where a code goes) and a key broken by a blank in the
// brain's field is refused too, each line inside its card. The key ring
// keeps neither. The brain's field then takes the invite code, as it does
// by design: it is kept as the invite code, never as a key.
TEST_F(Onboarding, AnInviteCodeInTheEarsFieldIsRefusedAndTheBrainCardTakesIt)
{
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(thePowersAtTheMinimumSize(screen, minimum));
    const QByteArray invite = "jane.doe@example.com.1766140000.e2einvitetoken5a7c3e19";
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        const char* openAIRefusal;
        const char* anthropicRefusal;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::english, "english",
         "That's an invite code, not a key, so it wasn't saved — an invite code goes in the Brain card; this field "
         "takes an OpenAI key (sk-…).",
         "This key has a blank or a line break inside it, so it wasn't saved — paste the key again in one piece."},
        {OvikLanguageChoice::korean, "korean",
         "이건 초대 코드예요, 키가 아니에요. 저장하지 않았어요 — 초대 코드는 Brain 카드에 넣어 주세요. 여기엔 OpenAI "
         "키(sk-…)를 넣어요.",
         "이 키는 중간에 빈칸이나 줄바꿈이 있어서 저장하지 않았어요 — 키를 끊김 없이 다시 붙여 넣어 주세요."},
    };
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_TRUE(expectOnScreen({"powersScene", "anthropicField", "openAIField"}, kWaitTimeoutMs, "OVIK"));
        ASSERT_TRUE(clickIntoField(QStringLiteral("openAIField")));
        display().typeText(invite);
        display().tap(XK_Return);
        ASSERT_TRUE(clickIntoField(QStringLiteral("anthropicField")));
        display().typeText("sk-ant-e2e-broken 4f1d");
        display().tap(XK_Return);
        ASSERT_TRUE(waitForText("openAIKeyRefusal", QString::fromUtf8(launch.openAIRefusal), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        ASSERT_TRUE(waitForText("anthropicKeyRefusal", QString::fromUtf8(launch.anthropicRefusal), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        EXPECT_GE(traced("^onboarding: key refused, an invite code in the OpenAI field$"), 1);
        EXPECT_GE(traced("^onboarding: key refused, a blank or line break inside the key in the Anthropic field$"), 1);
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
        expectRefusalsInsideTheirCards(seen);
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("invite-refused-") + launch.name);
        EXPECT_EQ(traced("^onboarding: power brain awake$"), 0);
        EXPECT_TRUE(stop());
        EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt) << "the invite code was kept as the OpenAI key";
        EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
    }

    // The brain's field takes the code.
    ASSERT_TRUE(start());
    ASSERT_TRUE(expectOnScreen({"powersScene", "anthropicField"}, kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(clickIntoField(QStringLiteral("anthropicField")));
    display().typeText(invite);
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^onboarding: power brain awake$"));
    EXPECT_TRUE(stop());
    std::cout << "key ring: openAI " << asOdC(keyRingBytes(QStringLiteral("openAI"))).toStdString() << "; anthropic "
              << asOdC(keyRingBytes(QStringLiteral("anthropic"))).toStdString() << "; invite code "
              << (keyRingSecret(QStringLiteral("ovikInviteToken")) == QString::fromLatin1(invite) ? "kept" : "not kept")
              << std::endl;
    EXPECT_EQ(keyRingSecret(QStringLiteral("ovikInviteToken")), QString::fromLatin1(invite));
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
}

// A fresh home (Korean transcription, the on-device engine, English the only
// on-device language): the Ears card says that this computer keeps only the
// audio of a Korean recording until an OpenAI key and the cloud engine are
// both there. The key typed there is kept, its field goes, and the line then
// says the cloud engine is still to be chosen. In Korean at the window's
// minimum size, in English at its own size on a 1366 x 768 screen; the line
// wraps inside its card.
TEST_F(Onboarding, TheEarsCardSaysWhatTheLanguageAndTheKeyGiveOnThisComputer)
{
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(thePowersAtTheMinimumSize(screen, minimum));
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        bool atMinimum;
        const char* before;
        const char* after;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::korean, "korean-minimum", true,
         "이 컴퓨터에서는 한국어를 전사할 수 없어서 녹음은 오디오만 남아요 — 여기에 OpenAI 키를 넣고 설정에서 클라우드 엔진을 "
         "고르면 전사하고 화자도 나눠요",
         "이 컴퓨터에서는 한국어를 전사할 수 없어서 녹음은 오디오만 남아요 — OpenAI 키는 보관했어요. 설정에서 클라우드 엔진을 "
         "고르면 전사하고 화자도 나눠요"},
        {OvikLanguageChoice::english, "english", false,
         "Korean can't be transcribed on this computer, so recordings keep only their audio — for a transcript, choose "
         "English as the transcription language in Settings › My Info, or add an OpenAI key here and choose the cloud "
         "engine in Settings, which also tells speakers apart",
         "Korean can't be transcribed on this computer, so recordings keep only their audio — your OpenAI key is kept. "
         "For a transcript, choose English as the transcription language in Settings › My Info, or choose the cloud "
         "engine in Settings, which also tells speakers apart"},
    };
    const QByteArray key = "sk-proj-e2e-ears-41aa";
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        if (!launch.atMinimum)
            settings().remove("mainWindowGeometry");
        ASSERT_TRUE(start());
        ASSERT_TRUE(expectOnScreen({"powersScene", "powerCard_ears", "earsHint", "openAIField"}, kWaitTimeoutMs, "OVIK"));
        ASSERT_TRUE(waitForText("earsHint", QString::fromUtf8(launch.before), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        ASSERT_TRUE(clickIntoField(QStringLiteral("openAIField")));
        display().typeText(key);
        display().tap(XK_Return);
        ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("openAI")) == QString::fromLatin1(key); },
                            kWaitTimeoutMs));
        ASSERT_TRUE(waitForText("earsHint", QString::fromUtf8(launch.after), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        EXPECT_TRUE(waitForItemGone(QStringLiteral("openAIField")));
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
        const std::optional<test::ProbeItem> line = seen.item("earsHint");
        const std::optional<test::ProbeItem> card = seen.item("powerCard_ears");
        ASSERT_TRUE(line && card);
        EXPECT_FALSE(line->truncated);
        EXPECT_TRUE(card->screenRect.adjusted(-1, -1, 1, 1).contains(line->screenRect)) << "the line leaves its card";
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("ears-card-") + launch.name);
        EXPECT_TRUE(stop());
        ASSERT_TRUE(removeKeyRingSecret(QStringLiteral("openAI")));
    }
}

// The Ears card's line and badge say what this computer will do with the
// keys and the transcription language given (English is the one language
// it transcribes itself; only the cloud engine tells speakers apart): for
// Korean only the audio is kept whatever the keys, for English a transcript,
// with notes once an Anthropic or OpenAI key is there. Each launch at the
// window's minimum size, the interface in Korean or English; the badge and
// the line stay inside their card.
TEST_F(Onboarding, TheEarsCardsLineAndBadgeSayWhatTheKeysAndLanguageGive)
{
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(thePowersAtTheMinimumSize(screen, minimum));
    const char* const audioKo = "회의를 녹음해요 — 지금은 오디오만 남아요.";
    const char* const audioEn = "Records meetings — for now only their audio is kept.";
    const char* const hereKo = "이 컴퓨터에서 회의를 전사하고, TL;DR·결정·액션 아이템으로 정리해요.";
    const char* const hereEn = "Transcribes meetings on this computer, then writes the TL;DR, decisions, and action items.";
    const struct {
        const char* name;
        const char* locale;
        const char* keys;  // voice-keys.json; nullptr: none
        OvikLanguageChoice language;
        const char* detail;
        const char* badge;
    } launches[] = {
        {"korean-none", "ko-KR", nullptr, OvikLanguageChoice::korean, audioKo, "오디오만"},
        {"korean-openai", "ko-KR", R"({"openAI":"sk-proj-e2e-ears-1"})", OvikLanguageChoice::english, audioEn,
         "AUDIO ONLY"},
        {"korean-anthropic", "ko-KR", R"({"anthropic":"sk-ant-e2e-ears-1"})", OvikLanguageChoice::korean, audioKo,
         "오디오만"},
        {"korean-both", "ko-KR", R"({"anthropic":"sk-ant-e2e-ears-1","openAI":"sk-proj-e2e-ears-1"})",
         OvikLanguageChoice::english, audioEn, "AUDIO ONLY"},
        {"english-none", "en-US", nullptr, OvikLanguageChoice::english,
         "Transcribes meetings on this computer — the TL;DR, decisions, and action items need an Anthropic or OpenAI "
         "key.",
         "TRANSCRIPT ONLY"},
        {"english-openai", "en-US", R"({"openAI":"sk-proj-e2e-ears-1"})", OvikLanguageChoice::korean, hereKo, "깨어남"},
        {"english-anthropic", "en-US", R"({"anthropic":"sk-ant-e2e-ears-1"})", OvikLanguageChoice::english, hereEn,
         "AWAKE"},
        {"english-both", "en-US", R"({"anthropic":"sk-ant-e2e-ears-1","openAI":"sk-proj-e2e-ears-1"})",
         OvikLanguageChoice::korean, hereKo, "깨어남"},
    };
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        settings().setString("transcribeLocale", QString::fromLatin1(launch.locale));
        QFile::remove(home().home() + "/.ovik/voice-keys.json");
        if (launch.keys)
            writeHomeFile(".ovik/voice-keys.json", launch.keys);
        ASSERT_TRUE(start());
        ASSERT_TRUE(expectOnScreen({"powersScene", "powerCard_ears"}, kWaitTimeoutMs, "OVIK"));
        // The parts of the ears card, by name, inside its card.
        const auto inEars = [](const test::ScreenProbe& seen, const QString& name) -> std::optional<test::ProbeItem> {
            const std::optional<test::ProbeItem> card = seen.item("powerCard_ears");
            if (!card)
                return std::nullopt;
            for (const test::ProbeItem& item : seen.itemsNamed(name))
                if (card->screenRect.adjusted(-1, -1, 1, 1).contains(item.screenRect))
                    return item;
            return std::nullopt;
        };
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> detail = inEars(seen, "powerDetail");
                const std::optional<test::ProbeItem> badge = inEars(seen, "awakeLabel");
                return detail && badge && detail->text == QString::fromUtf8(launch.detail)
                    && badge->text == QString::fromUtf8(launch.badge);
            },
            "the ears card's line and badge"))
            << probe().describe().toStdString();
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
        const std::optional<test::ProbeItem> detail = inEars(seen, "powerDetail");
        ASSERT_TRUE(detail);
        EXPECT_FALSE(detail->truncated);
        const std::optional<test::ProbeItem> badge = inEars(seen, "awakeLabel");
        ASSERT_TRUE(badge);
        EXPECT_FALSE(badge->truncated);
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("ears-card-") + launch.name);
        EXPECT_TRUE(stop());
        removeKeyRingSecret(QStringLiteral("openAI"));
        removeKeyRingSecret(QStringLiteral("anthropic"));
    }
}

// The Ears card's OpenAI key, typed and never pressed with Return, is kept
// however its field is left: by Tab, by "The rest later", by Skip. After
// Skip the done scene's first quest no longer asks for an OpenAI key. A key
// of the other service is not kept by "The rest later": the story stays on
// the powers with the field saying why.
TEST_F(Onboarding, TheEarsKeyIsKeptWhenItsFieldIsLeftByTabOrTheStoryGoesOn)
{
    withFirstRun();
    setLanguage(OvikLanguageChoice::english);
    struct Way {
        const char* name;
        QByteArray key;
        const char* scene;  // the scene the way leads to
        bool kept;
    };
    const Way ways[] = {
        {"tab", "sk-proj-e2e-tabbed-3f0a", "powers", true},
        {"rest later", "sk-proj-e2e-later-71cd", "connect", true},
        {"skip", "sk-proj-e2e-skipped-c28e", "done", true},
        {"refused", "sk-ant-e2e-refused-5b19", "powers", false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        seedProgress(QStringLiteral("powers"));
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitForTrace("^onboarding: scene powers$|^onboarding: gate shows the story$"));
        ASSERT_TRUE(expectOnScreen({"powersScene", "powerCard_ears", "openAIField", "powersNextButton"}, kWaitTimeoutMs,
                                   "OVIK"));
        ASSERT_TRUE(clickIntoField(QStringLiteral("openAIField")));
        display().typeText(way.key);
        const QString name = QString::fromLatin1(way.name);
        const qsizetype connectBefore = traced("^onboarding: scene connect$");
        if (name == QLatin1String("tab")) {
            display().tap(0xff09);
        } else if (name == QLatin1String("skip")) {
            ASSERT_TRUE(clickUntil("skipButton", "^onboarding: scene done$"));
        } else if (way.kept) {
            ASSERT_TRUE(clickUntil("powersNextButton", "^onboarding: scene connect$"));
        } else {
            ASSERT_TRUE(clickItemNamed(QStringLiteral("powersNextButton"), QStringLiteral("OVIK")));
            ASSERT_TRUE(waitForTrace("^onboarding: key refused, an Anthropic key in the OpenAI field$"));
        }
        const bool kept =
            waitFor([&] { return keyRingSecret(QStringLiteral("openAI")) == QString::fromLatin1(way.key); },
                    way.kept ? kWaitTimeoutMs : 3000);
        EXPECT_EQ(kept, way.kept) << asOdC(keyRingBytes(QStringLiteral("openAI"))).toStdString();
        if (!way.kept) {
            EXPECT_TRUE(waitForItem(QStringLiteral("openAIKeyRefusal"), kWaitTimeoutMs, QStringLiteral("OVIK")));
            EXPECT_EQ(traced("^onboarding: scene connect$"), connectBefore);
            EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
        }
        if (name == QLatin1String("skip")) {
            ASSERT_TRUE(expectOnScreen({"doneScene", "questText"}, kWaitTimeoutMs, "OVIK"));
            const QString quest = shownText(QStringLiteral("questText"));
            std::cout << "first quest: " << quest.toStdString() << std::endl;
            EXPECT_FALSE(quest.isEmpty());
            EXPECT_FALSE(quest.contains(QStringLiteral("need an OpenAI key"))) << quest.toStdString();
        }
        keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("ears-key-") + QString(name).replace(QLatin1Char(' '), QLatin1Char('-')));
        EXPECT_TRUE(stop());
        EXPECT_EQ(filesContaining(way.key), QStringList()) << "the key was written in the clear";
        ASSERT_TRUE(removeKeyRingSecret(QStringLiteral("openAI")));
    }
}

namespace {

// What a new user who gives only an Anthropic key sees on a computer whose
// on-device engine knows English only, Korean being the transcription
// language ("auto"): the first quest, the tour's last step, the home
// greeting and the Day page's status.
struct AnthropicOnlyTexts {
    QString quest;
    QString tourBody;
    QString greeting;
    QString dayStatus;
    // Whether the home window's notice banner showed once the story ended
    // (it held only the missing-key notice, untrue by then).
    bool noticeBanner = true;
};

class AnthropicOnly : public Onboarding {
protected:
    // The story at 1366 x 768 with a framed desktop in `language`, the key
    // typed into the brain's card, the tour walked to its last step, then
    // the home stage and the Day page; each kept as a picture.
    AnthropicOnlyTexts walk(OvikLanguageChoice language, const QString& tag)
    {
        AnthropicOnlyTexts seen;
        EXPECT_TRUE(withScreen(QSize(1366, 768)));
        EXPECT_TRUE(withFramedWindows());
        withFirstRun();
        setLanguage(language);
        // Nothing the key would reach leaves the machine.
        fakeService(OvikCloud::anthropicHostKey).setFallback([](const test::HttpRequest&) {
            return test::HttpReply::json("{}", 404);
        });
        if (!start() || !waitForTrace("^onboarding: gate shows the story$") || waitForWindow("^OVIK$").isNull()
            || !returnInto("interview") || !walkToThePowers()) {
            ADD_FAILURE() << "the story did not reach the powers";
            return seen;
        }
        EXPECT_TRUE(expectOnScreen({"powersScene", "powerCard_brain", "anthropicField", "powersNextButton"},
                                   kWaitTimeoutMs, "OVIK"));
        const QByteArray key = "sk-ant-e2e-only-anthropic-4d2c";
        EXPECT_TRUE(clickIntoField(QStringLiteral("anthropicField")));
        display().typeText(key);
        display().tap(XK_Return);
        EXPECT_TRUE(waitForTrace("^onboarding: power brain awake$"));
        EXPECT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("anthropic")) == QString::fromLatin1(key); },
                            kWaitTimeoutMs));
        EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
        EXPECT_TRUE(clickUntil("powersNextButton", "^onboarding: scene connect$"));
        EXPECT_TRUE(expectOnScreen({"quickConnect", "laterButton"}, kWaitTimeoutMs, "OVIK"));
        EXPECT_TRUE(clickUntil("laterButton", "^onboarding: scene done$"));
        EXPECT_TRUE(expectOnScreen({"doneScene", "questText", "startButton"}, kWaitTimeoutMs, "OVIK"));
        seen.quest = shownText(QStringLiteral("questText"));
        keepScreenshot(waitForWindow("^OVIK$"), tag + "-first-quest");
        display().tap(XK_Return);
        EXPECT_TRUE(waitForTrace("^onboarding: finished$"));

        EXPECT_TRUE(waitForTrace("^tour: step 1 of 7$"));
        EXPECT_TRUE(expectOnScreen({"tourBody"}, kWaitTimeoutMs, "OVIK Orb"));
        const test::ScreenProbe atHome = probe();
        EXPECT_TRUE(atHome.error.isEmpty()) << atHome.error.toStdString();
        seen.noticeBanner = atHome.item(QStringLiteral("noticeBanner")).has_value();
        for (int step = 2; step <= 7; ++step)
            EXPECT_TRUE(clickUntil("tourNext", QStringLiteral("^tour: step %1 of 7$").arg(step)));
        seen.tourBody = shownText(QStringLiteral("tourBody"), QStringLiteral("OVIK Orb"));
        keepScreenshot(display().grabScreen(QRect(0, 0, 1366, 768)), tag + "-tour-last-step");
        EXPECT_TRUE(clickUntil("tourSkip", "^tour: finished$"));

        EXPECT_TRUE(openHomeSection(QStringLiteral("home")));
        seen.greeting = shownText(QStringLiteral("greetingLine"));
        keepScreenshot(display().grabScreen(QRect(0, 0, 1366, 768)), tag + "-home-greeting");
        EXPECT_TRUE(openHomeSection(QStringLiteral("day")));
        seen.dayStatus = shownText(QStringLiteral("dayStatusText"));
        keepScreenshot(display().grabScreen(QRect(0, 0, 1366, 768)), tag + "-day-page");
        EXPECT_TRUE(stop());
        EXPECT_EQ(filesContaining(key), QStringList()) << "the key was written in the clear";
        return seen;
    }
};

// The greeting names the owner with "님" in both languages, "하랑님" when
// the story left the name empty; the Day page's status reads Korean in
// both languages.
const QRegularExpression kGreeting(QString::fromUtf8(
    "^(좋은 아침이에요|좋은 오후예요|좋은 저녁이에요|고요한 밤이에요|Good morning|Good afternoon|Good evening|Quiet "
    "night), 하랑님$"));
const QRegularExpression kDayStatus(QString::fromUtf8("^(꺼짐|기록 중|화면 기록 권한 필요)$"));

} // namespace

// With only an Anthropic key, the summary waits only for a transcript: the
// first quest and the tour's last step say so, and in English they name the
// way to a transcript on this computer (English as the transcription
// language in Settings › My Info) beside an OpenAI key and the cloud engine
// for Korean (the key alone changes nothing: the engine stays as chosen).
TEST_F(AnthropicOnly, TheFirstQuestAndTheTourSayOnlyTheTranscriptWaitsInEnglish)
{
    const AnthropicOnlyTexts seen = walk(OvikLanguageChoice::english, QStringLiteral("english"));
    EXPECT_EQ(seen.quest, QStringLiteral("Record your first meeting — the audio is recorded. For a transcript, choose "
                                         "English as the transcription language in Settings › My Info, or add an "
                                         "OpenAI key and choose the cloud engine in Settings for Korean; a summary "
                                         "follows once it's transcribed"))
        << seen.quest.toStdString();
    EXPECT_EQ(seen.tourBody,
              QStringLiteral("Talk for 30 seconds — today's plan, the last meeting. Korean can't be transcribed on this "
                             "computer, so only the audio is recorded — for a transcript, choose English as the "
                             "transcription language in Settings › My Info, or add an OpenAI key in Settings › API Keys "
                             "and use the cloud engine; a summary follows once it's transcribed."))
        << seen.tourBody.toStdString();
    EXPECT_TRUE(kGreeting.match(seen.greeting).hasMatch()) << seen.greeting.toStdString();
    EXPECT_TRUE(seen.greeting.startsWith(QLatin1String("Good ")) || seen.greeting.startsWith(QLatin1String("Quiet ")))
        << seen.greeting.toStdString();
    EXPECT_TRUE(kDayStatus.match(seen.dayStatus).hasMatch()) << seen.dayStatus.toStdString();
    EXPECT_FALSE(seen.noticeBanner) << "the home window asked for a key the story had just taken";
}

TEST_F(AnthropicOnly, TheFirstQuestAndTheTourSayOnlyTheTranscriptWaitsInKorean)
{
    const AnthropicOnlyTexts seen = walk(OvikLanguageChoice::korean, QStringLiteral("korean"));
    EXPECT_EQ(seen.quest, QString::fromUtf8("첫 회의를 녹음해보세요 — 오디오가 녹음돼요. 한국어 전사는 OpenAI 키를 넣고 "
                                            "설정에서 클라우드 엔진을 골라야 나오고, 요약은 전사가 생기면 나와요"))
        << seen.quest.toStdString();
    EXPECT_EQ(seen.tourBody,
              QString::fromUtf8("30초만 아무 말이나 해보세요 — 오늘 할 일이나 방금 회의 내용. 이 컴퓨터에서는 한국어를 전사할 "
                                "수 없어 오디오만 녹음돼요 — 설정 › API 키에 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 "
                                "나오고, 요약은 전사가 생기면 바로 만들어요."))
        << seen.tourBody.toStdString();
    EXPECT_TRUE(kGreeting.match(seen.greeting).hasMatch()) << seen.greeting.toStdString();
    EXPECT_FALSE(seen.greeting.startsWith(QLatin1String("Good "))) << seen.greeting.toStdString();
    EXPECT_TRUE(kDayStatus.match(seen.dayStatus).hasMatch()) << seen.dayStatus.toStdString();
    EXPECT_FALSE(seen.noticeBanner) << "the home window asked for a key the story had just taken";
}
