// The recorder's meeting context in the running program: the record screen
// on the main window's start page, and the meeting detector watching the
// sound server's recording clients.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "X11TestWindows.h"

#include <QColor>
#include <QProcess>
#include <QProcessEnvironment>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// The worn skin's middle tone (ember, the skin worn when none is chosen):
// the start pill is filled with it.
const QRgb kEmberMid = QColor(0xF7, 0x5B, 0x2B).rgb();

// A program recording from the test microphone under an application id, as
// a meeting client would; ended with the object.
class RecordingClient {
public:
    explicit RecordingClient(const QString& applicationId)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_PROP"), QStringLiteral("application.id=") + applicationId);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("parecord"),
                        {QStringLiteral("--device=") + qEnvironmentVariable("OVIK_TEST_MIC_SOURCE"),
                         QStringLiteral("/dev/null")});
    }
    ~RecordingClient()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool started() { return m_process.waitForStarted(10000); }

private:
    QProcess m_process;
};

using MeetingContext = OvikE2eTest;

} // namespace

TEST_F(MeetingContext, StartPageOffersTheRecordScreen)
{
    for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        SCOPED_TRACE(language == OvikLanguageChoice::english ? "english" : "korean");
        setLanguage(language);
        ASSERT_TRUE(start());
        // The start pill, in the worn skin's colour, below the page's heading.
        const QImage page = waitForWindow("^OVIK$", [](const QImage& p) { return pixelsNear(p, kEmberMid, 16) > 600; });
        ASSERT_FALSE(page.isNull()) << "no record screen on the start page";
        keepScreenshot(page, language == OvikLanguageChoice::english ? "record-screen-en" : "record-screen-ko");
        EXPECT_TRUE(stop());
    }
}

TEST_F(MeetingContext, MeetingClientsStartingToRecordAreAnnouncedOneAfterAnother)
{
    setLanguage(OvikLanguageChoice::english);
    // A Zoom meeting window is open: the announcement names the meeting
    // application that runs.
    test::X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const uint32_t zoom = windows.create({QRect(40, 40, 300, 200), 0x2d8cff, QByteArray("Zoom Meeting"),
                                          QByteArray("zoom\0zoom\0", 10), std::nullopt, true});
    windows.setClientLists({zoom});
    windows.sync();

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^meeting detector watching, \\d+ recording already$"));

    // No notch shows the prompt yet: each announcement is let go at once,
    // so the next meeting client is announced too.
    RecordingClient first(QStringLiteral("us.zoom.Zoom"));
    ASSERT_TRUE(first.started());
    EXPECT_TRUE(waitForTrace("^meeting detected: Zoom in Zoom, no prompt$"));
    RecordingClient second(QStringLiteral("com.microsoft.teams2"));
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(waitForTrace("^meeting detected: Teams in Zoom, no prompt$"));
    // A client that is no meeting application is never announced; one that
    // starts after it is.
    RecordingClient dictation(QStringLiteral("org.example.Dictation"));
    ASSERT_TRUE(dictation.started());
    RecordingClient third(QStringLiteral("app.zoom.Workplace"));
    ASSERT_TRUE(third.started());
    const auto announcements = [this] { return traceLines().filter(QStringLiteral("meeting detected")); };
    EXPECT_TRUE(waitFor([&] { return announcements().size() >= 3; }, kWaitTimeoutMs));
    const QStringList announced = announcements();
    EXPECT_EQ(announced, (QStringList{"meeting detected: Zoom in Zoom, no prompt",
                                      "meeting detected: Teams in Zoom, no prompt",
                                      "meeting detected: Zoom in Zoom, no prompt"}));
    EXPECT_TRUE(stop());
}
