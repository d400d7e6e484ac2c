// Screen and meeting-window capture against the private Xvfb server, with
// real windows.
#include "App/Recording/ScreenGrab.h"

#include "Platform/Desktop/X11Screen.h"
#include "Core/UserDefaults.h"

#include "ContextTestSupport.h"
#include "X11TestWindows.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/stat.h>

using namespace ovik;
using ovik::test::X11TestWindows;

namespace {

struct Win {
    QByteArray name;  // "<none>" for a window without a name
    QSize size;
};

// Windows are created in list order, and X puts a new window above its siblings, so the last entry
// is the front one and expected counts from the back.
struct FindCase {
    const char* label;
    QList<Win> backToFront;
    int expected;  // index into backToFront, -1 for none
};

class FindMeetingWindowTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindMeetingWindowTest, PicksTheFrontQualifyingWindow)
{
    const FindCase& c = GetParam();
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    QList<uint32_t> made;
    int offset = 0;
    for (const Win& w : c.backToFront) {
        // An unset optional makes a window without a name, while an empty QByteArray makes one
        // whose name is empty. Both are tested, and neither may match.
        std::optional<QByteArray> name;
        if (w.name != "<none>")
            name = w.name;
        made.append(x.create({QRect(QPoint(20 + offset, 20 + offset), w.size), 0x202020, name, {}, {}, true}));
        offset += 30;
    }
    const std::optional<uint32_t> found = ScreenGrab::findMeetingWindow();
    // A negative index must not reach made.at(), which requires an existing element.
    if (c.expected < 0)
        EXPECT_EQ(found, std::nullopt);
    else
        EXPECT_EQ(found, made.at(c.expected));
}

// Both size limits are strict and both must be passed: 500 by 351 and 501 by 350 each miss by one
// pixel, 501 by 351 matches. Of two open windows the front one wins only if it qualifies; the 300
// by 200 window in front is passed over, so index 0 is expected.
INSTANTIATE_TEST_SUITE_P(
    Windows, FindMeetingWindowTest,
    ::testing::Values(
        FindCase{"zoom_meeting", {{"Zoom Meeting", {800, 600}}}, 0},
        FindCase{"korean_video_call", {{"화상 회의 - 팀 싱크", {800, 600}}}, 0},
        FindCase{"unnamed", {{"<none>", {800, 600}}}, -1},
        FindCase{"empty_name", {{"", {800, 600}}}, -1},
        FindCase{"no_meeting_word", {{"Quarterly notes", {800, 600}}}, -1},
        FindCase{"exactly_500_by_350", {{"Google Meet", {500, 350}}}, -1},
        FindCase{"exactly_500_wide", {{"Google Meet", {500, 351}}}, -1},
        FindCase{"exactly_350_high", {{"Google Meet", {501, 350}}}, -1},
        FindCase{"just_larger", {{"Google Meet", {501, 351}}}, 0},
        FindCase{"front_one_wins", {{"Webex", {900, 700}}, {"Slack huddle", {700, 500}}}, 1},
        FindCase{"small_front_skipped", {{"Webex", {900, 700}}, {"Zoom", {300, 200}}}, 0}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.label); });

TEST(ScreenGrabRulesTest, OnlyOrdinaryWindowsQualify)
{
    // Starts from a window that qualifies, with its title partly in capitals, so that the change
    // of layer to 3 is the only reason for the refusal that follows.
    X11Screen::Window w{1, 0, QStringLiteral("ZOOM Meeting"), QRect(0, 0, 800, 600)};
    EXPECT_TRUE(ScreenGrab::isMeetingWindow(w));
    w.layer = 3;
    EXPECT_FALSE(ScreenGrab::isMeetingWindow(w));
    // Only the window's own name counts, never its application's.
    EXPECT_EQ(ScreenGrab::findMeetingWindow({{7, 0, QStringLiteral("Inbox"), QRect(0, 0, 900, 900)},
                                             {8, 0, QStringLiteral("Team huddle"), QRect(0, 0, 900, 900)}}),
              8u);
}

class ScreenGrabTest : public ovik::test::TempHomeTest {
protected:
    // The captures the program makes by itself need the user's yes; these
    // cases look at the pictures, the permission cases take it back.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ScreenGrab::setUserAllowsCapture(true);
    }
    QStringList leftovers() const
    {
        // Matches on the name prefix alone, so any such file in the temporary directory counts,
        // whoever made it.
        return QDir(QDir::tempPath()).entryList({QStringLiteral("ovik-*")}, QDir::Files | QDir::Hidden);
    }
    static QImage decode(const JpegThumbnail& jpeg)
    {
        QImage image;
        // Data that cannot be decoded leaves a null image, whose size is 0 by 0, so the size
        // checks in the tests report it.
        image.loadFromData(jpeg.data, "JPEG");
        return image;
    }
};

TEST_F(ScreenGrabTest, CapturesTheMeetingWindowScaledAndLeavesNoFile)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    x.create({QRect(100, 100, 800, 600), 0x00c000, QByteArray("Zoom Meeting"), {}, {}, true});

    // The argument bounds the longest side and does not enlarge the picture: with 1600 the 800 by
    // 600 window keeps its size, with 400 it is halved to 400 by 300.
    std::optional<JpegThumbnail> jpeg = ovik::test::awaitTask(ScreenGrab::captureMeetingWindow(1600));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->mediaType, QStringLiteral("image/jpeg"));
    QImage image = decode(*jpeg);
    EXPECT_EQ(image.size(), QSize(800, 600));
    const QColor centre(image.pixel(400, 300));
    // The window is filled with 0x00c000, which is green 192 and red 0. JPEG is lossy, so the
    // checks leave some room instead of asking for the exact values.
    EXPECT_GT(centre.green(), 170);
    EXPECT_LT(centre.red(), 60);

    jpeg = ovik::test::awaitTask(ScreenGrab::captureMeetingWindow(400));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(decode(*jpeg).size(), QSize(400, 300));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}

TEST_F(ScreenGrabTest, FallsBackToTheWholeScreenWithoutAMeetingWindow)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    // Large enough to qualify, but its title has no meeting word, so the capture takes the screen
    // instead.
    x.create({QRect(100, 100, 800, 600), 0x00c000, QByteArray("Editor"), {}, {}, true});

    std::optional<JpegThumbnail> jpeg = ovik::test::awaitTask(ScreenGrab::captureMeetingWindow(1600));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(decode(*jpeg).size(), QSize(1440, 900));  // the longest side is within 1600

    // Half of the 1440 pixel width, so the height goes from 900 to 450 and the proportions are
    // kept.
    jpeg = ovik::test::awaitTask(ScreenGrab::captureScreen(720));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(decode(*jpeg).size(), QSize(720, 450));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}

TEST_F(ScreenGrabTest, TheTemporaryPictureIsPrivateAndNeverReplacesAFile)
{
    const QString path = ScreenGrab::temporaryPngPath(QStringLiteral("ovik-screen-"));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("ovik-screen-")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());

    // The path is only a name until this call, which creates the file and succeeds even without a
    // picture. The check is an ASSERT because the stat call below needs the file.
    ASSERT_TRUE(ScreenGrab::writeCapture(path, std::nullopt));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(ScreenGrab::writeCapture(path, std::nullopt));  // exists already
    ScreenGrab::removeFile(path);
    EXPECT_FALSE(QFile::exists(path));
    ScreenGrab::removeFile(path);  // a missing file is no error
}

// The program's own pictures need both the user's yes and a display; the
// whole-screen picture the user asks for by hand needs only the display.
TEST_F(ScreenGrabTest, TheProgramsOwnPicturesWaitForTheUsersYes)
{
    struct Case {
        const char* label;
        bool allowed;
        bool display;
        bool own;     // the meeting-window capture (roster, participants)
        bool byHand;  // the whole-screen capture (a chat about the screen)
    };
    const Case cases[] = {
        {"allowed, display", true, true, true, true},
        {"not allowed, display", false, true, false, true},
        {"allowed, no display", true, false, false, false},
        {"not allowed, no display", false, false, false, false},
    };
    const QByteArray display = qgetenv("DISPLAY");
    // The window is made while DISPLAY still names the test server; the loop then changes the
    // variable for the whole process.
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    x.create({QRect(100, 100, 800, 600), 0x00c000, QByteArray("Zoom Meeting"), {}, {}, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenGrab::setUserAllowsCapture(c.allowed);
        qputenv("DISPLAY", c.display ? display : QByteArray(":4711"));
        // Cleared in each round, so that a request noted in an earlier case cannot show up in the
        // check that ends this one.
        ScreenGrab::setScreenCaptureAccessRequested(false);
        EXPECT_EQ(ScreenGrab::userAllowsCapture(), c.allowed);
        EXPECT_EQ(ScreenGrab::preflightAccess(), c.own);
        EXPECT_EQ(ScreenGrab::requestAccess(), c.own);  // nobody to ask: the answer is the user's press
        EXPECT_EQ(ovik::test::awaitTask(ScreenGrab::captureMeetingWindow(1600)).has_value(), c.own);
        EXPECT_EQ(ovik::test::awaitTask(ScreenGrab::captureScreen(720)).has_value(), c.byHand);
        EXPECT_FALSE(ScreenGrab::screenCaptureAccessRequested()) << "no capture asks anybody";
    }
    // The last case leaves DISPLAY on a display without a server, which later tests in this
    // process would inherit. The loop uses only EXPECT checks, which do not return, so this line
    // is reached even after one of them fails.
    qputenv("DISPLAY", display);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}

// A new user has not allowed anything; the yes is kept as a setting and
// can be taken back.
TEST_F(ScreenGrabTest, TheYesIsASettingThatStartsOff)
{
    // SetUp has already stored a yes, so the key must be removed to reach the state of a new user.
    UserDefaults::standard().remove(QLatin1String(ScreenGrab::screenCaptureAllowedKey));
    EXPECT_FALSE(ScreenGrab::userAllowsCapture());
    EXPECT_FALSE(ScreenGrab::preflightAccess());
    UserDefaults::standard().setString(QLatin1String(ScreenGrab::screenCaptureAllowedKey), QStringLiteral("maybe"));
    EXPECT_FALSE(ScreenGrab::userAllowsCapture()) << "only a true Boolean allows";
    ScreenGrab::setUserAllowsCapture(true);
    // Reads the setting through its key rather than through ScreenGrab, which shows that the yes
    // is stored there as a Boolean.
    EXPECT_EQ(UserDefaults::standard().boolean(QLatin1String(ScreenGrab::screenCaptureAllowedKey)), true);
    EXPECT_TRUE(ScreenGrab::preflightAccess());
    ScreenGrab::setUserAllowsCapture(false);
    EXPECT_EQ(UserDefaults::standard().boolean(QLatin1String(ScreenGrab::screenCaptureAllowedKey)), false);
    EXPECT_FALSE(ScreenGrab::preflightAccess());
}

} // namespace
