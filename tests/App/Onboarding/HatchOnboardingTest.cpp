// The hatching story's state on a hand-turned clock and real settings files:
// restoring and saving the progress, the interview's pause, the hatch's
// timings and confetti, skipping and finishing.
#include "App/Onboarding/HatchOnboardingController.h"

#include "App/Companion/HatchedCompanion.h"
#include "App/Companion/OvikSkin.h"
#include "App/Shared/MacPermissionCoach.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <deque>

using namespace ovik;
using namespace ovik::CompanionGenesis;

namespace {

// Stands in for real timers: steps are queued with a due time and run only inside advance(), in
// order of due time, so the tests can check the millisecond before and after a change without
// waiting.
class ManualClock {
public:
    void schedule(int ms, QObject* context, std::function<void()> step)
    {
        // The due time counts from m_now, which during a step is that step's own due time. Chained
        // delays therefore add up exactly even within one large advance(): steps of 1300, 1400 and
        // 420 ms end at 3120.
        m_pending.push_back({m_now + ms, context, std::move(step)});
    }
    void advance(qint64 ms)
    {
        // The end is fixed before any step runs, because m_now moves while the loop works.
        const qint64 end = m_now + ms;
        for (;;) {
            auto next = m_pending.end();
            // Picks the earliest step due by the end, the end itself included. The strict
            // comparison keeps the first one queued when two are due at the same time.
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->due <= end && (next == m_pending.end() || it->due < next->due))
                    next = it;
            if (next == m_pending.end())
                break;
            // The step is taken out of the queue before it runs, since it may schedule another
            // one, and adding to a deque invalidates its iterators.
            Pending due = std::move(*next);
            m_pending.erase(next);
            m_now = due.due;
            // A step whose context object has been destroyed is dropped. This matters when a test
            // replaces its story while steps are still queued.
            if (due.context)
                due.step();
        }
        // Time reaches the end even if nothing was due, so later delays count from there.
        m_now = end;
    }
    qint64 now() const { return m_now; }

private:
    struct Pending {
        qint64 due;
        // Turns null by itself when the object is destroyed, which advance() relies on.
        QPointer<QObject> context;
        std::function<void()> step;
    };
    qint64 m_now = 0;
    std::deque<Pending> m_pending;
};

class HatchOnboarding : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The language is fixed because some expected texts, such as the first quest, are English
        // sentences.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }

    // Gives a story whose delays run on the fixture's clock. It does not restore the progress:
    // tests call restoreProgress() themselves, as saving depends on it. The callback holds the
    // fixture, so the story must not outlive it.
    std::unique_ptr<HatchOnboardingController> makeStory()
    {
        auto story = std::make_unique<HatchOnboardingController>();
        story->setAfter([this](int ms, QObject* context, std::function<void()> step) {
            clock.schedule(ms, context, std::move(step));
        });
        return story;
    }
    static std::optional<QString> storedProgress()
    {
        return AccountDefaults::string(QStringLiteral("hatchProgress"));
    }
    static QJsonObject storedObject()
    {
        // Absent or unreadable progress gives an empty object, so lookups then yield empty strings
        // and zeros. Tests that need a stored value assert it separately or compare with something
        // non-empty.
        return QJsonDocument::fromJson(storedProgress().value_or(QString()).toUtf8()).object();
    }
    // Answers with the pause after each answer.
    void interview(HatchOnboardingController& story, const QString& pace, const QString& tone, const QString& focus)
    {
        // Expects a story at the first question. Each 380 ms step ends one pause, and the last one
        // starts the hatch, so callers continue at the very beginning of the hatch.
        story.answer(pace);
        clock.advance(380);
        story.answer(tone);
        clock.advance(380);
        story.answer(focus);
        clock.advance(380);
    }
    // The salt (from 0) at which the answers hatch a companion of `rarity`.
    static qint64 saltFor(const Profile& profile, Rarity rarity)
    {
        // Searching for a salt avoids fixed ones that would go stale if the generator changed. It
        // relies on generate() giving the same result for the same answers and salt.
        for (qint64 salt = 0; salt < 5000; ++salt)
            if (generate(profile, salt).rarity == rarity)
                return salt;
        // No match among the 5000 salts tried; callers assert that the result is not negative.
        return -1;
    }

    ManualClock clock;
};

} // namespace

TEST_F(HatchOnboarding, RestoreTable)
{
    // The answers behind each row that expects a companion; they must match the pace, tone and
    // focus in those rows' JSON.
    const Profile full{Pace::swift, Tone::plain, Focus::day};
    struct Row {
        const char* name;
        std::optional<QByteArray> stored;
        QString scene;
        int question;
        bool spec;
        QString companionName;
    };
    // Broken or incomplete JSON falls back to a fresh start. An interview resumes at the first
    // open question, but a later scene with a missing answer restarts at question 0, even with the
    // pace stored, and keeps the name. A hatch resumes at its result, since its animation is not
    // picked up midway. A finished story starts at arrival but still has its companion.
    const QList<Row> rows = {
        {"nothing stored", std::nullopt, "arrival", 0, false, ""},
        {"bad JSON", QByteArray("{\"scene\":"), "arrival", 0, false, ""},
        {"a required key missing",
         QByteArray(R"({"scene":"naming","pace":"swift","tone":"plain","focus":"day","salt":0,"rerollsLeft":3,"companionName":"Momo","ownerName":""})"),
         "arrival", 0, false, ""},
        {"an answer outside its list",
         QByteArray(R"({"scene":"naming","pace":"fast","salt":0,"rerollsLeft":3,"companionName":"Momo","ownerName":"","xp":0})"),
         "arrival", 0, false, ""},
        {"a number of the wrong type",
         QByteArray(R"({"scene":"naming","salt":"0","rerollsLeft":3,"companionName":"Momo","ownerName":"","xp":0})"),
         "arrival", 0, false, ""},
        {"interview after pace",
         QByteArray(R"({"scene":"interview","pace":"swift","salt":0,"rerollsLeft":3,"companionName":"","ownerName":"","xp":0})"),
         "interview", 1, false, ""},
        {"interview after pace and tone",
         QByteArray(R"({"scene":"interview","pace":"swift","tone":"plain","salt":0,"rerollsLeft":3,"companionName":"","ownerName":"","xp":0})"),
         "interview", 2, false, ""},
        {"powers without tone",
         QByteArray(R"({"scene":"powers","pace":"swift","focus":"day","salt":0,"rerollsLeft":3,"companionName":"Momo","ownerName":"","xp":2})"),
         "interview", 0, false, "Momo"},
        {"hatch becomes reveal",
         QByteArray(R"({"scene":"hatch","pace":"swift","tone":"plain","focus":"day","salt":2,"rerollsLeft":1,"companionName":"","ownerName":"","xp":0,"extra":true})"),
         "reveal", 0, true, ""},
        {"connect",
         QByteArray(R"({"scene":"connect","pace":"swift","tone":"plain","focus":"day","salt":2,"rerollsLeft":1,"companionName":" Momo ","ownerName":"","xp":3})"),
         "connect", 0, true, " Momo "},
        {"done is never resumed",
         QByteArray(R"({"scene":"done","pace":"swift","tone":"plain","focus":"day","salt":0,"rerollsLeft":3,"companionName":"Momo","ownerName":"","xp":0})"),
         "arrival", 0, true, "Momo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one settings store, so each overwrites what the row before it left.
        AccountDefaults::setString(row.stored ? std::optional<QString>(QString::fromUtf8(*row.stored)) : std::nullopt,
                                   QStringLiteral("hatchProgress"));
        auto story = makeStory();
        story->restoreProgress();
        EXPECT_TRUE(story->restored());
        EXPECT_EQ(story->scene(), row.scene);
        EXPECT_EQ(story->question(), row.question);
        EXPECT_EQ(story->hasSpec(), row.spec);
        EXPECT_EQ(story->companionName(), row.companionName);
        // Two rows store 2 and 3 points, and these are not carried over.
        EXPECT_EQ(story->xp(), 0);
        if (row.spec) {
            // The companion itself is not in the stored JSON. It is made again from the answers
            // and the salt, so both must survive a restore.
            EXPECT_EQ(*story->spec(), generate(full, story->salt()));
        }
        // Orange until the hatch, the companion's colour after it.
        const bool beforeHatch = row.scene == "arrival" || row.scene == "interview";
        // The scene decides the tint, not the companion: the "done" row has one and is still
        // orange, because it starts at arrival.
        EXPECT_EQ(story->tint() == QColor::fromRgbF(1.0f, 0.478f, 0.102f), beforeHatch);
    }
}

TEST_F(HatchOnboarding, OwnerNameComesFromTheSettingsUnlessItIsMe)
{
    struct Row {
        std::optional<QString> global;
        QString storedOwner;
        QString expected;
    };
    // A name in the stored progress wins over the global setting. Only the exact text "Me" is
    // ignored, so " Me " with its spaces passes through.
    const QList<Row> rows = {
        {std::nullopt, "", ""},
        {QStringLiteral("Me"), "", ""},
        {QStringLiteral(" Me "), "", " Me "},
        {QStringLiteral("Jun"), "", "Jun"},
        {QStringLiteral("Jun"), "Mina", "Mina"},
    };
    for (const Row& row : rows) {
        UserDefaults::standard().setString(QStringLiteral("ownerName"), row.global);
        AccountDefaults::setString(
            QStringLiteral(R"({"scene":"arrival","salt":0,"rerollsLeft":3,"companionName":"","ownerName":")")
                + row.storedOwner + QStringLiteral(R"(","xp":0})"),
            QStringLiteral("hatchProgress"));
        auto story = makeStory();
        story->restoreProgress();
        EXPECT_EQ(story->ownerName(), row.expected) << row.global.value_or("<absent>").toStdString();
    }
}

TEST_F(HatchOnboarding, SavesCompactAfterEachStepButNotBeforeRestoreNorInDone)
{
    auto story = makeStory();
    // Without a restore, changes stay in memory, so a new story cannot overwrite progress it has
    // not read.
    story->setCompanionName(QStringLiteral("early"));
    story->openBox();
    EXPECT_FALSE(storedProgress()) << "saved before the restore";

    story = makeStory();
    story->restoreProgress();
    // Restoring alone writes nothing; the first step after it does.
    EXPECT_FALSE(storedProgress());
    story->openBox();
    ASSERT_TRUE(storedProgress());
    // None of the values stored at this point holds a space, so a space could only come from
    // indented JSON.
    EXPECT_FALSE(storedProgress()->contains(QLatin1Char(' ')));
    EXPECT_FALSE(storedProgress()->contains(QLatin1Char('\n')));
    QJsonObject saved = storedObject();
    EXPECT_EQ(saved.value("scene").toString(), "interview");
    EXPECT_FALSE(saved.contains("pace"));
    EXPECT_FALSE(saved.contains("tone"));
    EXPECT_EQ(saved.value("rerollsLeft").toInt(), 3);

    // An answer is saved at once, before the pause ends.
    story->answer("careful");
    EXPECT_EQ(storedObject().value("pace").toString(), "careful");
    EXPECT_EQ(story->question(), 0);
    // 379 ms is one short of the 380 ms pause, so the two advances pin down the exact moment.
    clock.advance(379);
    EXPECT_EQ(story->question(), 0);
    clock.advance(1);
    EXPECT_EQ(story->question(), 1);

    story->skip();
    EXPECT_EQ(story->scene(), "done");
    // The done scene is never stored: the last saved scene stays.
    EXPECT_EQ(storedObject().value("scene").toString(), "interview");
    // In the done scene a change no longer reaches the store, so the saved name stays empty.
    story->setOwnerName("Jun");
    EXPECT_EQ(storedObject().value("ownerName").toString(), "");
}

TEST_F(HatchOnboarding, ASecondAnswerDuringThePauseMovesOnOnce)
{
    auto story = makeStory();
    story->openBox();
    story->answer("careful");
    clock.advance(200);
    // The second answer replaces the first but must not add a second move.
    story->answer("swift");
    EXPECT_EQ(story->paceRaw(), "swift");
    // Long enough for both pauses, whether counted from the first answer (380) or the second
    // (580). Moving once per answer would show as question 2.
    clock.advance(1000);
    EXPECT_EQ(story->question(), 1);
    EXPECT_EQ(story->scene(), "interview");
}

TEST_F(HatchOnboarding, HatchTimingsAndConfetti)
{
    const Profile profile{Pace::careful, Tone::formal, Focus::flow};
    const qint64 epicSalt = saltFor(profile, Rarity::epic);
    const qint64 commonSalt = saltFor(profile, Rarity::common);
    ASSERT_GE(epicSalt, 0);
    ASSERT_GE(commonSalt, 0);
    // The same answers with two salts, so rarity is the only reason the confetti differs.
    for (const auto& [salt, confetti] : {std::pair{commonSalt, false}, std::pair{epicSalt, true}}) {
        SCOPED_TRACE(salt);
        AccountDefaults::setString(
            QStringLiteral(R"({"scene":"interview","pace":"careful","tone":"formal","salt":%1,"rerollsLeft":3,"companionName":"","ownerName":"","xp":0})")
                .arg(salt),
            QStringLiteral("hatchProgress"));
        auto story = makeStory();
        story->restoreProgress();
        ASSERT_EQ(story->question(), 2);
        story->answer("flow");
        clock.advance(380);
        EXPECT_EQ(story->scene(), "hatch");
        EXPECT_EQ(story->question(), 2);
        EXPECT_EQ(story->hatchPhase(), "compress");
        // Each phase is checked one millisecond before its end and at its end: 1300 ms of
        // compress, 1400 of crack and 420 of burst. The sum, 3120, is what other tests advance to
        // reach the reveal.
        clock.advance(1299);
        EXPECT_EQ(story->hatchPhase(), "compress");
        clock.advance(1);
        EXPECT_EQ(story->hatchPhase(), "crack");
        clock.advance(1399);
        EXPECT_EQ(story->hatchPhase(), "crack");
        clock.advance(1);
        EXPECT_EQ(story->hatchPhase(), "burst");
        clock.advance(419);
        EXPECT_EQ(story->scene(), "hatch");
        clock.advance(1);
        EXPECT_EQ(story->scene(), "reveal");
        EXPECT_EQ(story->confetti(), confetti);
        // Answering the last question leaves the restored salt as it was.
        EXPECT_EQ(*story->spec(), generate(profile, salt));
    }
}

TEST_F(HatchOnboarding, RerollIsFasterCountsDownAndClearsTheConfetti)
{
    const Profile profile{Pace::careful, Tone::formal, Focus::flow};
    const qint64 legendarySalt = saltFor(profile, Rarity::legendary);
    ASSERT_GE(legendarySalt, 0);
    AccountDefaults::setString(
        QStringLiteral(R"({"scene":"reveal","pace":"careful","tone":"formal","focus":"flow","salt":%1,"rerollsLeft":3,"companionName":"","ownerName":"","xp":0})")
            .arg(legendarySalt),
        QStringLiteral("hatchProgress"));
    auto story = makeStory();
    story->restoreProgress();
    ASSERT_EQ(story->scene(), "reveal");
    // Even a legendary companion gets none here, as confetti belongs to a hatch that has just
    // played.
    EXPECT_FALSE(story->confetti()) << "a restored reveal plays no confetti";
    EXPECT_EQ(story->rarityTint(), QColor(0xFF, 0xD3, 0x7A));
    // Three rerolls, leaving 2, 1 and 0. Each pass starts from the reveal that ended the one
    // before.
    for (int left = 2; left >= 0; --left) {
        story->reroll();
        // Later passes may start with confetti on, if the last reroll was epic or legendary, and
        // it has to go as soon as the next hatch starts.
        EXPECT_FALSE(story->confetti());
        EXPECT_EQ(story->rerollsLeft(), left);
        EXPECT_EQ(story->scene(), "hatch");
        // A reroll's first two phases take 0.55 of the normal time: 1300 becomes 715 and 1400
        // becomes 770. The burst keeps its 420 ms.
        clock.advance(714);
        EXPECT_EQ(story->hatchPhase(), "compress");
        clock.advance(1);
        EXPECT_EQ(story->hatchPhase(), "crack");
        clock.advance(770);
        EXPECT_EQ(story->hatchPhase(), "burst");
        clock.advance(419);
        EXPECT_EQ(story->scene(), "hatch");
        clock.advance(1);
        EXPECT_EQ(story->scene(), "reveal");
        const Rarity rarity = story->spec()->rarity;
        EXPECT_EQ(story->confetti(), rarity == Rarity::epic || rarity == Rarity::legendary);
        // Each reroll raises the salt by one: with 2 left it is the first salt plus 1, with 0 left
        // plus 3.
        EXPECT_EQ(story->salt(), legendarySalt + 3 - left);
        EXPECT_EQ(storedObject().value("rerollsLeft").toInt(), left);
    }
    // With none left, a reroll does nothing: the scene stays at the reveal and the count does not
    // go below zero.
    story->reroll();
    EXPECT_EQ(story->scene(), "reveal");
    EXPECT_EQ(story->rerollsLeft(), 0);

    story->chooseThisOne();
    EXPECT_EQ(story->scene(), "naming");
    // The name field starts with the first suggestion, so the naming scene can be passed without
    // typing.
    EXPECT_EQ(story->companionName(), story->spec()->nameCandidates.first());
}

// A skip while the interview's pause or the hatch runs is not undone by them.
TEST_F(HatchOnboarding, SkipFromArrivalAndMidHatchStays)
{
    auto story = makeStory();
    story->restoreProgress();
    story->skip();
    EXPECT_EQ(story->scene(), "done");
    // With no answers given, skipping fills in a default profile and still makes a companion, so
    // finishing has something to store.
    EXPECT_EQ(*story->spec(), generate(Profile{Pace::steady, Tone::warm, Focus::meetings}, 0));
    EXPECT_EQ(story->companionName(), story->spec()->nameCandidates.first());

    story = makeStory();
    story->restoreProgress();
    story->openBox();
    story->answer("swift");
    story->skip();
    // The pause from the answer would end within this time. It must neither leave the done scene
    // nor move the question on.
    clock.advance(1000);
    EXPECT_EQ(story->scene(), "done");
    EXPECT_EQ(story->question(), 0);

    story = makeStory();
    story->restoreProgress();
    story->openBox();
    interview(*story, "swift", "plain", "day");
    ASSERT_EQ(story->scene(), "hatch");
    // 1500 ms is inside the crack phase, which runs from 1300 to 2700, so the burst and the reveal
    // are still to come when the skip happens.
    clock.advance(1500);
    story->skip();
    // Runs well past the 3120 ms mark, so a leftover step would bring back the hatch or the
    // reveal.
    clock.advance(5000);
    EXPECT_EQ(story->scene(), "done");
    EXPECT_FALSE(story->confetti());
}

TEST_F(HatchOnboarding, NamingPowersAndConnectLeadToDone)
{
    auto story = makeStory();
    story->restoreProgress();
    story->openBox();
    interview(*story, "careful", "warm", "memory");
    clock.advance(3120);
    ASSERT_EQ(story->scene(), "reveal");
    story->chooseThisOne();
    story->setCompanionName("   ");
    EXPECT_FALSE(story->canNameIt());
    EXPECT_TRUE(story->greeting().isEmpty());
    // A blank name blocks the step itself, not just canNameIt(), so the scene does not change.
    story->nameIt();
    EXPECT_EQ(story->scene(), "naming");
    story->setCompanionName(" Momo ");
    EXPECT_TRUE(story->canNameIt());
    EXPECT_EQ(story->greeting(),
              CompanionGenesis::greeting(Profile{Pace::careful, Tone::warm, Focus::memory}, "Momo", ""));
    story->nameIt();
    EXPECT_EQ(story->scene(), "powers");
    story->powerUnlocked();
    story->powerUnlocked();
    EXPECT_EQ(story->xp(), 2);
    // Points are written to the store at once, although a restore starts again from zero.
    EXPECT_EQ(storedObject().value("xp").toInt(), 2);
    story->leavePowers();
    EXPECT_EQ(story->scene(), "connect");
    story->connectDone();
    EXPECT_EQ(story->scene(), "done");
    // The confetti marks a story that was completed; the skipped ones above end without it.
    EXPECT_TRUE(story->confetti());
    // Unlike the greeting, the quest uses the name as typed, hence two spaces on either side.
    EXPECT_EQ(story->firstQuest().value("text").toString(), "Tell  Momo  three things about yourself");
    EXPECT_EQ(story->firstQuest().value("symbol").toString(), "brain.head.profile");
}

TEST_F(HatchOnboarding, FinishStoresTheCompanionForTheCurrentAccountOnly)
{
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    // The switch comes before the story is made, so all it reads and writes belongs to the new
    // account.
    ASSERT_TRUE(AccountStore::switchTo(work.id));
    auto story = makeStory();
    story->restoreProgress();
    story->openBox();
    interview(*story, "swift", "formal", "day");
    clock.advance(3120);
    story->chooseThisOne();
    story->setCompanionName(" \tMomo\n ");
    story->setOwnerName("  \n ");
    ASSERT_TRUE(storedProgress());
    int finished = 0;
    QObject::connect(story.get(), &HatchOnboardingController::finished, [&] { ++finished; });
    // Skipping with a companion already hatched and named keeps both, as the saved values below
    // show.
    story->skip();
    story->finish();
    EXPECT_EQ(finished, 1);

    // Finishing clears the progress, so the next start does not resume this story.
    EXPECT_FALSE(storedProgress());
    EXPECT_EQ(AccountDefaults::boolean("macOnboarded"), true);
    EXPECT_EQ(AccountDefaults::string("ownerName"), std::nullopt) << "a blank owner name is not stored";
    const std::optional<HatchedCompanion> saved = HatchedCompanion::loadSaved();
    ASSERT_TRUE(saved);
    // Only spaces and tabs are trimmed from the companion's name. From the end, the space goes and
    // the line feed stops the trimming, so it stays. The owner's name loses line feeds too.
    EXPECT_EQ(saved->name, "Momo\n");
    EXPECT_EQ(saved->skinId, story->spec()->skinId);
    EXPECT_EQ(saved->profile, (Profile{Pace::swift, Tone::formal, Focus::day}));
    EXPECT_EQ(OvikSkin::current().id, story->spec()->skinId);
    // The default account stays as it was.
    EXPECT_EQ(UserDefaults::standard().boolean("macOnboarded"), std::nullopt);

    // Without a companion nothing is written, and the story still ends.
    ASSERT_TRUE(AccountStore::switchTo("default"));
    // Neither restored nor skipped, so it has no companion when it finishes.
    auto empty = makeStory();
    QObject::connect(empty.get(), &HatchOnboardingController::finished, [&] { ++finished; });
    empty->finish();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(AccountDefaults::boolean("macOnboarded"), std::nullopt);
}

TEST_F(HatchOnboarding, FinishTrimsTheOwnerName)
{
    auto story = makeStory();
    story->restoreProgress();
    story->setOwnerName("  Jun \n");
    // The skip supplies the companion; without one, finish() would store nothing, the owner's name
    // included.
    story->skip();
    story->finish();
    EXPECT_EQ(AccountDefaults::string("ownerName"), "Jun");
}

TEST_F(HatchOnboarding, ASwitchWhoseRestartFailsKeepsTheCurrentAccount)
{
    MacPermissionCoach coach(nullptr);
    MacPermissionCoach::Hooks hooks;
    int restarts = 0;
    hooks.relaunch = [&] {
        ++restarts;
        // Reports that the restart failed.
        return false;
    };
    coach.setHooks(hooks);
    // The shared pointer refers to a local object, so it is reset at the end, before the coach is
    // destroyed.
    MacPermissionCoach::setSharedForTesting(&coach);
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    const QString before = AccountStore::currentAccount().id;
    ASSERT_NE(before, work.id);
    auto story = makeStory();
    story->switchAccount(work.id);
    EXPECT_EQ(restarts, 1);
    // The restart was tried once, and its failure leaves the account where it was. Otherwise the
    // running app would go on with another account's settings.
    EXPECT_EQ(AccountStore::currentAccount().id, before);
    MacPermissionCoach::setSharedForTesting(nullptr);
}

TEST_F(HatchOnboarding, OtherAccountsLeaveOutTheCurrentOne)
{
    auto story = makeStory();
    EXPECT_TRUE(story->otherAccounts().isEmpty());
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    // The same story lists the new account, so the list is built on each call and not kept from
    // its creation.
    const QVariantList accounts = story->otherAccounts();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().toMap().value("id").toString(), work.id);
    EXPECT_EQ(accounts.first().toMap().value("name").toString(), "Work");
}
