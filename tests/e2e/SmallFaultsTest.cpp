// Small faults seen in the running program, each on the screen where a user
// meets it.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"


#include "Core/MeetingNotes.h"
#include "Store/ChatLogEntry.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


#include <X11/keysym.h>

#include <utility>

using namespace ovik;
using namespace ovik::e2e;

namespace {

class SmallFaults : public OvikE2eTest {
protected:
    // In the open settings sheet: turns the wheel over the form's right
    // margin until the item named `name` stands still in view, whole, and
    // returns it.
    std::optional<test::ProbeItem> scrollSettingsTo(const QString& name)
    {
        const std::optional<test::ProbeItem> form = waitForItem("settingsForm");
        if (!form)
            return std::nullopt;
        const QPoint margin(int(form->screenRect.right()) - 4, int(form->screenRect.center().y()));
        std::optional<test::ProbeItem> item;
        std::optional<QRectF> last;
        const bool shown = waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                item = seen.item(name);
                const std::optional<QRectF> before = std::exchange(last, std::nullopt);
                if (item && item->visibleRect() == item->rect && seen.insideWindow(*item)) {
                    last = item->screenRect;
                    return last == before;
                }
                const bool above = item && item->screenRect.center().y() < form->screenRect.center().y();
                display().wheel(margin.x(), margin.y(), above ? -1 : 1);
                return false;
            },
            kWaitTimeoutMs);
        return shown ? item : std::nullopt;
    }
};

// `count` stored conversations of two turns each, the newest first in the
// sidebar ("Chat 1" …).
void seedConversations(const QString& storePath, int count)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 1; i <= count; ++i) {
        const QString id = QStringLiteral("conversation-%1").arg(i);
        const QDateTime at = base.addSecs(-60 * i);
        context->insert(new ChatLogEntry(QStringLiteral("user"), QStringLiteral("Chat %1").arg(i), id, std::nullopt,
                                         std::nullopt, at));
        context->insert(new ChatLogEntry(QStringLiteral("assistant"), QStringLiteral("Answer %1").arg(i), id,
                                         std::nullopt, std::nullopt, at.addSecs(5)));
    }
    context->save();
}

// A finished meeting whose notes hold two action items of the user's: one
// without a due date, and one whose stored due date is the year 0 (1 BC),
// as the editor once took "0000-01-01". Without audio or transcript its page
// is short, so the action items card is on screen at once.
void seedActionItems(const QString& storePath)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Launch review"), SessionSource::macMeeting,
                                         QStringLiteral("0C6E2F1B-7D58-4A32-9F4C-A3B8D5E6F702"),
                                         QDateTime(QDate(2025, 9, 22), QTime(10, 0), Qt::LocalTime));
    session->setState(SessionState::ready);
    context->insert(session);
    MeetingNotes::ActionItem plain;
    plain.text = QStringLiteral("Send the release notes");
    plain.assigneeName = QStringLiteral("Me");
    MeetingNotes::ActionItem yearZero;
    yearZero.text = QStringLiteral("Book the venue");
    yearZero.assigneeName = QStringLiteral("Me");
    yearZero.due = QDateTime(QDate(-1, 1, 1), QTime(9, 30), Qt::LocalTime);
    auto* note = new SessionNote(QString());
    note->setActionItemsJSON(QJsonDocument(QJsonArray{plain.toJson(), yearZero.toJson()}).toJson(QJsonDocument::Compact));
    session->setNote(note);
    context->save();
}

// The action items as stored (the program running or not).
QList<MeetingNotes::ActionItem> storedActionItems(const QString& storePath)
{
    StoreFile store(storePath);
    const QByteArray json = store.value("SELECT CAST(actionItemsJSON AS TEXT) FROM SessionNote").toString().toUtf8();
    QList<MeetingNotes::ActionItem> items;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array())
        if (std::optional<MeetingNotes::ActionItem> item = MeetingNotes::ActionItem::fromJson(value.toObject()))
            items << *item;
    return items;
}

// The names in the account registry (~/.ovik/accounts.json), as the
// program wrote it.
QStringList accountNames(const QString& home)
{
    QFile file(home + QStringLiteral("/.ovik/accounts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QJsonValue& account : QJsonDocument::fromJson(file.readAll()).array())
        names << account.toObject().value(QStringLiteral("displayName")).toString();
    return names;
}

// While the sidebar says that the device sync is failing, on two lines, on
// a 1366 x 768 desktop and in the smallest window: scrolled to its end, the
// sidebar shows three stored chats whole above the account chip, and a
// click on one opens it in the thread.
class SidebarChats : public OvikE2eTest {
protected:
    void chatsStayWithinReach(const QSize& screen, OvikLanguageChoice language, const QString& name)
    {
        ASSERT_TRUE(withScreen(screen));
        ASSERT_TRUE(withFramedWindows());
        setLanguage(language);
        test::FakeHttpServer& github = fakeService("githubHost");
        github.setFallback([](const test::HttpRequest&) { return test::HttpReply::text("relay down", 500); });
        settings().setString(QStringLiteral("relayRepo"), QStringLiteral("owner/relay"));
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), QStringLiteral("ghp_e2eRelayToken0123456789")));
        seedConversations(storePath(), 6);
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitForItem("syncIcon", kStartTimeoutMs, "OVIK"));
        ASSERT_TRUE(waitForScreen(
            [](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> text = seen.item("syncText");
                return text && text->rect.height() > 1.5 * text->fontPx;
            },
            "the sync notice on two lines"));
        keepScreenshot(waitForWindow("^OVIK$"), name + "-top");

        // The wheel over the sections scrolls the sidebar to its end.
        const std::optional<test::ProbeItem> section = waitForItem("sectionRow_home", kWaitTimeoutMs, "OVIK");
        ASSERT_TRUE(section);
        display().wheel(int(section->screenRect.center().x()), int(section->screenRect.center().y()), 12);
        // Once the sidebar has come to rest (its rows in the same places in
        // two looks in a row), so that the click below lands on the row seen;
        // resting short of three, the wheel turns on.
        QList<test::ProbeItem> whole;
        std::optional<test::ProbeItem> chip;
        QList<QRectF> lastPlaces;
        const bool threeShown = waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const test::ProbeWindow* main = seen.windowTitled("OVIK");
                chip = main ? seen.item("accountChip", main->index) : std::nullopt;
                if (!chip)
                    return false;
                whole.clear();
                QList<QRectF> places;
                for (const test::ProbeItem& row : seen.itemsNamed("conversationRow", main->index)) {
                    places.append(row.rect);
                    const QRectF shown = row.visibleRect();
                    if (shown.height() >= row.rect.height() - 1 && shown.bottom() <= chip->rect.top())
                        whole.append(row);
                }
                const bool still = places == lastPlaces;
                lastPlaces = places;
                if (still && whole.size() < 3)
                    display().wheel(int(section->screenRect.center().x()), int(section->screenRect.center().y()), 4);
                return still && whole.size() >= 3;
            },
            "three chats shown whole above the account chip, the sidebar at rest");
        keepScreenshot(waitForWindow("^OVIK$"), name + "-scrolled");
        ASSERT_TRUE(threeShown);

        // The third of them opens.
        const test::ProbeItem third = whole.at(2);
        clickItem(third);
        EXPECT_TRUE(waitForScreen(
            [](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> thread = seen.item("companionChatThread");
                return thread && showsTurns(seen, *thread, "Chat 3", "Answer 3");
            },
            "the third chat open in the thread"));
        keepScreenshot(waitForWindow("^OVIK$"), name + "-opened");
        EXPECT_TRUE(stop());
    }

    // On a 1366 x 768 desktop (openbox's frames, the notch's bars at the
    // top), the main window at its default size or left at its minimum, the
    // sync failing on two lines: at rest, unscrolled, the first stored chat
    // shows whole above the account chip, and a scroll bar says that more
    // follow.
    void firstChatShowsAtRest(OvikLanguageChoice language, const std::optional<QRect>& left, const QSize& client,
                              const QString& name)
    {
        ASSERT_TRUE(withScreen({1366, 768}));
        ASSERT_TRUE(withFramedWindows());
        withNotch();
        setLanguage(language);
        test::FakeHttpServer& github = fakeService("githubHost");
        github.setFallback([](const test::HttpRequest&) { return test::HttpReply::text("relay down", 500); });
        settings().setString(QStringLiteral("relayRepo"), QStringLiteral("owner/relay"));
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), QStringLiteral("ghp_e2eRelayToken0123456789")));
        if (left)
            settings().setString(QStringLiteral("mainWindowGeometry"), QStringLiteral("%1,%2,%3,%4")
                                     .arg(left->x()).arg(left->y()).arg(left->width()).arg(left->height()));
        seedConversations(storePath(), 6);
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitForItem("syncIcon", kStartTimeoutMs, "OVIK"));
        QString seenLast;
        const bool shown = waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const test::ProbeWindow* main = seen.windowTitled("OVIK");
                const std::optional<test::ProbeItem> text = seen.item("syncText");
                const std::optional<test::ProbeItem> chip = main ? seen.item("accountChip", main->index) : std::nullopt;
                const QList<test::ProbeItem> rows = main ? seen.itemsNamed("conversationRow", main->index)
                                                         : QList<test::ProbeItem>();
                seenLast = QStringLiteral("window %1, sync notice %2, account chip %3, %4 chats")
                               .arg(main ? QStringLiteral("seen") : QStringLiteral("not seen"),
                                    text ? QStringLiteral("seen") : QStringLiteral("not seen"),
                                    chip ? QStringLiteral("seen") : QStringLiteral("not seen"))
                               .arg(rows.size());
                if (!main || !text || !chip || rows.isEmpty())
                    return false;
                const test::ProbeItem* first = &rows.first();
                for (const test::ProbeItem& row : rows)
                    if (row.rect.top() < first->rect.top())
                        first = &row;
                const QRectF shownPart = first->visibleRect();
                bool scrollSign = false;
                for (const char* bar : {"sidebarScrollBar", "conversationScrollBar"})
                    for (const test::ProbeItem& item : seen.itemsNamed(QString::fromLatin1(bar), main->index))
                        scrollSign = scrollSign || item.visibleRect().height() > 20;
                seenLast = QStringLiteral("window %1x%2, first chat %3 shown %4, account chip at %5, scroll sign %6")
                               .arg(main->geometry.width()).arg(main->geometry.height())
                               .arg(rectText(first->rect), rectText(shownPart))
                               .arg(chip->rect.top()).arg(scrollSign);
                return main->geometry.size() == client && text->rect.height() > 1.5 * text->fontPx
                    && shownPart.height() >= first->rect.height() - 1 && first->rect.bottom() <= chip->rect.top()
                    && scrollSign;
            },
            "the first chat whole above the account chip, at rest, with a scroll bar");
        keepScreenshot(waitForWindow("^OVIK$"), name);
        EXPECT_TRUE(shown) << seenLast.toStdString();
        EXPECT_TRUE(stop());
    }

    static QString rectText(const QRectF& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
};

} // namespace

// Settings › Switch account › "Add account…" opens with the keyboard in the
// name; with a name of spaces "Add" stays off, neither Return nor a click
// adds an account, and the alert says what it needs; once a name is typed
// after the spaces, "Add" adds the account under the name without them.
TEST_F(SmallFaults, AddAccountWithoutANameAddsNothing)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
    ASSERT_TRUE(waitForTrace("^settings: opened$"));
    ASSERT_TRUE(clickItemNamed("switchAccountButton"));
    ASSERT_TRUE(clickWhenStill("addAccountItem"));
    // The keyboard starts in the name.
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> name = seen.item("newAccountName");
            return name && name->focus;
        },
        "the keyboard in the new account's name"));
    display().typeText("   ");
    display().tap(XK_Return);
    ASSERT_TRUE(clickItemNamed("addAccountConfirm"));
    test::waitUntil([&] { return accountNames(home().home()).size() > 1; }, 3000);
    EXPECT_EQ(accountNames(home().home()), QStringList{"Me"});
    EXPECT_EQ(settings().string("currentAccountId").value_or("default"), "default");
    const std::optional<test::ProbeItem> confirm = waitForItem("addAccountConfirm");
    ASSERT_TRUE(confirm) << "the alert closed";
    EXPECT_FALSE(confirm->enabled);
    EXPECT_TRUE(waitForText("newAccountNameNeeded", "Type a name to add the account."));
    keepScreenshot(waitForWindow("^OVIK$"), "nameless");

    ASSERT_TRUE(clickItemNamed("newAccountName"));
    display().typeText("Work");
    ASSERT_TRUE(waitForItemGone("newAccountNameNeeded"));
    ASSERT_TRUE(clickWhenStill("addAccountConfirm"));
    EXPECT_TRUE(waitForText("accountNotice", "Switching accounts takes effect after you restart OVIK."));
    EXPECT_TRUE(waitForItemGone("accountError"));
    EXPECT_EQ(accountNames(home().home()), (QStringList{"Me", "Work"}));
    EXPECT_TRUE(stop());
}

// The membase card's address field, left by Tab: a plain-http address of
// another computer is not saved and the card says why; an https address is.
TEST_F(SmallFaults, ARefusedMembaseAddressIsNotSaved)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://connectors"}).exitCode, 0);
    ASSERT_FALSE(waitForWindow("^Connectors$").isNull());
    // The card is at the end of the screen: the wheel brings it into view.
    std::optional<test::ProbeItem> field;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            field = seen.item("membaseEndpointField");
            if (field && seen.insideWindow(*field) && field->visibleRect().height() >= field->rect.height() - 1)
                return true;
            if (const std::optional<test::ProbeItem> view = seen.item("connectorsView"))
                display().wheel(int(view->screenRect.center().x()), int(view->screenRect.center().y()), 5);
            return false;
        },
        "the membase address field in view"));
    const auto typeAddress = [&](const QByteArray& address) {
        ASSERT_TRUE(clickWhenStill("membaseEndpointField"));
        ASSERT_TRUE(waitForScreen(
            [](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> typed = seen.item("membaseEndpointField");
                return typed && typed->focus;
            },
            "the keyboard in the address field"));
        display().chord({XK_Control_L}, XK_a);
        display().typeText(address);
        display().tap(XK_Tab);
    };

    typeAddress("http://membase.example/mcp");
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> card = seen.item("membaseRow");
            return card
                && seen.itemInside(*card, "cardResult",
                                   "The membase server address must use https — the address was not saved.");
        },
        "the card saying the address was not saved"));
    keepScreenshot(waitForWindow("^Connectors$"), "refused");
    EXPECT_FALSE(settings().string("membaseEndpoint").has_value());

    typeAddress("https://membase.example/mcp");
    EXPECT_TRUE(test::waitUntil([&] { return settings().string("membaseEndpoint").has_value(); }, kWaitTimeoutMs));
    EXPECT_EQ(settings().string("membaseEndpoint"), "https://membase.example/mcp");
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> card = seen.item("membaseRow");
            return card && !seen.itemInside(*card, "cardResult", "not saved");
        },
        "the refusal gone once the address is saved"));
    EXPECT_TRUE(stop());
}

// The action item editor on a meeting's page: the due date "0000-01-01" is
// refused with a line saying which years it takes, by Return and by Save,
// and nothing is stored; an item whose stored due date is such a year shows
// no date on the card, and its editor opens without it, says so, and saves
// the item's new text (without the date) as it is.
TEST_F(SmallFaults, ADueDateOfTheYear0IsRefusedAndAStoredOneLeavesTheItemEditable)
{
    setLanguage(OvikLanguageChoice::english);
    seedActionItems(storePath());
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);

    // The entry of `text` on the card, once it stands still, in the look
    // that found it.
    struct Entry {
        test::ScreenProbe seen;
        test::ProbeItem item;
    };
    const auto entryOf = [this](const QString& text) -> std::optional<Entry> {
        std::optional<Entry> found;
        std::optional<QRectF> last;
        waitForScreen(
            [&](const test::ScreenProbe& seen) {
                found.reset();
                const std::optional<test::ProbeItem> card = seen.item("actionItemsCard");
                for (const test::ProbeItem& candidate : card ? seen.itemsNamed("actionEntry", card->window)
                                                             : QList<test::ProbeItem>())
                    if (seen.itemInside(candidate, "entryText", text) && seen.insideWindow(candidate))
                        found = Entry{seen, candidate};
                const bool still = found && last == found->item.screenRect;
                last = found ? std::optional<QRectF>(found->item.screenRect) : std::nullopt;
                return still;
            },
            "the action item " + text);
        return found;
    };
    const auto edit = [this](const Entry& entry) {
        const std::optional<test::ProbeItem> button = entry.seen.itemInside(entry.item, "editButton");
        if (!button)
            return ::testing::AssertionFailure() << "no edit button";
        clickItem(*button);
        return expectOnScreen({"actionItemEditor", "editorSave"});
    };

    // The stored year 0: no date on the card; the editor starts without it.
    std::optional<Entry> venue = entryOf("Book the venue");
    ASSERT_TRUE(venue);
    ASSERT_TRUE(venue->seen.itemInside(venue->item, "editButton")) << "the entry is not read in its own look";
    EXPECT_FALSE(venue->seen.itemInside(venue->item, "dueChip").has_value()) << venue->seen.describe().toStdString();
    ASSERT_TRUE(edit(*venue));
    EXPECT_TRUE(waitForText("editorDueSetAside", "The saved due date wasn't a usable date"));
    keepScreenshot(waitForWindow("^OVIK$"), "stored-year-0");
    ASSERT_TRUE(clickWhenStill("editorText"));
    display().chord({XK_Control_L}, XK_End);
    display().typeText(" soon");
    ASSERT_TRUE(clickWhenStill("editorSave"));
    ASSERT_TRUE(waitForItemGone("actionItemEditor"));
    ASSERT_TRUE(test::waitUntil([&] { return storedActionItems(storePath()).value(1).text == "Book the venue soon"; },
                                kWaitTimeoutMs));
    EXPECT_FALSE(storedActionItems(storePath()).value(1).due.has_value());

    // "0000-01-01" typed: refused, and nothing is stored.
    std::optional<Entry> notes = entryOf("Send the release notes");
    ASSERT_TRUE(notes);
    ASSERT_TRUE(edit(*notes));
    ASSERT_TRUE(clickWhenStill("editorDueToggle"));
    ASSERT_TRUE(clickWhenStill("editorDate"));
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> date = seen.item("editorDate");
            return date && date->focus;
        },
        "the keyboard in the date field"));
    display().chord({XK_Control_L}, XK_a);
    display().typeText("00000101");
    EXPECT_TRUE(waitForText("editorDateRefusal", "Choose a due date between the years 1900 and 2199."));
    const std::optional<test::ProbeItem> save = waitForItem("editorSave");
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->enabled);
    keepScreenshot(waitForWindow("^OVIK$"), "typed-year-0");
    display().tap(XK_Return);
    clickItem(*save);
    EXPECT_TRUE(waitForItem("actionItemEditor", 3000)) << "the editor closed";
    EXPECT_FALSE(storedActionItems(storePath()).value(0).due.has_value());
    display().tap(XK_Escape);
    EXPECT_TRUE(waitForItemGone("actionItemEditor"));
    EXPECT_TRUE(stop());
    EXPECT_FALSE(storedActionItems(storePath()).value(0).due.has_value());
}

// The day log's snapshots wait for the user's yes: the Day page says that
// the Screen Recording permission is needed once a snapshot was skipped,
// and says so no more as soon as "Allow" is pressed under Settings ›
// Permissions, well before the next snapshot is due (one a minute).
TEST_F(SmallFaults, TheDayPageStopsAskingForTheScreenOnceItIsAllowed)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setBool("dayTrackerEnabled", true);
    settings().setBool("dayTrackerSnapshots", true);
    settings().setInteger("dayTrackerIntervalMin", 1);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^daylog snapshot skipped: screen recording not granted$", 3 * kStartTimeoutMs));
    ASSERT_TRUE(openHomeSection(QStringLiteral("day")));
    ASSERT_TRUE(waitForText("daySnapshotsEmpty", "Screen Recording permission needed", kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(waitForText("dayStatusText", QString::fromUtf8("화면 기록 권한 필요"), kWaitTimeoutMs, "OVIK"));
    keepScreenshot(waitForWindow("^OVIK$"), "needed");

    ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
    ASSERT_TRUE(waitForTrace("^settings: opened$"));
    const std::optional<test::ProbeItem> allow = scrollSettingsTo("screenCaptureAllowButton");
    ASSERT_TRUE(allow) << "the Allow button did not come into view";
    clickItem(*allow);
    ASSERT_TRUE(waitForTrace("^permission: screen capture allowed$"));
    QElapsedTimer sincePress;
    sincePress.start();
    ASSERT_TRUE(clickItemNamed("settingsDone"));

    const QString today = home().dataHome() + "/OvikVoice/daylog/" + QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> empty = seen.item("daySnapshotsEmpty");
            const std::optional<test::ProbeItem> pill = seen.item("dayStatusText");
            return empty && empty->text == "No snapshots saved yet." && pill
                && pill->text == QString::fromUtf8("기록 중");
        },
        "the Day page no longer asking for the permission", 20000));
    EXPECT_LT(sincePress.elapsed(), 20000);
    EXPECT_TRUE(QDir(today).entryList({"*.jpg"}, QDir::Files).isEmpty()) << "a snapshot, not the press, changed the page";
    keepScreenshot(waitForWindow("^OVIK$"), "allowed");
    EXPECT_TRUE(stop());
}

// Without an Obsidian vault the relay loop's first pass writes the day's
// meeting into the local notes folder: Settings › daily digest says it went
// there, not to Obsidian, and the Obsidian card on the connectors screen
// says "Not connected"; both tell the same.
TEST_F(SmallFaults, WithoutAVaultSettingsAndTheObsidianCardTellTheSame)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setInteger("nightlyDigestHour", 24);  // the day's note never due: only the export runs
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ASSERT_TRUE(container);
        auto* session = new RecordingSession("Roadmap review", SessionSource::macMeeting,
                                             "4A1D8B63-0C2F-4E7B-9D3A-6F8E0B2C4D5E",
                                             QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
        session->setState(SessionState::ready);
        session->setDuration(1500);
        container->mainContext()->insert(session);
        auto* note = new SessionNote("- roadmap");
        note->setSummaryMarkdown("The roadmap holds for the quarter.");
        session->setNote(note);
        container->mainContext()->save();
    }
    ASSERT_TRUE(start());
    const QString notes = home().home() + "/Documents/OVIK";
    ASSERT_TRUE(test::waitUntil(
        [&] { return !QDir(notes).entryList({"* roadmap-review.md"}, QDir::Files).isEmpty(); }, kStartTimeoutMs))
        << "the meeting was not exported";

    ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
    ASSERT_TRUE(waitForTrace("^settings: opened$"));
    const std::optional<test::ProbeItem> result = scrollSettingsTo("nightlyDigestResult");
    ASSERT_TRUE(result) << "the digest's result line did not come into view";
    EXPECT_EQ(result->text, "Exported 1 new note to the notes folder ~/Documents/OVIK (no Obsidian vault is connected).");
    EXPECT_FALSE(result->text.contains("to Obsidian"));
    keepScreenshot(waitForWindow("^OVIK$"), "settings");
    ASSERT_TRUE(clickItemNamed("settingsDone"));

    EXPECT_EQ(handOver({"ovik://connectors"}).exitCode, 0);
    // The card is near the end of the screen: the wheel brings it into view.
    EXPECT_TRUE(waitForScreen(
        [this](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> card = seen.item("obsidianRow");
            const std::optional<test::ProbeItem> status = card ? seen.itemInside(*card, "cardStatus") : std::nullopt;
            if (status && seen.insideWindow(*status) && !status->visibleRect().isEmpty())
                return status->text == "Not connected";
            if (const std::optional<test::ProbeItem> view = seen.item("connectorsView"))
                display().wheel(int(view->screenRect.center().x()), int(view->screenRect.center().y()), 5);
            return false;
        },
        "the Obsidian card saying Not connected"));
    keepScreenshot(waitForWindow("^Connectors$"), "connectors");
    EXPECT_TRUE(stop());
}

// The digest's result line in Settings is said in the language shown now:
// a run told in English reads in Korean once Korean is chosen in the
// settings' language picker, without another run.
TEST_F(SmallFaults, TheDigestsResultLineFollowsTheLanguageChosen)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setInteger("nightlyDigestHour", 24);  // the day's note never due: only the export runs
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ASSERT_TRUE(container);
        auto* session = new RecordingSession("Roadmap review", SessionSource::macMeeting,
                                             "5B2E9C74-1D3F-4F8C-8E4B-7A9F1C3D5E6F",
                                             QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
        session->setState(SessionState::ready);
        session->setDuration(1500);
        container->mainContext()->insert(session);
        auto* note = new SessionNote("- roadmap");
        note->setSummaryMarkdown("The roadmap holds for the quarter.");
        session->setNote(note);
        container->mainContext()->save();
    }
    ASSERT_TRUE(start());
    const QString notes = home().home() + "/Documents/OVIK";
    ASSERT_TRUE(test::waitUntil(
        [&] { return !QDir(notes).entryList({"* roadmap-review.md"}, QDir::Files).isEmpty(); }, kStartTimeoutMs))
        << "the meeting was not exported";

    ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
    ASSERT_TRUE(waitForTrace("^settings: opened$"));
    std::optional<test::ProbeItem> result = scrollSettingsTo("nightlyDigestResult");
    ASSERT_TRUE(result) << "the digest's result line did not come into view";
    EXPECT_EQ(result->text, "Exported 1 new note to the notes folder ~/Documents/OVIK (no Obsidian vault is connected).");

    // Korean, from the settings' own picker, near the top of the sheet
    // opened again.
    ASSERT_TRUE(clickItemNamed("settingsDone"));
    ASSERT_TRUE(waitForItemGone("settingsSheet"));
    ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
    const std::optional<test::ProbeItem> picker = scrollSettingsTo("languagePicker");
    ASSERT_TRUE(picker) << "the language picker did not come into view";
    // An item's number holds within one probe only: the box is looked for
    // beside the picker in the same probe.
    std::optional<test::ProbeItem> box;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> shown = seen.item("languagePicker");
            box = shown ? seen.itemInside(*shown, "pickerBox") : std::nullopt;
            return box && seen.insideWindow(*box);
        },
        "the language picker's box"));
    clickItem(*box);
    std::optional<test::ProbeItem> korean;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            for (const test::ProbeItem& item : seen.items)
                if (item.text == QString::fromUtf8("한국어") && item.objectName != QLatin1String("pickerBox")
                    && seen.insideWindow(item))
                    korean = item;
            return korean.has_value();
        },
        "the choice 한국어"));
    clickItem(*korean);
    ASSERT_TRUE(waitFor([&] { return settings().string("appLanguage") == QStringLiteral("korean"); }, kWaitTimeoutMs));
    // The views are made again in Korean; the settings sheet too, or it is
    // opened again.
    if (!waitForItem("settingsForm", 5000))
        ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
    const QString inKorean =
        QString::fromUtf8("1개 회의록을 노트 폴더 ~/Documents/OVIK에 새로 내보냈어요 (연결된 옵시디언 볼트가 없어요).");
    ASSERT_TRUE(waitFor(
        [&] {
            result = scrollSettingsTo("nightlyDigestResult");
            return result && result->text == inKorean;
        },
        kWaitTimeoutMs))
        << (result ? result->text.toStdString() : std::string("no result line"));
    keepScreenshot(waitForWindow("^OVIK$"), "settings-digest-korean");
    EXPECT_TRUE(stop());
}

TEST_F(SidebarChats, ThreeChatsShowWholeWhileTheSyncFailsOnA1366x768Screen) { chatsStayWithinReach({1366, 768}, OvikLanguageChoice::english, "1366x768-en"); }
TEST_F(SidebarChats, TheFirstChatShowsAtRestInTheDefaultEnglishWindow) { firstChatShowsAtRest(OvikLanguageChoice::english, std::nullopt, {1302, 683}, "at-rest-default-en"); }
TEST_F(SidebarChats, TheFirstChatShowsAtRestInTheDefaultKoreanWindow) { firstChatShowsAtRest(OvikLanguageChoice::korean, std::nullopt, {1302, 683}, "at-rest-default-ko"); }
TEST_F(SidebarChats, TheFirstChatShowsAtRestInTheSmallestEnglishWindow) { firstChatShowsAtRest(OvikLanguageChoice::english, QRect(100, 100, 1142, 640), {1142, 640}, "at-rest-minimum-en"); }
TEST_F(SidebarChats, TheFirstChatShowsAtRestInTheSmallestKoreanWindow) { firstChatShowsAtRest(OvikLanguageChoice::korean, QRect(100, 100, 1142, 640), {1142, 640}, "at-rest-minimum-ko"); }
TEST_F(SidebarChats, ThreeChatsShowWholeWhileTheSyncFailsInTheSmallestKoreanWindow) { chatsStayWithinReach({1142, 640}, OvikLanguageChoice::korean, "minimum-ko"); }
