// A saved recording opens its page in the library whichever way the
// recording was stopped, and the page stays open once the list has taken
// the new recording in.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include <QRegularExpression>

#include <functional>
#include <vector>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// One way of starting a recording and one of stopping it.
struct StopPath {
    const char* name;
    std::function<::testing::AssertionResult()> begin;
    std::function<::testing::AssertionResult()> end;
};

class SavedRecording : public OvikE2eTest {
protected:
    void SetUp() override
    {
        OvikE2eTest::SetUp();
        setLanguage(OvikLanguageChoice::english);
        settings().setString("transcribeLocale", "en-US");
        settings().setBool("includeSystemAudio", false);
    }

    int linesMatching(const QString& pattern) const
    {
        return int(traceLines().filter(QRegularExpression(pattern)).size());
    }
    // Clicks the first visible item of that name in the window of that
    // title once it shows.
    ::testing::AssertionResult click(const QString& objectName, const QString& windowTitle)
    {
        const std::optional<test::ProbeItem> item = waitForItem(objectName, kWaitTimeoutMs, windowTitle);
        if (!item)
            return ::testing::AssertionFailure() << objectName.toStdString() << " is not on screen";
        clickItem(*item);
        return ::testing::AssertionSuccess();
    }
    std::function<::testing::AssertionResult()> byUrl(const char* url)
    {
        return [this, url]() -> ::testing::AssertionResult {
            const HandOver handed = handOver({url});
            if (handed.exitCode != 0)
                return ::testing::AssertionFailure() << url << " was not handed over: " << handed.stderrText.toStdString();
            return ::testing::AssertionSuccess();
        };
    }

    // Each path in turn, in the running program: the recording starts and
    // stops, is saved, and the library shows its page beside the list with
    // its row; nothing closes the page afterwards.
    void stopEachWay(const std::vector<StopPath>& paths)
    {
        const int before = linesMatching("^record started, channels: ");
        for (size_t i = 0; i < paths.size(); ++i) {
            const StopPath& path = paths[i];
            SCOPED_TRACE(path.name);
            const int count = before + int(i) + 1;
            ASSERT_TRUE(path.begin());
            ASSERT_TRUE(waitFor([&] { return linesMatching("^record started, channels: ") == count; }, 60000))
                << "the recording did not start";
            ASSERT_TRUE(path.end());
            QString folder;
            ASSERT_TRUE(waitFor(
                [&] {
                    StoreFile store(storePath());
                    if (store.value("SELECT count(*) FROM RecordingSession").toInt() != count)
                        return false;
                    folder = store.value("SELECT directoryName FROM RecordingSession ORDER BY createdAt DESC").toString();
                    return true;
                },
                90000))
                << "no recording was saved";
            const QString opened = "^library: page " + QRegularExpression::escape(folder) + "$";
            ASSERT_TRUE(waitForTrace(opened, 90000)) << "the saved recording's page did not open";
            const int openedAt = int(traceLines().lastIndexOf(QRegularExpression(opened)));

            // The page, and the list holding the new recording: the list has
            // taken it in, and the page is still there.
            ASSERT_TRUE(expectOnScreen({"sessionDetailView", "sessionRow", "sessionListView"}));
            ASSERT_TRUE(waitForItemGone("libraryEmptyState"));
            const QStringList after = traceLines().mid(openedAt + 1);
            EXPECT_TRUE(after.filter(QRegularExpression("^library: page closed$")).isEmpty())
                << "the page closed by itself:\n" << after.join('\n').toStdString();
            EXPECT_FALSE(processLog().contains("TypeError")) << processLog().toStdString();
        }
    }
};

} // namespace

// Three recordings in one launch, each started and stopped another way: the
// URL commands; the toolbar's New Recording with the record screen's stop
// button; the stage's record button with the floating orb's stop control.
TEST_F(SavedRecording, EveryWayOfStoppingOpensTheSavedPage)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_TRUE(start());
    stopEachWay({
        {"ovik://record, ovik://stop", byUrl("ovik://record"), byUrl("ovik://stop")},
        // The right rail folded: at the window's default width the record
        // screen beside the rail has no room for its stop button yet.
        {"New Recording, the record screen's stop",
         [this]() -> ::testing::AssertionResult {
             if (::testing::AssertionResult fold = click("rightRailToggle", "OVIK"); !fold)
                 return fold;
             if (::testing::AssertionResult gone = waitForItemGone("companionTodoRail"); !gone)
                 return gone;
             return click("newRecordingButton", "OVIK");
         },
         [this] { return click("stopButton", "OVIK"); }},
        {"the stage's record button, the orb's stop",
         [this]() -> ::testing::AssertionResult {
             if (::testing::AssertionResult home = click("sectionRow_home", "OVIK"); !home)
                 return home;
             return click("recordButton", "OVIK");
         },
         [this]() -> ::testing::AssertionResult {
             // The orb's controls slide out while the pointer rests on its face.
             const std::optional<test::ProbeItem> face = waitForItem("orbFace", kWaitTimeoutMs, "OVIK Orb");
             if (!face)
                 return ::testing::AssertionFailure() << "no orb";
             display().movePointer(int(face->screenRect.center().x()), int(face->screenRect.center().y()));
             return click("orbRecordButton", "OVIK Orb");
         }},
    });
    EXPECT_TRUE(stop());
}

// With the notch panel: a recording started by URL and stopped by the
// notch's stop button opens its page too.
TEST_F(SavedRecording, TheNotchsStopOpensTheSavedPage)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    withNotch();
    ASSERT_TRUE(start());
    stopEachWay({{"ovik://record, the notch's stop", byUrl("ovik://record"),
                  [this] { return click("stopButton", "OVIK Notch"); }}});
    EXPECT_TRUE(stop());
}
