// The vitals relay exchange: two desktops (own day folders and skip maps) and
// a phone sharing one repository on the fake contents API.
#include "FocusTestSupport.h"

#include "Store/GitHubRelay.h"

#include "AwaitTask.h"
#include "FakeContentsApi.h"
#include "FakeHttpServer.h"

#include <QtConcurrent/QtConcurrentRun>

using namespace ovik;
using namespace ovik::test;

namespace {

// Each test runs real exchanges between day files on disk and a fake contents API behind an
// in-process HTTP server. A Desk is one desktop with its own folder and settings under the
// temporary home, so two desks can learn of each other only through the repository. sync() carries
// one exchange for a desk, while phoneWrites() puts a file straight into the repository, as
// another device would. The fixture's now is the clock for those exchanges, and a test moves it
// forward by assigning it. The last two tests leave the server out and call the day files' merge
// and update directly.
struct Desk {
    Desk(const QString& name, const TempHome& home)
        : files(home.root() + "/" + name + "/vitals")
        , settings(home.root() + "/" + name + "/settings.conf")
    {
        // Only the desk's own directory is made here. The vitals folder below it is left to the
        // day files, so a test can also see that nothing was written there.
        QDir().mkpath(home.root() + "/" + name);
    }
    VitalsDayFiles files;
    UserDefaults settings;
};

MealEntry meal(const char* label, const QDateTime& at)
{
    MealEntry m;
    m.id = QUuid::createUuid();
    m.at = at;
    m.label = QString::fromLatin1(label);
    m.calories = 600;
    m.loggedBy = "mac";
    return m;
}

class VitalsRelayTest : public FocusTest {
protected:
    void SetUp() override
    {
        FocusTest::SetUp();
        // The server must be listening before sync() asks it for its base URL, and the fake API is
        // built on top of it.
        ASSERT_TRUE(server.listen());
        api = std::make_unique<FakeContentsApi>(server);
    }

    // Returns what the engine reports: true when the exchange changed the desk's local days, false
    // when it only pushed, found nothing new or failed.
    bool sync(Desk& desk, bool share = true)
    {
        // A new relay object for each exchange, so whatever must be remembered from one to the
        // next has to live in the desk's settings or files.
        GitHubRelay relay(api->token(), api->repo(), server.baseUrl());
        return awaitTask(VitalsEngine::syncRelay(relay, "mac", share, now, QTimeZone::utc(), desk.settings, desk.files));
    }

    void phoneWrites(const DailyVitals& day)
    {
        api->writeFile("vitals/" + day.day + ".json", day.encoded(), "vitals sync from iphone");
    }

    // Counts from the last clearRequests(), or from the start of the test if there was none.
    int countRequests(const QByteArray& method) const
    {
        int n = 0;
        for (const HttpRequest& r : server.requests())
            n += r.method == method ? 1 : 0;
        return n;
    }

    QDateTime now = utc(2026, 3, 10, 14);
    FakeHttpServer server;
    // Declared after the server and therefore destroyed before it, so the server outlives the API
    // that was built on it.
    std::unique_ptr<FakeContentsApi> api;
};

TEST_F(VitalsRelayTest, TwoDesktopsAndThePhoneConvergeOnOneDay)
{
    Desk a("a", home()), b("b", home());
    phoneWrites(measuredDay("2026-03-10", utc(2026, 3, 10, 7)));

    // A logs a meal and a focus session, then exchanges.
    a.files.updateDay("2026-03-10", [&](DailyVitals& d) { VitalsEngine::appendMeal(meal("lunch", utc(2026, 3, 10, 12)), d, now); }, now);
    a.files.updateDay("2026-03-10", [&](DailyVitals& d) {
        d.focusSessions.append({QUuid::createUuid(), utc(2026, 3, 10, 9), utc(2026, 3, 10, 10), "solm", 1, 2});
    }, now);
    EXPECT_TRUE(sync(a));
    const DailyVitals merged = *a.files.loadDay("2026-03-10");
    // A logged only a meal and a session, so the heart rate can only have come from the phone's
    // copy.
    EXPECT_EQ(merged.metrics.restingHeartRate, 58);
    EXPECT_EQ(merged.meals.size(), 1);
    EXPECT_EQ(merged.focusSessions.size(), 1);
    const QByteArray onRelay = *api->file("vitals/2026-03-10.json");
    // What went up is the merged day, not just A's own part: the phone's measures, the meal and
    // the session.
    EXPECT_EQ(*DailyVitals::decode(onRelay), merged);
    EXPECT_EQ(api->commitMessages().last(), "vitals sync from mac");

    // B pulls what A pushed.
    EXPECT_TRUE(sync(b));
    EXPECT_EQ(*b.files.loadDay("2026-03-10"), merged);

    // The phone rewrites the day with more measures; both take it.
    DailyVitals rewritten = measuredDay("2026-03-10", utc(2026, 3, 10, 15));
    rewritten.metrics.respiratoryRate = 14;
    rewritten.metrics.hrv = {HRVReading{utc(2026, 3, 10, 6), 48}};
    phoneWrites(rewritten);
    // Moves the clock past the rewrite's 15:00 stamp.
    now = utc(2026, 3, 10, 16);
    sync(a);
    sync(b);
    // A goes a second time to pick up anything B pushed after A's first turn.
    sync(a);
    const DailyVitals onA = *a.files.loadDay("2026-03-10");
    const DailyVitals onB = *b.files.loadDay("2026-03-10");
    EXPECT_EQ(onA.contentFingerprint(), onB.contentFingerprint());
    EXPECT_EQ(onA.metrics.respiratoryRate, 14);
    EXPECT_EQ(onA.meals.size(), 1);
    EXPECT_EQ(onA.focusSessions.size(), 1);

    // Nothing changed: one listing, no download, no upload.
    server.clearRequests();
    EXPECT_FALSE(sync(a));
    EXPECT_FALSE(sync(b));
    // One listing for each of the two desks.
    EXPECT_EQ(countRequests("GET"), 2);
    EXPECT_EQ(countRequests("PUT"), 0);
}

TEST_F(VitalsRelayTest, AStaleShaSettlesAtTheNextExchange)
{
    Desk a("a", home()), b("b", home());
    phoneWrites(measuredDay("2026-03-10", utc(2026, 3, 10, 7)));
    // Both desks start from the same relayed version, so the conflict below comes only from the
    // meals added after it.
    sync(a);
    sync(b);

    // Both log a meal; A's push lands between B's listing and B's write.
    a.files.updateDay("2026-03-10", [&](DailyVitals& d) { VitalsEngine::appendMeal(meal("a-lunch", utc(2026, 3, 10, 12)), d, now); }, now);
    b.files.updateDay("2026-03-10", [&](DailyVitals& d) { VitalsEngine::appendMeal(meal("b-tea", utc(2026, 3, 10, 15)), d, now); }, now);
    bool pushedA = false;
    // The hook runs inside B's exchange, after B has listed the repository. The flag is set before
    // the nested write, so A's version goes in once and a further call returns at once.
    api->beforeWrite = [&](const QString&) {
        if (pushedA)
            return;
        pushedA = true;
        DailyVitals fromA = *a.files.loadDay("2026-03-10");
        api->writeFile("vitals/2026-03-10.json", fromA.encoded(), "vitals sync from mac");
    };
    sync(b);  // refused with 409: nothing recorded
    api->beforeWrite = nullptr;
    // The one meal is A's lunch; B's tea was refused and is still only in B's own file.
    EXPECT_EQ(DailyVitals::decode(*api->file("vitals/2026-03-10.json"))->meals.size(), 1);

    sync(b);  // pulls A's version, merges, pushes both meals
    EXPECT_EQ(DailyVitals::decode(*api->file("vitals/2026-03-10.json"))->meals.size(), 2);
    sync(a);
    EXPECT_EQ(a.files.loadDay("2026-03-10")->meals.size(), 2);
}

TEST_F(VitalsRelayTest, SharingOffOnlyPullsAndOldDaysAreNeverPushed)
{
    Desk a("a", home());
    // With now at March 10, this day is one day old and the next one is 18 days old, which puts it
    // beyond the 14-day limit.
    a.files.saveDay(measuredDay("2026-03-09", now, "mac"));
    a.files.saveDay(measuredDay("2026-02-20", now, "mac"));  // outside the two weeks
    EXPECT_FALSE(sync(a, false));
    EXPECT_TRUE(api->paths("vitals").isEmpty());
    // With sharing off no pushed hash is noted either, so the day still counts as unsent when
    // sharing is turned on.
    EXPECT_FALSE(a.settings.contains(VitalsEngine::relayPushedHashesKey));

    EXPECT_FALSE(sync(a, true));  // only pushes: no reload needed
    EXPECT_EQ(api->paths("vitals"), QStringList{"vitals/2026-03-09.json"});

    // Same content with a new stamp: not pushed again.
    a.files.updateDay("2026-03-09", [&](DailyVitals& d) { d.updatedAt = now.addSecs(60); }, now);
    const int commits = api->commitCount();
    sync(a);
    EXPECT_EQ(api->commitCount(), commits);
}

TEST_F(VitalsRelayTest, ARelayedDayThatIsNotADateWritesNothing)
{
    Desk a("a", home());
    DailyVitals evil = measuredDay("2026-03-10", now);
    QByteArray bytes = evil.encoded();
    // The file name stays harmless and only the day inside the text points upwards. If that day
    // were used as a file name, the write would land in the desk's own directory, one level above
    // vitals.
    bytes.replace("\"2026-03-10\"", "\"../x\"");
    api->writeFile("vitals/x.json", bytes);
    api->writeFile("vitals/junk.json", "not json");
    EXPECT_FALSE(sync(a));
    EXPECT_FALSE(QDir(a.files.folder()).exists() && !QDir(a.files.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(home().root() + "/a/x.json"));

    // The listing failing ends the exchange at once.
    api->intercept = [](const HttpRequest&, const QString&) { return std::optional<HttpReply>(HttpReply::json("{}", 500)); };
    // A valid day of today is waiting to be pushed, so the empty repository at the end shows that
    // the failed listing stopped the upload.
    a.files.saveDay(measuredDay("2026-03-10", now, "mac"));
    EXPECT_FALSE(sync(a));
    api->intercept = nullptr;
    EXPECT_FALSE(api->file("vitals/2026-03-10.json"));
}

TEST_F(VitalsRelayTest, AMergeRacingLocalMealsKeepsEveryChange)
{
    Desk a("a", home());
    a.files.saveDay(measuredDay("2026-03-10", now, "mac"));
    constexpr int rounds = 40;
    // The worker thread merges relayed copies while this thread adds local meals to the same day
    // file.
    QFuture<void> merges = QtConcurrent::run([&] {
        for (int i = 0; i < rounds; ++i) {
            DailyVitals relayed = measuredDay("2026-03-10", now.addSecs(i), "iphone");
            // Each copy holds just its own round's meal, so earlier phone meals last only if every
            // merge joins instead of replacing.
            relayed.meals = {meal("phone", now.addSecs(i))};
            a.files.mergeRelayedDay(relayed);
        }
    });
    for (int i = 0; i < rounds; ++i)
        a.files.updateDay("2026-03-10", [&](DailyVitals& d) { VitalsEngine::appendMeal(meal("desk", now.addSecs(i)), d, now); }, now);
    merges.waitForFinished();
    // 40 phone meals and 40 desk meals, each with its own id, make 80. One lost read-modify-write
    // would lower the count.
    EXPECT_EQ(a.files.loadDay("2026-03-10")->meals.size(), 2 * rounds);
}

// A local day file cut short (a crash, a full disk) is never simply replaced
// by another device's copy, nor by a new day at the next local change: the
// file is kept aside and what of it reads is joined.
TEST_F(VitalsRelayTest, ADayFileCutShortIsKeptAsideAndWhatReadsIsMerged)
{
    struct Case {
        const char* name;
        bool relayed;       // the change is a relayed copy, else a local meal
        const char* cutBefore;  // the file ends just before this text
        int occurrence;         // of that text, counted from 1
        int deskMealsKept;
    };
    const QList<Case> cases{
        {"relayed, cut after the meals", true, "\"metrics\"", 1, 3},
        {"relayed, cut inside the third meal", true, "\"label\"", 3, 2},
        {"local meal, cut after the meals", false, "\"metrics\"", 1, 3},
        {"local meal, cut inside the second meal", false, "\"label\"", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk a(QString::fromLatin1(c.name).replace(' ', '-').remove(','), home());
        DailyVitals day = measuredDay("2026-03-10", now.addSecs(-3600), "mac");
        for (const char* label : {"desk one", "desk two", "desk three"})
            day.meals.append(meal(label, now.addSecs(-7200)));
        a.files.saveDay(day);
        const QString path = a.files.folder() + "/2026-03-10.json";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        qsizetype at = -1;
        // Each search starts one past the last hit. For the third "label" the cut leaves two whole
        // meals and the beginning of a third, so two are expected back.
        for (int i = 0; i < c.occurrence; ++i)
            at = whole.indexOf(c.cutBefore, at + 1);
        ASSERT_GT(at, 0);
        const QByteArray cut = whole.left(at);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(cut);
        file.close();
        // Makes sure the cut text really no longer loads; otherwise the case would test an
        // ordinary merge.
        ASSERT_FALSE(a.files.loadDay("2026-03-10"));

        if (c.relayed) {
            DailyVitals phone = measuredDay("2026-03-10", now, "iphone");
            phone.meals = {meal("phone", now)};
            EXPECT_TRUE(a.files.mergeRelayedDay(phone));
        } else {
            a.files.updateDay("2026-03-10", [&](DailyVitals& d) { VitalsEngine::appendMeal(meal("phone", now), d, now); },
                              now);
        }
        const std::optional<DailyVitals> merged = a.files.loadDay("2026-03-10");
        ASSERT_TRUE(merged);
        QStringList labels;
        for (const MealEntry& m : merged->meals)
            labels << m.label;
        QStringList expected{"desk one", "desk two", "desk three"};
        expected = expected.mid(0, c.deskMealsKept);
        expected << "phone";
        labels.sort();
        expected.sort();
        EXPECT_EQ(labels, expected);

        const QStringList aside = QDir(a.files.folder()).entryList({"2026-03-10.json.unreadable-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(a.files.folder() + "/" + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The file set aside must hold the damaged bytes exactly as they were, not a repaired or
        // re-encoded form.
        EXPECT_EQ(kept.readAll(), cut);
    }
}

} // namespace
