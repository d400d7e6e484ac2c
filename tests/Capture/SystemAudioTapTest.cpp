/*
 * Takes SystemAudioTap through its call order of create, start and teardown. What is played into a
 * sink must come back as buffers, and a step that fails must throw a CaptureError whose kind tells
 * which step it was. The first test uses the shared test sink and is skipped without it; the
 * failure cases start a server of their own or name one that does not exist.
 */
#include "Capture/CaptureError.h"
#include "Capture/SystemAudioTap.h"

#include "CaptureTestSupport.h"
#include "PrivatePulseServer.h"
#include "Speech.h"
#include "TempHome.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace ovik;
using namespace ovik::test;

namespace {

class SystemAudioTapTest : public TempHomeTest {};

// Runs f and returns the kind of the CaptureError it throws, storing its status too if a pointer
// is given. When nothing is thrown it still returns formatUnavailable, so for a caller that
// expects that very kind ADD_FAILURE is what fails the test. Exceptions of other types pass
// through.
CaptureError::Code failureOf(const std::function<void()>& f, int32_t* status = nullptr)
{
    try {
        f();
    } catch (const CaptureError& e) {
        if (status)
            *status = e.status();
        return e.kind();
    }
    ADD_FAILURE() << "no CaptureError";
    return CaptureError::formatUnavailable;
}

} // namespace

// What the application plays, this program included, is heard on the tap, in
// buffers of 4096 frames that outlive the delivery, on the tap's own thread.
TEST_F(SystemAudioTapTest, HearsWhatIsPlayed)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_SYSTEM_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    const QString speech = home().tempDir() + "/speech.wav";
    ASSERT_TRUE(makeSpeechWav("testing the system audio tap", speech, 48000));

    SystemAudioTap tap;
    tap.create();
    EXPECT_EQ(tap.monitorSource(), qEnvironmentVariable("OVIK_TEST_SYSTEM_SINK") + ".monitor");
    ASSERT_TRUE(tap.streamDescription());
    const AudioFormat format = *tap.streamDescription();
    EXPECT_GT(format.sampleRate, 0);

    std::mutex mutex;
    QList<PcmBufferPtr> buffers;
    std::atomic<bool> onCaller{false};
    const auto caller = QThread::currentThread();
    tap.start([&](const PcmBufferPtr& b) {
        if (QThread::currentThread() == caller)
            onCaller = true;
        // The callback appends on the tap's thread while this thread owns the list, so both sides
        // take the lock.
        std::lock_guard lock(mutex);
        buffers.append(b);
    });
    EXPECT_TRUE(tap.isRunning());
    ASSERT_TRUE(playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_SYSTEM_SINK")));
    // Leaves time for the end of the played sound to come through the monitor before the teardown.
    QThread::msleep(200);
    EXPECT_FALSE(onCaller);
    tap.teardown();
    EXPECT_FALSE(tap.isRunning());

    std::lock_guard lock(mutex);
    ASSERT_GT(buffers.size(), 5);
    float peak = 0;
    for (qsizetype i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(buffers[i]->format(), format);
        if (i + 1 < buffers.size()) { // the last one holds what was gathered at teardown
            EXPECT_EQ(buffers[i]->frameLength(), uint32_t(SystemAudioTap::fragmentFrames));
        }
        // The peak is taken over all buffers, because the tap starts before the playback and its
        // first buffers may be silent.
        for (float v : buffers[i]->floatSamples())
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.05f);
    tap.teardown(); // harmless again
}

TEST_F(SystemAudioTapTest, StartWithoutCreateIsFormatUnavailable)
{
    SystemAudioTap tap;
    tap.teardown(); // a new tap tears down to nothing
    EXPECT_EQ(failureOf([&] { tap.start([](const PcmBufferPtr&) {}); }), CaptureError::formatUnavailable);
    EXPECT_FALSE(tap.isRunning());
}

// Each way the server can fail the tap maps onto its error case.
TEST_F(SystemAudioTapTest, ServerFailuresMapOntoTheTapsErrors)
{
    {
        SCOPED_TRACE("no server");
        ScopedEnvironment server("PULSE_SERVER", QString("unix:" + home().root() + "/none").toUtf8());
        SystemAudioTap tap;
        EXPECT_EQ(failureOf([&] { tap.create(); }), CaptureError::tapCreationFailed);
    }
    {
        SCOPED_TRACE("no output device");
        // This server has an input but no sink, so there is no output whose monitor could be
        // tapped. The connection succeeds, unlike in the case above, and create() fails at a later
        // step.
        PrivatePulseServer pulse({"module-null-source source_name=mic"});
        ASSERT_TRUE(pulse.isRunning());
        PrivatePulseServer::Use use(pulse);
        SystemAudioTap tap;
        int32_t status = 0;
        EXPECT_EQ(failureOf([&] { tap.create(); }, &status), CaptureError::aggregateDeviceCreationFailed);
        EXPECT_EQ(status, 5);
        EXPECT_FALSE(tap.streamDescription());
    }
    {
        SCOPED_TRACE("output device gone before the start");
        PrivatePulseServer pulse({"module-null-source source_name=mic", "module-null-sink sink_name=speakers"});
        ASSERT_TRUE(pulse.isRunning());
        PrivatePulseServer::Use use(pulse);
        SystemAudioTap tap;
        tap.create();
        // The sink exists during create() and is unloaded only afterwards, which moves the failure
        // from create() to start().
        ASSERT_FALSE(pulse.pactl({"unload-module", "module-null-sink"}).isNull());
        int32_t status = 0;
        EXPECT_EQ(failureOf([&] { tap.start([](const PcmBufferPtr&) {}); }, &status),
                  CaptureError::deviceStartFailed);
        EXPECT_EQ(status, 5);
        EXPECT_FALSE(tap.isRunning());
        tap.teardown();
    }
}
