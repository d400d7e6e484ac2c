// The record screen's buttons: start reaches the recorder; stop uses the
// plain owner-name setting and hands a saved recording on, and nothing else.
#include "App/Recording/RecordScreen.h"
#include "Core/SkinPalette.h"
#include "Core/UserDefaults.h"
#include "Store/RecordingSession.h"

#include "ContextTestSupport.h"

#include <QSignalSpy>

using namespace ovik;

namespace {

// Drives a RecordScreen through fake hooks and checks what its start and stop actions pass on. The
// hooks built by the helper write into locals of each test, so a test reads those locals
// afterwards instead of needing a real recorder. Stopping is awaited to its result, while starting
// is a plain call whose effect is checked right after it returns. Two further tests cover a screen
// without hooks and the colour it takes from the current skin.
class RecordScreenTest : public ovik::test::TempHomeTest {};

struct Stops {
    QStringList ownerNames;
    RecordingSession* answer = nullptr;
};

// The hooks keep references to all three arguments, so the caller declares these before the screen
// that stores the hooks.
RecordScreen::Hooks hooks(Stops& stops, QList<RecordingSession*>& saved, int& starts)
{
    RecordScreen::Hooks h;
    h.start = [&starts]() -> QCoro::Task<> {
        ++starts;
        co_return;
    };
    h.stop = [&stops](QString ownerName) -> QCoro::Task<RecordingSession*> {
        stops.ownerNames << ownerName;
        co_return stops.answer;
    };
    h.onSaved = [&saved](RecordingSession* session) { saved << session; };
    return h;
}

} // namespace

TEST_F(RecordScreenTest, StopHandsASavedRecordingOnWithThePlainOwnerName)
{
    struct Case {
        const char* name;
        // No value means the key is absent, which gives "Me"; an empty string counts as a stored
        // name and is sent as it is.
        std::optional<QString> ownerSetting;  // the plain key
        bool saves;
        QString sentName;
    };
    const QList<Case> cases{
        {"nothing stored", std::nullopt, true, "Me"},
        {"a stored name", "Dana", true, "Dana"},
        {"an empty name stays empty", "", true, ""},
        {"a stop that saves nothing", "Dana", false, "Dana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults settings = UserDefaults::standard();
        settings.setString(QStringLiteral("ownerName"), c.ownerSetting);
        RecordingSession session(QStringLiteral("Meeting"), SessionSource::macMeeting, QStringLiteral("d"),
                                 QDateTime::currentDateTimeUtc());
        Stops stops;
        // A null answer plays a stop that saved nothing: the owner name is still sent, but neither
        // the hook nor the signal may follow.
        stops.answer = c.saves ? &session : nullptr;
        QList<RecordingSession*> saved;
        int starts = 0;
        RecordScreen screen(nullptr);
        screen.setHooks(hooks(stops, saved, starts));
        QSignalSpy announced(&screen, &RecordScreen::saved);

        RecordingSession* result = ovik::test::awaitTask(screen.stopAndHandOn());
        // Comparing the whole list also proves that the stop hook ran exactly once.
        EXPECT_EQ(stops.ownerNames, QStringList{c.sentName});
        EXPECT_EQ(result, stops.answer);
        EXPECT_EQ(saved, c.saves ? QList<RecordingSession*>{&session} : QList<RecordingSession*>{});
        EXPECT_EQ(announced.count(), c.saves ? 1 : 0);
        EXPECT_EQ(starts, 0);
    }
}

TEST_F(RecordScreenTest, StartReachesTheRecorderAndTheRecorderIsShown)
{
    Stops stops;
    QList<RecordingSession*> saved;
    int starts = 0;
    RecordScreen screen(nullptr);
    QSignalSpy changed(&screen, &RecordScreen::coordinatorChanged);
    QObject recorder;
    RecordScreen::Hooks h = hooks(stops, saved, starts);
    h.coordinator = &recorder;
    screen.setHooks(std::move(h));
    EXPECT_EQ(screen.coordinator(), &recorder);
    EXPECT_EQ(changed.count(), 1);
    screen.start();
    // Nothing is awaited here, so the hook must have run before start() returned.
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(stops.ownerNames.isEmpty());
}

TEST_F(RecordScreenTest, WithoutARecorderTheButtonsDoNothing)
{
    RecordScreen screen(nullptr);
    screen.start();
    EXPECT_EQ(ovik::test::awaitTask(screen.stopAndHandOn()), nullptr);
    EXPECT_EQ(screen.coordinator(), nullptr);
}

TEST_F(RecordScreenTest, MidColourIsTheWornSkins)
{
    // Clears any stored choice, so the expected colour comes from the palette in use without one.
    UserDefaults::standard().remove(QStringLiteral("ovikSkin"));
    RecordScreen screen(nullptr);
    const SkinPalette::RGB mid = SkinPalette::current().mid;
    EXPECT_EQ(screen.midColor(), QColor::fromRgbF(float(mid.r), float(mid.g), float(mid.b)));
}
