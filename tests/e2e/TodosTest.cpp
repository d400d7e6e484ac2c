// The to-dos in the running program: the start-up classifies again the open
// to-dos whose classification failed at an earlier launch; the program's
// tick retires stale suggestions; the rail follows the autonomy level chosen
// in Settings at once; due dates read as days of the user's own zone, also
// at the day's edge.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"

#include <QDateTime>
#include <QHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <utility>

#include <sqlite3.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QByteArray kUid = "6f1c2a9e4b3d4c8e9a7b1c2d3e4f5a6b";

QByteArray classification(const QJsonObject& input = {{"actionKind", "research"},
                                                        {"urgency", "today"},
                                                        {"rationale", "A read-only lookup."},
                                                        {"executionPlan", "Search fares."}})
{
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"},
                                                                        {"name", "classify_task"}, {"input", input}}}},
                                     {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}})
        .toJson(QJsonDocument::Compact);
}

using Todos = OvikE2eTest;

} // namespace

// A to-do left with the no-key rationale, then a key in the key ring: the
// next launch has it classified by the (fake) service, and only that one.
TEST_F(Todos, StartUpRetryClassifiesATodoThatHadNoKey)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, sourceRaw) "
                        "VALUES (X'" + kUid + "', 'Compare flights', '', 'open', 'manual', "
                        "'No Anthropic key (add one in Settings)', 'user'), "
                        "(X'00000000000000000000000000000001', 'Call the bank', '', 'open', 'manual', "
                        "'Needs you in person.', 'user')"));

    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-todos"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(classification()); });

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForTrace("^todos: retrying 1 classifications$"));
    ASSERT_TRUE(waitForTrace("^todos: classified 6f1c2a9e-4b3d-4c8e-9a7b-1c2d3e4f5a6b as research$"));
    ASSERT_TRUE(stop());

    ASSERT_EQ(anthropic.requestCount(), 1);
    const test::HttpRequest request = anthropic.requests().first();
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-e2e-todos");
    EXPECT_TRUE(request.body.contains("Compare flights"));

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> rows = store.rows(
        "SELECT title, actionKindRaw, urgencyRaw, autonomyRationale, detail, stateRaw FROM TodoTask ORDER BY title");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{"Call the bank", "manual", "soon", "Needs you in person.", "", "open"}));
    EXPECT_EQ(rows[1], (QVariantList{"Compare flights", "research", "today", "A read-only lookup.", "Search fares.", "open"}));
}

// A suggestion nobody touched for four days and the user's own to-do of the
// same age: the program's tick (it runs without a relay too) retires only
// the suggestion.
TEST_F(Todos, TheTickRetiresAStaleSuggestion)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    const QByteArray fourDaysAgo =
        QByteArray::number(QDateTime::currentMSecsSinceEpoch() - qint64(4) * 24 * 3600 * 1000);
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, createdAt, updatedAt, stateRaw, actionKindRaw, "
                        "autonomyRationale, sourceRaw) VALUES "
                        "(X'" + kUid + "', 'Book the venue', '', " + fourDaysAgo + ", " + fourDaysAgo
                            + ", 'open', 'manual', '', 'meeting'), "
                        "(X'00000000000000000000000000000001', 'Call the bank', '', " + fourDaysAgo + ", "
                            + fourDaysAgo + ", 'open', 'manual', '', 'user')"));
    // The first launch swept the empty store; the next sweep is due seven
    // hours later.
    settings().setDouble(QStringLiteral("todoTriageLastSweep"),
                         double(QDateTime::currentSecsSinceEpoch() - 7 * 3600));

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^todo triage: retired 1 stale/duplicate suggestions$"));
    ASSERT_TRUE(stop());

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> rows = store.rows("SELECT title, stateRaw FROM TodoTask ORDER BY title");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{"Book the venue", "trashed"}));
    EXPECT_EQ(rows[1], (QVariantList{"Call the bank", "open"}));
}

namespace {

// The row of the to-do rail titled `title`.
std::optional<test::ProbeItem> railRow(const test::ScreenProbe& seen, const QString& title)
{
    const std::optional<test::ProbeItem> rail = seen.item("companionTodoRail");
    if (!rail)
        return std::nullopt;
    for (const test::ProbeItem& row : seen.itemsNamed("todoTaskRow", rail->window))
        if (seen.liesInside(row, *rail) && seen.itemInside(row, "titleLabel", title))
            return row;
    return std::nullopt;
}

} // namespace

// Two of the user's to-dos, a lookup (run from "Read & organize only" up)
// and a draft (from "Draft only" up): each level picked in Settings › OVIK
// Autonomy shows at once in the rail's header and in which rows offer Toss,
// with no to-do changed in between.
TEST_F(Todos, TheRailFollowsTheAutonomyLevelAtOnce)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, sourceRaw) "
                        "VALUES (X'" + kUid + "', 'Compare flights', '', 'open', 'research', 'A lookup.', 'user'), "
                        "(X'00000000000000000000000000000001', 'Draft the invite', '', 'open', 'draft', "
                        "'A draft to send.', 'user')"));
    ASSERT_TRUE(start());

    // The header's level and the titles of the rows offering Toss.
    const auto railShows = [&](const QString& level, const QStringList& tossing) {
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> header = seen.item("levelLabel");
                if (!header || header->text != level)
                    return false;
                for (const QString& title : {QStringLiteral("Compare flights"), QStringLiteral("Draft the invite")}) {
                    const std::optional<test::ProbeItem> row = railRow(seen, title);
                    if (!row || bool(seen.itemInside(*row, "tossButton")) != tossing.contains(title))
                        return false;
                }
                return true;
            },
            "the rail under " + level + " with Toss on " + tossing.join(", "));
    };
    ASSERT_TRUE(railShows("Read & organize only", {"Compare flights"}));

    struct Step {
        const char* choice;
        qint64 stored;
        QStringList tossing;
    };
    const QList<Step> steps{
        {"Draft only", 2, {"Compare flights", "Draft the invite"}},
        {"Off (suggestions only)", 0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.choice);
        ASSERT_TRUE(clickItemNamed("settingsButton", "OVIK"));
        const std::optional<test::ProbeItem> form = waitForItem("settingsForm");
        ASSERT_TRUE(form) << "no settings form";
        // The wheel turns over the form's right margin, towards the autonomy
        // picker (a busy machine's late looks can let it pass by), until the
        // picker stands still in view, whole.
        const QPoint margin(int(form->screenRect.right()) - 4, int(form->screenRect.center().y()));
        std::optional<test::ProbeItem> box;
        std::optional<QRectF> last;
        ASSERT_TRUE(waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const std::optional<test::ProbeItem> picker = seen.item("autonomyPicker");
                box = picker ? seen.itemInside(*picker, "pickerBox") : std::nullopt;
                const std::optional<QRectF> before = std::exchange(last, std::nullopt);
                if (box && box->visibleRect() == box->rect && seen.insideWindow(*box)) {
                    last = box->screenRect;
                    return last == before;
                }
                const bool above = box && box->screenRect.center().y() < form->screenRect.center().y();
                display().wheel(margin.x(), margin.y(), above ? -1 : 1);
                return false;
            },
            kWaitTimeoutMs))
            << "the autonomy picker did not come into view";
        clickItem(*box);
        std::optional<test::ProbeItem> choice;
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                for (const test::ProbeItem& item : seen.items)
                    if (item.text == QLatin1String(step.choice) && item.objectName != QLatin1String("pickerBox")
                        && seen.insideWindow(item))
                        choice = item;
                return choice.has_value();
            },
            QString("the choice ") + step.choice));
        clickItem(*choice);
        ASSERT_TRUE(waitFor([&] { return settings().integer("autonomyLevel") == step.stored; }, kWaitTimeoutMs));
        ASSERT_TRUE(clickItemNamed("settingsDone"));
        ASSERT_TRUE(waitForItemGone("settingsSheet"));
        EXPECT_TRUE(railShows(step.choice, step.tossing));
    }
    ASSERT_TRUE(stop());
}

// The rail's "Handled for you" lists what the program ran, not what the
// user ticked off: a to-do of the user's ticked in the rail is done in the
// store and stays out of the list, and the age of the handled row beside it
// moves on while it shows.
TEST_F(Todos, ATickedOffTodoIsNotHandledForYouAndTheHandledAgesMoveOn)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QByteArray ranAt = QByteArray::number(QDateTime::currentMSecsSinceEpoch() - 20 * 1000);
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, createdAt, updatedAt, stateRaw, actionKindRaw, "
                        "autonomyRationale, sourceRaw, resultMarkdown) VALUES "
                        "(X'" + kUid + "', 'Buy milk', '', " + now + ", " + now + ", 'open', 'manual', '', 'user', NULL), "
                        "(X'00000000000000000000000000000001', 'Research prices', '', " + ranAt + ", " + ranAt
                            + ", 'done', 'research', '', 'gmail', 'Prices are up.')"));
    ASSERT_TRUE(start());

    // The titles and ages of the handled rows in the rail.
    const auto handled = [](const test::ScreenProbe& seen) {
        QList<std::pair<QString, QString>> rows;
        const std::optional<test::ProbeItem> rail = seen.item("companionTodoRail");
        for (const test::ProbeItem& row : rail ? seen.itemsNamed("handledTodoRow", rail->window) : QList<test::ProbeItem>()) {
            const std::optional<test::ProbeItem> title = seen.itemInside(row, "handledTitle");
            const std::optional<test::ProbeItem> age = seen.itemInside(row, "handledAgo");
            rows.append({title ? title->text : QString(), age ? age->text : QString()});
        }
        return rows;
    };
    std::optional<test::ProbeItem> tick;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> milk = railRow(seen, "Buy milk");
            tick = milk ? seen.itemInside(*milk, "completeButton") : std::nullopt;
            return tick && handled(seen).size() == 1;
        },
        "the user's to-do with its tick, and one handled row"));
    clickItem(*tick);
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT stateRaw FROM TodoTask WHERE title = 'Buy milk'").toString() == "done";
        },
        kWaitTimeoutMs))
        << "the tick did not reach the store";
    ASSERT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return !railRow(seen, "Buy milk"); },
                              "the ticked to-do gone from the open list"));

    QList<std::pair<QString, QString>> first;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            first = handled(seen);
            return !first.isEmpty();
        },
        "the handled rows"));
    ASSERT_EQ(first.size(), 1) << first.last().first.toStdString();
    EXPECT_EQ(first[0].first, "Research prices");
    EXPECT_TRUE(first[0].second.endsWith(" seconds ago")) << first[0].second.toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "handled");
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const QList<std::pair<QString, QString>> later = handled(seen);
            return later.size() == 1 && later[0].first == "Research prices" && later[0].second != first[0].second
                && later[0].second.endsWith(" ago");
        },
        "the handled row's age moving on from " + first[0].second));
    EXPECT_TRUE(stop());
}

namespace {

// What the due label of each row in `titles` reads in the rail ("" for a
// row without one, absent for a title without a row).
QHash<QString, QString> dueLabels(const test::ScreenProbe& seen, const QStringList& titles)
{
    QHash<QString, QString> labels;
    for (const QString& title : titles)
        if (const std::optional<test::ProbeItem> row = railRow(seen, title)) {
            const std::optional<test::ProbeItem> due = seen.itemInside(*row, "dueLabel");
            labels.insert(title, due ? due->text : QString());
        }
    return labels;
}

QByteArray msAt(const QDate& day, const QTime& time)
{
    return QByteArray::number(QDateTime(day, time).toMSecsSinceEpoch());
}

// One of the user's open to-dos due at `dueMs`.
QByteArray todoRow(int n, const char* title, const QByteArray& dueMs)
{
    return "(X'" + QByteArray::number(n).rightJustified(32, '0') + "', '" + title
        + "', '', 'open', 'manual', 'Needs you.', 'user', " + dueMs + ")";
}

std::string describe(const QHash<QString, QString>& labels)
{
    QStringList parts;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        parts.append(it.key() + ": " + it.value());
    parts.sort();
    return parts.join("; ").toStdString();
}

} // namespace

// Half a minute after midnight in Korea, when UTC still has yesterday's
// afternoon: to-dos due in the first and last minute of the local day read
// "Today", one due in yesterday's last minute "1 day overdue", one due at the
// next midnight "Tomorrow"; and a to-do the user adds, whose deadline the
// classifier gives as today's date (it is told the local day), reads "Today".
TEST_F(Todos, JustAfterMidnightInKoreaTheDueLabelsAreTheLocalDays)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    ASSERT_TRUE(useClock({.local = QTime(0, 0, 30), .name = "KST"}));
    const QDate today = QDate::currentDate();
    ASSERT_NE(QDateTime::currentDateTimeUtc().date(), today) << "UTC is not still on yesterday";

    struct Due {
        const char* title;
        QByteArray dueMs;
        QString label;
    };
    const QList<Due> dues{
        {"File the report", msAt(today.addDays(-1), QTime(23, 59, 59)), "1 day overdue"},
        {"Pay the rent", msAt(today, QTime(0, 0)), "Today"},
        {"Water the plants", msAt(today, QTime(23, 59)), "Today"},
        {"Book the dentist", msAt(today.addDays(1), QTime(0, 0)), "Tomorrow"},
    };
    QByteArray values;
    QStringList titles;
    QHash<QString, QString> expected;
    for (const Due& due : dues) {
        values += (values.isEmpty() ? "" : ", ") + todoRow(int(titles.size()) + 1, due.title, due.dueMs);
        titles.append(due.title);
        expected.insert(due.title, due.label);
    }
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, "
                        "sourceRaw, dueAt) VALUES " + values));

    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-todos"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    const QString day = today.toString("yyyy-MM-dd");
    anthropic.setFallback([day](const test::HttpRequest&) {
        return test::HttpReply::json(classification({{"actionKind", "manual"},
                                                     {"urgency", "today"},
                                                     {"rationale", "Only you can go."},
                                                     {"executionPlan", "Go to the office."},
                                                     {"dueDate", day}}));
    });

    ASSERT_TRUE(start());
    QHash<QString, QString> seenLabels;
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            seenLabels = dueLabels(seen, titles);
            return seenLabels == expected;
        },
        "the seeded to-dos' due labels"))
        << describe(seenLabels);

    ASSERT_TRUE(clickItemNamed("quickAddField", "OVIK"));
    display().typeText("Renew the passport");
    display().tap(0xff0d);  // Return
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            seenLabels = dueLabels(seen, {"Renew the passport"});
            return seenLabels.value("Renew the passport") == "Today";
        },
        "the added to-do due today"))
        << describe(seenLabels);
    keepScreenshot(waitForWindow("^OVIK$"), "due-after-midnight");
    ASSERT_TRUE(stop());

    ASSERT_EQ(anthropic.requestCount(), 1);
    const QByteArray body = anthropic.requests().first().body;
    EXPECT_TRUE(body.contains("Today is " + day.toUtf8())) << body.toStdString();
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_EQ(store.value("SELECT dueAt FROM TodoTask WHERE title = 'Renew the passport'").toLongLong(),
              today.startOfDay().toMSecsSinceEpoch());
}

// A minute and a half before midnight in Korea: the rows read "Tomorrow",
// "Today" and "in 2 days"; once midnight has passed, the same rows, still on
// screen, read "Today", "1 day overdue" and "Tomorrow".
TEST_F(Todos, TheDueLabelsMoveOnAtMidnight)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    ASSERT_TRUE(useClock({.local = QTime(23, 58, 30), .name = "KST"}));
    const QDate before = QDate::currentDate();

    struct Due {
        const char* title;
        QByteArray dueMs;
        QString beforeMidnight;
        QString afterMidnight;
    };
    const QList<Due> dues{
        {"Pay the rent", msAt(before, QTime(12, 0)), "Today", "1 day overdue"},
        {"Book the dentist", msAt(before.addDays(1), QTime(0, 0)), "Tomorrow", "Today"},
        {"Renew the lease", msAt(before.addDays(2), QTime(9, 0)), "in 2 days", "Tomorrow"},
    };
    QByteArray values;
    QStringList titles;
    QHash<QString, QString> beforeMidnight;
    QHash<QString, QString> afterMidnight;
    for (const Due& due : dues) {
        values += (values.isEmpty() ? "" : ", ") + todoRow(int(titles.size()) + 1, due.title, due.dueMs);
        titles.append(due.title);
        beforeMidnight.insert(due.title, due.beforeMidnight);
        afterMidnight.insert(due.title, due.afterMidnight);
    }
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, "
                        "sourceRaw, dueAt) VALUES " + values));

    ASSERT_TRUE(start());
    QHash<QString, QString> seenLabels;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            seenLabels = dueLabels(seen, titles);
            return seenLabels == beforeMidnight;
        },
        "the due labels before midnight"))
        << describe(seenLabels);
    ASSERT_EQ(QDate::currentDate(), before) << "the rail showed only after midnight";

    // Until the clock has passed midnight and then some.
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            seenLabels = dueLabels(seen, titles);
            return seenLabels == afterMidnight;
        },
        "the due labels after midnight",
        int(QDateTime::currentDateTime().msecsTo(before.addDays(1).startOfDay())) + 2 * kWaitTimeoutMs))
        << describe(seenLabels);
    EXPECT_TRUE(stop());
}
