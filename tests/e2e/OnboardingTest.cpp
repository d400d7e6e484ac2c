// The first-run story in the running program: a fresh home starts in it,
// keys and clicks walk it to the home window, and what it stores sends the
// next start straight home; a store that already holds a recording skips it.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/AccountDefaults.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

    // Clicks along a line of points until the trace gains a line matching
    // `pattern`: where exactly a chip or a button sits depends on the fonts,
    // so the points are tried in turn, as a user's pointer would find it.
    ::testing::AssertionResult clickUntil(const QList<QPoint>& points, const QString& pattern)
    {
        const std::optional<XDisplay::Window> w = mainWindow();
        if (!w)
            return ::testing::AssertionFailure() << "no main window";
        const qsizetype before = traced(pattern);
        for (const QPoint& p : points) {
            display().click(w->x + p.x(), w->y + p.y());
            if (waitFor([&] { return traced(pattern) > before; }, 1500))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no click reached " << pattern.toStdString();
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
    keepScreenshot(display().grab(*w), "arrival");

    // Return opens the box.
    ASSERT_TRUE(returnInto("interview"));
    // The progress is saved at once (the file reaches the disk a moment later).
    EXPECT_TRUE(waitFor(
        [&] {
            return AccountDefaults::string("hatchProgress", settings()).value_or(QString()).contains("\"interview\"");
        },
        kWaitTimeoutMs));

    // Three answers, each a click on a chip: down the middle of the window.
    QList<QPoint> column;
    for (int dy = -120; dy <= 200; dy += 16)
        column.append(QPoint(w->width / 2, w->height / 2 + dy));
    for (int answer = 0; answer < 3; ++answer) {
        ASSERT_TRUE(clickUntil(column, "^onboarding: answer ")) << "answer " << answer;
        // The next question comes a moment after an answer.
        if (answer < 2) {
            ASSERT_TRUE(waitForTrace(QStringLiteral("^onboarding: question %1$").arg(answer + 1)));
        }
    }
    ASSERT_TRUE(waitForTrace("^onboarding: scene hatch$"));
    ASSERT_TRUE(waitForTrace("^onboarding: scene reveal$"));

    // Return is "This one", then "Name it", then the powers' bottom button.
    ASSERT_TRUE(returnInto("naming"));
    ASSERT_TRUE(returnInto("powers"));
    // The wiki card is awake the moment it shows.
    EXPECT_TRUE(waitForTrace("^onboarding: power wiki awake$"));
    ASSERT_TRUE(returnInto("connect"));

    // "Later", right of the connect button at the foot of the window.
    QList<QPoint> row;
    for (int dx = 40; dx <= 260; dx += 14)
        for (int up : {50, 44, 56})
            row.append(QPoint(w->width / 2 + dx, w->height - up));
    ASSERT_TRUE(clickUntil(row, "^onboarding: scene done$"));

    // Return starts with the companion: the home window takes over.
    display().tap(XK_Return);
    ASSERT_TRUE(waitForTrace("^onboarding: finished$"));
    EXPECT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(stop());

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
