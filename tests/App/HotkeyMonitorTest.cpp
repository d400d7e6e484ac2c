/*
 * Feeds scripted modifier key events with made-up times to HotkeyMonitor, so no test needs a real
 * key or a real wait. The monitor gets two callables, one that builds the key source and one that
 * returns the settings; the source built here hands its handler to a slot in the test, and calling
 * that slot delivers an event. What comes out is seen through onTrigger. The last tests cover the
 * names and codes of the keys and the reading of stored settings.
 */
#include "App/Life/HotkeyMonitor.h"
#include "Core/UserDefaults.h"
#include "Platform/ModifierKeyMonitor.h"

#include "TempHome.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>

using namespace ovik;

namespace {

namespace K = ModifierKeyCode;
namespace F = ModifierFlag;

// The time comes first here, while ModifierKeyEvent takes code, flags, time. The flags are those
// held after the change, so a release is a step whose flags lack the key's own.
struct Step {
    double t;
    int code;
    quint64 flags;
};

// A press and a release of one key, 50 ms apart, with `extra` flags of other
// keys held throughout.
QList<Step> tap(double t, int code, quint64 flag, quint64 extra = 0)
{
    // If `extra` already holds `flag`, as with the other Command key down, both steps carry the
    // same flags and no release can be seen.
    return {{t, code, flag | extra}, {t + 0.05, code, extra}};
}

// Each tap adds two steps, so the press of tap n, counted from 0, has index 2n: four taps press at
// 0, 2, 4 and 6.
QList<Step> taps(std::initializer_list<double> times, int code, quint64 flag, quint64 extra = 0)
{
    QList<Step> steps;
    for (double t : times)
        steps += tap(t, code, flag, extra);
    return steps;
}

// A monitor whose events the test delivers by hand.
class ManualMonitor final : public ModifierKeyMonitor {
public:
    // Both pointers lead to locals of the test, which must be declared before the HotkeyMonitor so
    // that they outlive it.
    explicit ManualMonitor(Handler* slot, int* starts) : m_slot(slot), m_starts(starts) {}
    bool start(Handler handler) override
    {
        *m_slot = std::move(handler);
        // The count lives outside the object, so it goes on when a restart builds a new source.
        ++*m_starts;
        m_running = true;
        return true;
    }
    // Sources built one after another share a slot. On a restart the old one has to stop before
    // the new one starts, or this would wipe the new handler.
    void stop() override
    {
        *m_slot = nullptr;
        m_running = false;
    }
    bool isRunning() const override { return m_running; }

private:
    Handler* m_slot;
    int* m_starts;
    bool m_running = false;
};

struct Case {
    const char* name;
    HotkeySettings settings;
    QList<Step> steps;
    QList<int> triggersAfterStep;  // indexes of the steps after which the callback ran
};

} // namespace

TEST(HotkeyRecogniser, RecognisesDoubleTapsAsTheTableSays)
{
    const HotkeySettings rightCmd{ChatHotkey::rightCommand, 0.4};
    // The times are picked for the edges. 10.0, 10.25 and 0.25 are exact in binary, so that row
    // tests the inclusive limit without rounding. A lone press at 0.1 would trigger if "no press
    // yet" were kept as time 0, since 0.1 is within 0.4.
    const QList<Case> cases = {
        {"two taps 0.3 s apart trigger once", rightCmd, taps({10.0, 10.3}, K::rightCommand, F::command), {2}},
        {"two taps 0.5 s apart trigger nothing", rightCmd, taps({10.0, 10.5}, K::rightCommand, F::command), {}},
        {"three taps 0.2 s apart trigger once, after the second", rightCmd,
         taps({10.0, 10.2, 10.4}, K::rightCommand, F::command), {2}},
        {"a fourth tap completes a new pair", rightCmd,
         taps({10.0, 10.2, 10.4, 10.6}, K::rightCommand, F::command), {2, 6}},
        {"a one-second window accepts taps 0.8 s apart", {ChatHotkey::rightCommand, 1.0},
         taps({10.0, 10.8}, K::rightCommand, F::command), {2}},
        {"taps exactly the window apart trigger", {ChatHotkey::rightCommand, 0.25},
         taps({10.0, 10.25}, K::rightCommand, F::command), {2}},
        {"with the left Command key held the right key never counts as released", rightCmd,
         taps({10.0, 10.2}, K::rightCommand, F::command, F::command), {}},
        {"other modifiers between the taps neither break nor complete the pair", rightCmd,
         tap(10.0, K::rightCommand, F::command) + tap(10.1, K::leftShift, F::shift)
             + tap(10.2, K::rightCommand, F::command),
         {4}},
        {"another modifier changing while the key is held is not a new press", rightCmd,
         QList<Step>{{10.0, K::rightCommand, F::command},
                     {10.1, K::rightCommand, F::command | F::shift},
                     {10.2, K::rightCommand, 0}},
         {}},
        {"left Option chosen: right Option taps are ignored", {ChatHotkey::leftOption, 0.4},
         taps({10.0, 10.2}, K::rightOption, F::option), {}},
        {"left Option chosen: left Option taps trigger", {ChatHotkey::leftOption, 0.4},
         taps({10.0, 10.2}, K::leftOption, F::option), {2}},
        {"right Control chosen", {ChatHotkey::rightControl, 0.4},
         taps({10.0, 10.2}, K::rightControl, F::control), {2}},
        {"the first press after start never triggers, however early the clock", rightCmd,
         taps({0.1}, K::rightCommand, F::command), {}},
        {"a clock that went backwards is no pair", rightCmd,
         taps({4294967.0, 0.2, 0.4}, K::rightCommand, F::command), {4}},
        {"a press without a release in between is not a second tap", rightCmd,
         QList<Step>{{10.0, K::rightCommand, F::command}, {10.1, K::rightCommand, F::command}}, {}},
    };

    for (const Case& c : cases) {
        int starts = 0;
        ModifierKeyMonitor::Handler slot;
        HotkeyMonitor monitor([&] { return std::make_unique<ManualMonitor>(&slot, &starts); },
                              [&] { return c.settings; });
        QList<int> fired;
        // Raised before each delivery, so the first step is 0. The callback reads it, which works
        // because the trigger runs inside the call to the slot.
        int index = -1;  // of the step being delivered
        monitor.onTrigger = [&] { fired.append(index); };
        // Only a successful start fills the slot that the loop below calls.
        ASSERT_TRUE(monitor.start()) << c.name;
        for (const Step& s : c.steps) {
            ++index;
            slot(ModifierKeyEvent{s.code, s.flags, s.t});
        }
        // Comparing the whole list catches a missing trigger, an extra one and one at the wrong
        // step.
        EXPECT_EQ(fired, c.triggersAfterStep) << c.name;
    }
}

TEST(HotkeyRecogniser, ZeroOrNegativeWindowMeansFourTenths)
{
    // NaN needs its own row because each ordered comparison with it is false: a plain test for
    // zero or less would let it through, and no gap would then fit the window.
    for (double window : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        ModifierKeyMonitor::Handler slot;
        int starts = 0;
        HotkeyMonitor monitor([&] { return std::make_unique<ManualMonitor>(&slot, &starts); },
                              [&] { return HotkeySettings{ChatHotkey::rightCommand, window}; });
        int fired = 0;
        monitor.onTrigger = [&] { ++fired; };
        monitor.start();
        // The gaps are 0.3, 9.7 and 0.5 s. One trigger means that the fallback window takes in the
        // first and leaves out the last.
        for (const Step& s : taps({10.0, 10.3, 20.0, 20.5}, K::rightCommand, F::command))
            slot(ModifierKeyEvent{s.code, s.flags, s.t});
        EXPECT_EQ(fired, 1) << "window " << window;
    }
}

TEST(HotkeyMonitor, SettingsAreReadAtEveryEventAndStateSurvivesARestart)
{
    ModifierKeyMonitor::Handler slot;
    int starts = 0;
    HotkeySettings settings{ChatHotkey::rightCommand, 0.4};
    HotkeyMonitor monitor([&] { return std::make_unique<ManualMonitor>(&slot, &starts); },
                          [&] { return settings; });
    // The settings callable captures `settings` by reference, so a change made below reaches the
    // monitor without a restart.
    int fired = 0;
    monitor.onTrigger = [&] { ++fired; };
    ASSERT_TRUE(monitor.start());
    slot(ModifierKeyEvent{K::rightCommand, F::command, 10.0});
    EXPECT_TRUE(monitor.wasDown());
    EXPECT_EQ(monitor.lastPressAt(), 10.0);
    slot(ModifierKeyEvent{K::rightCommand, 0, 10.1});

    ASSERT_TRUE(monitor.start());  // replaces the monitor
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(monitor.lastPressAt(), 10.0);
    // Pairs with the press at 10.0 from before the restart, 0.2 s earlier.
    slot(ModifierKeyEvent{K::rightCommand, F::command, 10.2});
    EXPECT_EQ(fired, 1);
    slot(ModifierKeyEvent{K::rightCommand, 0, 10.25});

    settings.key = ChatHotkey::leftCommand;  // changed in the settings window
    // These two presses are 0.1 s apart and would trigger if the right Command key were still the
    // chosen one.
    slot(ModifierKeyEvent{K::rightCommand, F::command, 11.0});
    slot(ModifierKeyEvent{K::rightCommand, 0, 11.05});
    slot(ModifierKeyEvent{K::rightCommand, F::command, 11.1});
    EXPECT_EQ(fired, 1);

    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(slot) << "stopping removes the handler";
}

TEST(ChatHotkey, RawValuesAreTheCaseNames)
{
    // Entry i of both lists belongs to case i of the enum, so a new case needs an entry at the
    // same place in each. Settings are stored under these names; after a renaming, a choice saved
    // under the old name would fall back to rightCommand.
    const QStringList raws = {"rightCommand", "leftCommand", "rightOption", "leftOption", "rightControl"};
    const QList<int> codes = {54, 55, 61, 58, 62};
    // Stops the test before the loop can index past the end of a list.
    ASSERT_EQ(allCases<ChatHotkey>().size(), raws.size());
    for (int i = 0; i < raws.size(); ++i) {
        const ChatHotkey key = allCases<ChatHotkey>()[i];
        EXPECT_EQ(toRaw(key), raws[i]);
        EXPECT_EQ(fromRaw<ChatHotkey>(raws[i]), key);
        EXPECT_EQ(keyCode(key), codes[i]);
    }
    EXPECT_EQ(modifierFlag(ChatHotkey::leftOption), 0x80000u);
    EXPECT_FALSE(fromRaw<ChatHotkey>("RightCommand"));
    EXPECT_FALSE(fromRaw<ChatHotkey>(""));
}

class HotkeySettingsTest : public ovik::test::TempHomeTest {};

TEST_F(HotkeySettingsTest, StoredValuesAndTheirFallbacks)
{
    // An absent optional means that the key is not stored at all, which is a different case from a
    // stored value that cannot be used.
    struct Row {
        std::optional<QString> hotkey;
        std::optional<QVariant> window;
        ChatHotkey key;
        double expectedWindow;
    };
    // The two settings fall back separately: rightControl with -2.5 keeps its key and only the
    // window becomes 0.4. Text that is no number counts as an unusable window too.
    const QList<Row> rows = {
        {std::nullopt, std::nullopt, ChatHotkey::rightCommand, 0.4},
        {QStringLiteral("leftOption"), 1.0, ChatHotkey::leftOption, 1.0},
        {QStringLiteral("Caps"), 0.0, ChatHotkey::rightCommand, 0.4},
        {QStringLiteral("rightControl"), -2.5, ChatHotkey::rightControl, 0.4},
        {QStringLiteral(""), QStringLiteral("soon"), ChatHotkey::rightCommand, 0.4},
    };
    for (const Row& row : rows) {
        UserDefaults defaults = UserDefaults::standard();
        // Without the removal, a row with an absent value would read what the row before it
        // stored.
        defaults.remove(QStringLiteral("chatHotkey"));
        defaults.remove(QStringLiteral("chatHotkeyWindow"));
        if (row.hotkey)
            defaults.setString(QStringLiteral("chatHotkey"), *row.hotkey);
        if (row.window)
            defaults.setObject(QStringLiteral("chatHotkeyWindow"), *row.window);
        const HotkeySettings s = readHotkeySettings();
        EXPECT_EQ(s.key, row.key) << row.hotkey.value_or("<absent>").toStdString();
        EXPECT_DOUBLE_EQ(s.window, row.expectedWindow) << row.hotkey.value_or("<absent>").toStdString();
    }
}
