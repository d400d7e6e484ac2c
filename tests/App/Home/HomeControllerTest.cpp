// The home window's state on a real store file and the hub's recorder:
// sections and the conversation, the recording to open, new recordings, the
// library's detail states, the stage's texts, the stored conversations by
// project, and the start of the guided tour.
#include "HomeTestSupport.h"

#include "Core/OvikLanguageResolver.h"
#include "Platform/Desktop/ScreenGeometry.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QWindow>

using namespace ovik;
using namespace ovik::test;

namespace {

// Drives the home controller through its public calls and reads its state back, while the
// fixture's hub, recorder, store and tour play the rest of the program. Each makeHome() gives a
// new controller on those same shared parts, which is how the tests check what outlasts a window.
// Recorder starts and store changes arrive later, so the tests wait for them before counting. The
// language choice is static, so tests that switch it put English back when done. This helper gives
// local times in March 2025, which keeps day counts and sort orders fixed.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::LocalTime);
}

using Home = HomeTest;

} // namespace

TEST_F(Home, HomeKeepsTheConversationAndOtherSectionsCloseIt)
{
    auto home = makeHome();
    EXPECT_EQ(home->mode(), OvikSection::home);
    home->openConversation("c1");
    // Choosing home while already there must not close the open chat, whereas the sections below
    // do close it.
    home->selectSection(OvikSection::home);
    EXPECT_EQ(home->activeConversationId(), "c1");
    for (OvikSection section : {OvikSection::tasks, OvikSection::library, OvikSection::skills, OvikSection::shop}) {
        // Opened anew on each pass, because the previous section change has cleared it.
        home->openConversation("c1");
        home->selectSection(section);
        EXPECT_EQ(home->mode(), section);
        EXPECT_FALSE(home->activeConversationId()) << toRaw(section).toStdString();
    }
    // Back home after another section: the stage, not the conversation.
    home->selectSection(OvikSection::home);
    EXPECT_FALSE(home->activeConversationId());
    home->openConversation("c2");
    // Leaving closes the chat without changing the section.
    home->leaveConversation();
    EXPECT_FALSE(home->activeConversationId());
    EXPECT_EQ(home->mode(), OvikSection::home);
}

TEST_F(Home, TheRecordingToOpenOpensInTheLibraryEvenFromAChat)
{
    RecordingSession* session = addSession("Standup", at(3, 9));
    auto home = makeHome();
    // An open chat and a visible record screen are the two things the request has to clear away
    // for the recording's page to show.
    home->openConversation("c1");
    home->setShowRecorder(true);
    hub.setSessionToOpen(nullptr);  // none changes nothing
    EXPECT_EQ(home->mode(), OvikSection::home);

    hub.setSessionToOpen(session);
    EXPECT_EQ(home->mode(), OvikSection::library);
    EXPECT_EQ(home->selectedSession(), session);
    EXPECT_FALSE(home->showRecorder());
    EXPECT_FALSE(home->activeConversationId());
    // The request is used up once served. Were it left set, the next controller would open the
    // same recording again.
    EXPECT_EQ(hub.sessionToOpen(), nullptr) << "the hub's request is not set back";

    // A request made before the window existed is opened when it comes.
    home.reset();
    hub.setSessionToOpen(session);
    auto later = makeHome();
    EXPECT_EQ(later->selectedSession(), session);
    EXPECT_EQ(later->mode(), OvikSection::library);
    EXPECT_EQ(hub.sessionToOpen(), nullptr);
}

TEST_F(Home, ANewRecordingWhileBusyStartsNothing)
{
    auto home = makeHome();
    home->openConversation("c1");
    home->startNewRecording();
    EXPECT_EQ(home->mode(), OvikSection::library);
    EXPECT_TRUE(home->showRecorder());
    EXPECT_FALSE(home->activeConversationId());
    // The recorder starts asynchronously. Without this wait the second call could arrive before
    // the recorder counts as busy.
    ASSERT_TRUE(waitUntil([&] { return coordinator->phase() == RecordingCoordinator::Phase::recording; }));
    EXPECT_TRUE(home->recorderBusy());
    // The engine keeps one config for each start, so the size of this list tells how many
    // recordings were begun.
    ASSERT_EQ(engine->configs.size(), 1);

    // From any section, Ctrl+N and the stage only show the recording under way.
    home->selectSection(OvikSection::home);
    home->startNewRecording();
    home->selectSection(OvikSection::shop);
    // Hides the record screen first, so that recordOrOpen() has to bring it back by itself.
    home->setShowRecorder(false);
    home->recordOrOpen();
    // Gives a wrongly queued second start the chance to run before the count is read.
    ManualClock::settle();
    EXPECT_EQ(home->mode(), OvikSection::library);
    EXPECT_TRUE(home->showRecorder());
    EXPECT_EQ(engine->configs.size(), 1) << "a second recording was started";
}

TEST_F(Home, TheLibraryShowsTheRecordScreenThePageOrNothing)
{
    RecordingSession* session = addSession("Standup", at(3, 9));
    auto home = makeHome();
    // The first three fields are the state to set up, the last two what the library should then
    // show.
    struct Case {
        bool busy;
        bool showRecorder;
        bool selected;
        bool recordScreen;
        bool banner;
    };
    // The rows fit two rules: the record screen shows when it was asked for, or when the recorder
    // is busy and no recording is selected; the banner shows when the recorder is busy and a
    // recording's page is in front. So busy with a selection gives page and banner, and busy
    // without one gives the record screen.
    const Case cases[] = {
        {false, false, false, false, false},  // the empty state
        {false, true, false, true, false},
        {false, false, true, false, false},   // the page
        {true, false, false, true, false},    // busy with nothing selected: the record screen
        {true, false, true, false, true},     // another recording's page, with the way back
        {true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << " recorder " << c.showRecorder << " selected " << c.selected);
        // The recorder is touched only when a row needs the other state. The idle rows come first,
        // so one recording is started at the fourth row and keeps running past the end of the
        // loop.
        if (c.busy != home->recorderBusy()) {
            if (c.busy)
                ASSERT_TRUE(startRecording());
            else
                coordinator->teardown();
        }
        // The selection is set before the flag, because selecting a recording switches the record
        // screen off and would undo a flag set earlier.
        home->setSelectedSession(c.selected ? session : nullptr);
        home->setShowRecorder(c.showRecorder);
        EXPECT_EQ(home->libraryShowsRecordScreen(), c.recordScreen);
        EXPECT_EQ(home->libraryShowsBanner(), c.banner);
    }
    // The banner goes back to the record screen; choosing a recording closes it.
    home->setSelectedSession(session);
    home->setShowRecorder(false);
    // Going to the record screen has to drop the selection too, since the recording started in the
    // table is still running and its page would otherwise stay in front.
    home->showRecordScreen();
    EXPECT_EQ(home->selectedSession(), nullptr);
    EXPECT_TRUE(home->libraryShowsRecordScreen());
    home->setSelectedSession(session);
    EXPECT_FALSE(home->showRecorder());
    EXPECT_FALSE(home->libraryShowsRecordScreen());
}

TEST_F(Home, OwnerNameGreetingAndTogetherLine)
{
    // The stored name is trimmed first. An empty name or exactly "Me" gives the fallback name,
    // while "me" in lower case counts as a real name. The suffix is added only where it is
    // missing, so the last row does not get it twice.
    for (const auto& [stored, shown] : std::initializer_list<std::pair<QString, QString>>{
             {"", "하랑님"}, {"  Me \n", "하랑님"}, {"me", "me님"}, {"Jiwoo", "Jiwoo님"}, {" 지우님 ", "지우님"}})
        EXPECT_EQ(HomeController::ownerDisplayName(stored), shown) << stored.toStdString();

    struct Greeting {
        int hour, minute;
        const char* korean;
        const char* english;
    };
    // The times sit on both sides of each change, at 5, 11, 17 and 22 o'clock: 4:59 is still night
    // and 5:00 is morning. Midnight belongs to the same night as 22:00.
    const Greeting greetings[] = {
        {4, 59, "고요한 밤이에요", "Quiet night"},     {5, 0, "좋은 아침이에요", "Good morning"},
        {10, 59, "좋은 아침이에요", "Good morning"},   {11, 0, "좋은 오후예요", "Good afternoon"},
        {16, 59, "좋은 오후예요", "Good afternoon"},   {17, 0, "좋은 저녁이에요", "Good evening"},
        {21, 59, "좋은 저녁이에요", "Good evening"},   {22, 0, "고요한 밤이에요", "Quiet night"},
        {0, 0, "고요한 밤이에요", "Quiet night"},
    };
    for (const Greeting& g : greetings) {
        const QDateTime when(QDate(2025, 3, 3), QTime(g.hour, g.minute), Qt::LocalTime);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(HomeController::greeting("Jiwoo", when), QString::fromUtf8(g.korean) + ", Jiwoo님");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        // The Korean name suffix and the fallback name stay as they are under an English greeting;
        // only the greeting's words follow the language.
        EXPECT_EQ(HomeController::greeting("Me", when), QString::fromUtf8(g.english) + ", 하랑님");
    }

    struct Line {
        int days, memories;
        const char* english;
    };
    // Three wordings take turns. The rows fit a choice by the size of days plus memories, modulo
    // 3: 1 + 2 gives 0, 1 + 0 gives 1 and 2 + 0 gives 2. The sum -4 gives 1 as well, so a negative
    // day count still finds a wording, the same as for D+1.
    const Line lines[] = {
        {1, 2, "Day D+1 together. I've gathered 2 memories."},
        {1, 0, "D+1 — I'm holding 0 pieces of you."},
        {2, 0, "0 memories have piled up since the day we met."},
        {-4, 0, "D+-4 — I'm holding 0 pieces of you."},
    };
    for (const Line& l : lines)
        EXPECT_EQ(HomeController::togetherLine(l.days, l.memories), QString::fromUtf8(l.english)) << l.days;
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The sum is 3 again, so this is the Korean form of the first wording above.
    EXPECT_EQ(HomeController::togetherLine(1, 2), "우리가 함께한 지 D+1일째예요. 기억 2개를 모았어요.");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

    // The three lists are pooled and the earliest time wins, whichever list it is in. With all of
    // them empty there is no first day.
    EXPECT_FALSE(HomeController::firstDayTogether({}, {}, {}));
    EXPECT_EQ(HomeController::firstDayTogether({}, {}, {at(5, 8)}), at(5, 8));
    EXPECT_EQ(HomeController::firstDayTogether({at(5, 8)}, {at(4, 23)}, {at(6, 1)}), at(4, 23));
}

// A recent recording's card names its day and time in the interface
// language (never an object's default text).
TEST_F(Home, RecentCardsDateTheRecordingInTheInterfaceLanguage)
{
    const QDateTime when(QDate(2025, 9, 21), QTime(14, 5), Qt::LocalTime);
    // 14:05 becomes a 12-hour time in both languages, with the minute padded to two digits and the
    // hour not.
    const std::pair<OvikLanguageChoice, QString> cases[] = {
        {OvikLanguageChoice::english, "Sep 21, 2025, 2:05 PM"},
        {OvikLanguageChoice::korean, "2025년 9월 21일 오후 2:05"},
    };
    for (const auto& [language, shown] : cases) {
        OvikLanguageResolver::setChoice(language);
        EXPECT_EQ(HomeController::cardDate(when), shown);
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // An invalid date gives an empty text.
    EXPECT_EQ(HomeController::cardDate(QDateTime()), QString());
}

TEST_F(Home, StageCountsFollowTheStore)
{
    // Fixes the present at March 4, 10:00 local time, before the controller exists, so the day
    // count does not depend on when the test runs.
    ManualClock clock(at(4, 10).toUTC());
    auto home = makeHome();
    // With nothing stored the count is already 1, not 0.
    EXPECT_EQ(home->daysTogether(), 1);
    EXPECT_EQ(home->sessionCount(), 0);
    EXPECT_EQ(home->factCount(), 0);
    EXPECT_TRUE(home->recentSessions().isEmpty());

    // Attached before the inserts, so that no change signal is missed.
    QSignalSpy changed(home.get(), &HomeController::storeChanged);
    // Half an hour before midnight on purpose. Up to March 4, 10:00 only 58.5 hours pass, which is
    // two full days, yet the dates are three apart and the first counts as one, giving 4. Counting
    // elapsed hours would give 3.
    addSession("Oldest", at(1, 23, 30));
    addSession("Two", at(2, 9));
    addSession("Three", at(3, 9));
    addSession("Newest", at(4, 9));
    context()->insert(new MemoryFact("likes tea", "preference", "chat", at(3, 12)));
    context()->save();
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(home->sessionCount(), 4);
    EXPECT_EQ(home->factCount(), 1);
    EXPECT_EQ(home->daysTogether(), 4) << "the first day counts as D+1";
    const QVariantList recent = home->recentSessions();
    // The list stops at the three newest, so "Oldest" is counted above but gets no card.
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].value<QObject*>()->property("title").toString(), "Newest");
    EXPECT_EQ(recent[2].value<QObject*>()->property("title").toString(), "Two");
}

TEST_F(Home, ConversationsAreGroupedByProjectWithGeneralLast)
{
    // These two lengths sit on either side of the title limit: 28 characters stay whole, while 29
    // are cut to 27 plus the ellipsis, which makes 28 again.
    const QString exact28 = QString(28, QChar('a'));
    const QString long29 = QString(29, QChar('b'));
    addTurn("plain", "user", exact28, at(1, 9));
    addTurn("plain", "assistant", "hello", at(1, 9, 1));
    addTurn("long", "assistant", "first reply", at(2, 9));
    // The user's turn comes after the assistant's and still supplies the title.
    addTurn("long", "user", long29, at(2, 9, 1));
    addTurn("only-assistant", "assistant", "older", at(3, 9));
    // With no user turn at all, the latest assistant text becomes the title, not the first.
    addTurn("only-assistant", "assistant", "newest answer", at(3, 10));
    // A user turn of spaces gives no usable title, so this conversation gets the placeholder.
    addTurn("blank", "user", "   ", at(3, 11));
    addTurn("zeta", "user", "zeta work", at(4, 9), QString("Zeta"));
    addTurn("alpha", "user", "alpha work", at(4, 10), QString(" Alpha "));
    addTurn("alpha", "assistant", "ok", at(4, 11));

    const QList<ConversationSummary> summaries = HomeController::conversationSummaries(makeHome()->chatLog());
    ASSERT_EQ(summaries.size(), 6);
    // Takes the result without checking it, so it may be asked only for ids added above.
    const auto find = [&](const QString& id) {
        return *std::find_if(summaries.begin(), summaries.end(), [&](const ConversationSummary& s) { return s.id == id; });
    };
    EXPECT_EQ(find("plain").title, exact28);
    EXPECT_EQ(find("long").title, QString(27, QChar('b')) + "…");
    EXPECT_EQ(find("only-assistant").title, "newest answer");
    EXPECT_EQ(find("blank").title, "새 대화");
    EXPECT_EQ(find("alpha").count, 2);
    // The assistant's reply at 11:00 counts as activity too, which also puts this conversation
    // first in the list.
    EXPECT_EQ(find("alpha").lastAt, at(4, 11));
    EXPECT_EQ(find("alpha").projectName, " Alpha ") << "taken as stored";
    EXPECT_EQ(summaries.first().id, "alpha") << "newest first";

    for (const auto& [choice, general] : {std::pair{OvikLanguageChoice::english, QString("General")},
                                          std::pair{OvikLanguageChoice::korean, QString("일반")}}) {
        OvikLanguageResolver::setChoice(choice);
        const QList<ConversationGroup> groups = HomeController::conversationGroups(summaries);
        QStringList names;
        for (const ConversationGroup& group : groups)
            names << group.name;
        EXPECT_EQ(names, (QStringList{" Alpha ", "Zeta", general}));
        // The four without a project are plain, long, only-assistant and blank. The last one leads
        // because its turn on March 3 at 11:00 is the newest of them.
        EXPECT_EQ(groups.last().conversations.size(), 4);
        EXPECT_EQ(groups.last().conversations.first().id, "blank");
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // A project named like the general label joins the general group.
    addTurn("named-general", "user", "x", at(5, 9), QString("General"));
    const QList<ConversationGroup> groups =
        HomeController::conversationGroups(HomeController::conversationSummaries(makeHome()->chatLog()));
    EXPECT_EQ(groups.last().name, "General");
    EXPECT_EQ(groups.last().conversations.first().id, "named-general");
    // Here the names are trimmed, although the groups above keep " Alpha " as stored. "General" is
    // listed because a turn really carries that name; the label alone would not put it here.
    EXPECT_EQ(HomeController::knownProjectNames(makeHome()->chatLog()), (QStringList{"Alpha", "General", "Zeta"}));
}

TEST_F(Home, AssigningAndDeletingConversationsReachTheStoreFile)
{
    addTurn("a", "user", "one", at(1, 9));
    addTurn("a", "assistant", "two", at(1, 10));
    addTurn("b", "user", "three", at(2, 9), QString("Keep"));
    auto home = makeHome();
    // The name is trimmed before it is stored, and every turn of the conversation receives it, as
    // the two "a=Launch" entries below show.
    home->assignProject("  Launch \n", "a");
    home->assignProject("   ", "b");  // a blank name changes nothing

    {
        // A second container on the same file sees what was saved to disk, not what is merely held
        // in the running context.
        auto reopened = ModelContainer::open(storePath);
        QStringList projects;
        for (ChatLogEntry* entry : reopened->mainContext()->fetch(FetchDescriptor<ChatLogEntry>()))
            projects << entry->conversationId() + "=" + entry->projectName().value_or("-");
        // The fetch asks for no order, so the entries are sorted before they are compared.
        projects.sort();
        EXPECT_EQ(projects, (QStringList{"a=Launch", "a=Launch", "b=Keep"}));
    }
    EXPECT_EQ(home->knownProjectNames(home->chatLog()), (QStringList{"Keep", "Launch"}));

    // Deleting the open conversation closes it; deleting another leaves it.
    home->openConversation("a");
    home->deleteConversation("b");
    EXPECT_EQ(home->activeConversationId(), "a");
    home->deleteConversation("a");
    EXPECT_FALSE(home->activeConversationId());
    EXPECT_EQ(home->mode(), OvikSection::home);
    auto reopened = ModelContainer::open(storePath);
    // Both conversations are gone from the file as well, with all three turns.
    EXPECT_EQ(reopened->mainContext()->fetchCount(FetchDescriptor<ChatLogEntry>()), 0);
    EXPECT_TRUE(home->knownProjectNames(home->chatLog()).isEmpty()) << "a project goes with its last turn";
}

TEST_F(Home, TheSkillsBoardAndTheShopAreListedAfterTheLibrary)
{
    const QList<OvikSection> listed = HomeController::listedSections();
    // The order here is the order of the sidebar. Eight sections are listed, and the rows below
    // lack day and condition, so a section can be listed and have a symbol without getting a row.
    EXPECT_EQ(listed, (QList<OvikSection>{OvikSection::home, OvikSection::memory, OvikSection::day, OvikSection::wiki,
                                          OvikSection::library, OvikSection::condition, OvikSection::skills,
                                          OvikSection::shop}));
    EXPECT_EQ(HomeController::sectionSymbol(OvikSection::condition), "bolt.heart");
    EXPECT_EQ(HomeController::sectionSymbol(OvikSection::skills), "star.circle");
    EXPECT_EQ(HomeController::sectionSymbol(OvikSection::shop), "bag");
    // Sections whose pages are not part of this program are left out.
    QStringList shown;
    for (const QVariant& row : makeHome()->sidebarSections())
        shown << row.toMap().value("id").toString();
    EXPECT_EQ(shown, (QStringList{"home", "memory", "wiki", "library", "skills", "shop"}));
}

TEST_F(Home, TheTourStartsOnlyForAnOnboardedAccountThatHasNotSeenIt)
{
    // An empty optional means the key is absent, which is a different state from a stored false.
    struct Case {
        std::optional<bool> onboarded;
        std::optional<bool> done;
        bool starts;
    };
    for (const Case c : {Case{std::nullopt, std::nullopt, false}, Case{true, std::nullopt, true},
                         Case{true, true, false}, Case{false, std::nullopt, false}}) {
        // Both keys outlast the controller, so each case clears them before setting its own.
        AccountDefaults::remove(HomeController::onboardedKey);
        AccountDefaults::remove(TourDirector::doneKey);
        if (c.onboarded)
            AccountDefaults::setBool(*c.onboarded, HomeController::onboardedKey);
        if (c.done)
            AccountDefaults::setBool(*c.done, TourDirector::doneKey);
        auto home = makeHome();
        home->startTourIfNeeded();
        // Only the second case starts the tour: onboarding stored as true and no sign of a
        // finished tour. A missing onboarding value counts as not onboarded.
        EXPECT_EQ(tour.isActive(), c.starts);
        if (tour.isActive()) {
            // The greeting points at no section: the tour is no longer offered.
            EXPECT_FALSE(home->showTour());
            EXPECT_EQ(tour.steps().size(), 7);
            EXPECT_EQ(tour.steps().first().title, "Hi, I'm OVIK");
            // Ends the tour so that the next case begins with none running.
            tour.finish();
        }
    }
}

TEST_F(Home, TheTourBringsBackAnOrbSwitchedOff)
{
    // Needed for the hub to be able to build an orb at all; the check for hub.floating() below
    // depends on it.
    installHomeFeature(hub);
    AccountDefaults::setBool(true, HomeController::onboardedKey);
    UserDefaults::standard().setBool(AppServices::floatingCompanionKey, false);
    auto home = makeHome();
    home->startTourIfNeeded();
    EXPECT_EQ(UserDefaults::standard().boolean(AppServices::floatingCompanionKey), true);
    EXPECT_NE(hub.floating(), nullptr);
    // Showing the window again while the tour runs does not restart it.
    tour.advance();
    auto again = makeHome();
    again->startTourIfNeeded();
    EXPECT_EQ(tour.index(), 1);
    tour.finish();
    // Takes the orb down again before the part that looks at a missing switch.
    hub.setFloatingCompanion(false);

    // With the switch absent nothing is written.
    UserDefaults::standard().remove(AppServices::floatingCompanionKey);
    // A finished tour is not offered again, so its mark has to go before the third controller can
    // start one.
    AccountDefaults::remove(TourDirector::doneKey);
    auto third = makeHome();
    third->startTourIfNeeded();
    EXPECT_FALSE(UserDefaults::standard().contains(AppServices::floatingCompanionKey));
    tour.finish();
}

TEST_F(Home, TourFocusShowsTheSectionAndKeepsTheConversation)
{
    auto home = makeHome();
    home->openConversation("c1");
    // Unlike selectSection(), the tour changes the section without closing the chat, so the user
    // finds it again afterwards.
    home->focusTour(OvikSection::library);
    EXPECT_EQ(home->mode(), OvikSection::library);
    EXPECT_EQ(home->tourFocus(), OvikSection::library);
    EXPECT_EQ(home->activeConversationId(), "c1");
    // A section whose page is left out is not shown; the step still runs.
    home->focusTour(OvikSection::day);
    EXPECT_EQ(home->mode(), OvikSection::library);
    // The focus is cleared instead of staying on the library, which would highlight the row of the
    // step before.
    EXPECT_FALSE(home->tourFocus());
    home->focusTour(std::nullopt);
    EXPECT_FALSE(home->tourFocus());
}

TEST_F(Home, TourAnchorsComeFromTheWindowShowingThisHomeView)
{
    // The content's top-left on the screen moves the row; the other corner's
    // form is the same rectangle measured from the bottom of a 1080-high screen.
    const QRectF row(16, 100, 208, 36);
    // The row's place in the window plus the window's place on the screen: 16 + 100 is 116 and 100
    // + 80 is 180, with the size unchanged.
    const QRectF onScreen = HomeController::screenRect(row, QPointF(100, 80));
    EXPECT_EQ(onScreen, QRectF(116, 180, 208, 36));
    // Measured from the bottom, the lower edge counts: 1080 - 180 - 36 is 864.
    EXPECT_EQ(ScreenGeometry::flipped(onScreen, 1080), QRectF(116, 864, 208, 36));

    auto home = makeHome();
    // Rows report their place under the section's id as text, and tourAnchor() looks it up by the
    // section.
    home->setSidebarFrame("library", row);
    EXPECT_FALSE(home->tourAnchor(OvikSection::library)) << "no window shows the home view";
    EXPECT_FALSE(home->tourAnchor(std::nullopt));
    // Another titled window (the participants window) is shown first; the
    // anchor still comes from the home view's own window.
    QWindow other;
    other.setTitle("Participants");
    other.setGeometry(500, 400, 300, 200);
    other.show();
    QWindow main;
    main.setTitle("OVIK");
    main.setGeometry(100, 80, 800, 600);
    main.show();
    // A window is shown and placed asynchronously. Reading the anchor before it has settled could
    // use an earlier position.
    ASSERT_TRUE(waitUntil([&] { return main.isVisible() && main.position() == QPoint(100, 80); }));
    home->setHomeWindow(&main);
    const std::optional<QRectF> anchor = home->tourAnchor(OvikSection::library);
    ASSERT_TRUE(anchor);
    // The expected place is worked out from where the window's content really is, so a frame or
    // title bar does not upset the comparison.
    EXPECT_EQ(*anchor, QRectF(QPointF(main.mapToGlobal(QPoint(0, 0))) + QPointF(16, 100), QSizeF(208, 36)));
    EXPECT_FALSE(home->tourAnchor(OvikSection::home)) << "a row that did not report";
}
