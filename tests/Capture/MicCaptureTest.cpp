/*
 * Runs MicCapture against a private PulseAudio server and follows the server's default source
 * through a recording. Each test picks the default source, puts the server in use and starts a
 * capture; then the capture ends by a stop, a failed start, a killed stream or its destructor.
 * However it ends, the default source must be the one chosen at first, and where sound was
 * recorded the file must be readable.
 */
#include "Capture/CaptureError.h"
#include "Capture/ChannelWriter.h"
#include "Capture/MicCapture.h"
#include "Platform/PulseAudio.h"

#include "AudioProbe.h"
#include "CaptureTestSupport.h"
#include "PrivatePulseServer.h"
#include "TempHome.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace ovik;
using namespace ovik::test;

namespace {

// Every input is a remap of one tone source, told apart by its device
// properties: a Bluetooth headset, a built-in microphone, a USB microphone.
const QStringList kDevices = {
    "module-sine-source source_name=tone frequency=440",
    "module-remap-source master=tone source_name=headset source_properties=device.bus=bluetooth",
    "module-remap-source master=tone source_name=builtin source_properties=device.bus=pci",
    "module-remap-source master=tone source_name=usbmic source_properties=device.bus=usb",
};

// Both helpers open a connection of their own to the given server for a single call, so the tests
// compare the server's state and not a value held by the capture.
class MicCaptureTest : public TempHomeTest {
protected:
    QString defaultSource(const PrivatePulseServer& pulse)
    {
        return PulseConnection(pulse.address()).defaultSourceName();
    }
    void setDefaultSource(const PrivatePulseServer& pulse, const QString& name)
    {
        PulseConnection(pulse.address()).setDefaultSource(name);
    }
};

} // namespace

// A Bluetooth default input is swapped for the built-in microphone for the
// recording and put back on stop; other inputs are recorded as they are.
TEST_F(MicCaptureTest, PinsTheBuiltInMicrophoneOnlyInPlaceOfABluetoothInput)
{
    struct Case {
        const char* name;
        QStringList modules;
        QString defaultInput;
        QString recorded;
    };
    // In the last case mid(0, 2) keeps the tone and the headset and mid(3) keeps the USB
    // microphone. Index 2, the built-in one, is left out, so there is nothing to pin and the
    // headset itself is recorded.
    const Case cases[] = {
        {"bluetooth with built-in", kDevices, "headset", "builtin"},
        {"usb with built-in", kDevices, "usbmic", "usbmic"},
        {"bluetooth without built-in", kDevices.mid(0, 2) + kDevices.mid(3), "headset", "headset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivatePulseServer pulse(c.modules);
        ASSERT_TRUE(pulse.isRunning());
        setDefaultSource(pulse, c.defaultInput);
        // Locals are destroyed in reverse order, so the capture goes first, then this object, and
        // the server last.
        PrivatePulseServer::Use use(pulse);
        TraceRecorder trace;

        MicCapture mic;
        // Atomic because the callback may count on another thread while the test polls the value.
        std::atomic<int> buffers{0};
        mic.start(home().tempDir(), [&](CaptureChannel channel, const PcmBufferPtr&, double) {
            EXPECT_EQ(channel, CaptureChannel::microphone);
            ++buffers;
        });
        // True for the first case alone, where builtin is recorded although headset is the
        // default.
        const bool pinned = c.recorded != c.defaultInput;
        EXPECT_EQ(mic.recordedSource(), c.recorded);
        EXPECT_EQ(defaultSource(pulse), c.recorded);
        EXPECT_EQ(mic.previousDefaultInput(), pinned ? std::optional<QString>(c.defaultInput) : std::nullopt);
        // Three buffers must have arrived before the stop, so that the file holds sound for the
        // duration and peak checks.
        ASSERT_TRUE(waitUntil([&] { return buffers.load() > 2; }, 5000));

        const auto file = mic.stop();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->first, home().tempDir() + "/microphone.m4a");
        EXPECT_EQ(defaultSource(pulse), c.defaultInput);
        const auto probe = probeAudioFile(file->first);
        EXPECT_NEAR(probe.duration, file->second, 0.1);
        EXPECT_GT(probe.peak, 0.05);

        // The trace is compared whole and in order. A pinned recording gives three lines, pin,
        // format and restore; an unpinned one gives just the format line.
        QStringList expected;
        if (pinned)
            expected << "mic: pin input unit to built-in → ok";
        const auto source = PulseConnection(pulse.address()).source(c.recorded);
        ASSERT_TRUE(source);
        expected << QStringLiteral("mic: input format %1.0Hz x%2").arg(source->sampleRate).arg(source->channels);
        if (pinned)
            expected << "mic: default input restored";
        EXPECT_EQ(trace.lines().join('\n').toStdString(), expected.join('\n').toStdString());
        EXPECT_EQ(mic.stop()->first, file->first); // a second stop changes nothing
        // A second restore of the default input would show here as an extra line.
        EXPECT_EQ(trace.lines().join('\n').toStdString(), expected.join('\n').toStdString());
    }
}

// A start that fails after pinning puts the default input back first.
TEST_F(MicCaptureTest, FailedStartRestoresTheDefaultInput)
{
    PrivatePulseServer pulse(kDevices);
    ASSERT_TRUE(pulse.isRunning());
    setDefaultSource(pulse, "headset");
    PrivatePulseServer::Use use(pulse);

    MicCapture mic;
    try {
        // The folder does not exist, so the file cannot be created and start() has to undo its own
        // pinning before the error leaves it.
        mic.start(home().tempDir() + "/missing/folder", {});
        FAIL() << "started without a folder for the file";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.kind(), CaptureError::fileCreationFailed);
    }
    EXPECT_EQ(defaultSource(pulse), "headset");
    EXPECT_EQ(mic.previousDefaultInput(), std::nullopt);
    EXPECT_EQ(mic.stop(), std::nullopt); // no writer was made
}

// A recording that the server ends gives the default input back at once,
// not only at the stop.
TEST_F(MicCaptureTest, RecordingEndedByErrorRestoresTheDefaultInput)
{
    PrivatePulseServer pulse(kDevices);
    ASSERT_TRUE(pulse.isRunning());
    setDefaultSource(pulse, "headset");
    PrivatePulseServer::Use use(pulse);
    TraceRecorder trace;

    MicCapture mic;
    std::atomic<int> buffers{0};
    mic.start(home().tempDir(), [&](CaptureChannel, const PcmBufferPtr&, double) { ++buffers; });
    ASSERT_EQ(defaultSource(pulse), "builtin");
    ASSERT_TRUE(waitUntil([&] { return buffers.load() > 2; }, 5000));
    const auto index = mic.streamIndex();
    ASSERT_TRUE(index);
    // Killing the source output by its index ends this one stream while the server keeps running,
    // so the default source can still be put back. A null reply counts as a failed command.
    ASSERT_FALSE(pulse.cli("kill-source-output " + QString::number(*index)).isNull());

    EXPECT_TRUE(waitUntil([&] { return defaultSource(pulse) == "headset"; }, 5000));
    EXPECT_EQ(mic.previousDefaultInput(), std::nullopt);
    const auto file = mic.stop();
    ASSERT_TRUE(file);
    EXPECT_GT(probeAudioFile(file->first).duration, 0.1);
    // A single restore line after the stop shows that stop() did not repeat what the end of the
    // stream had already done.
    EXPECT_EQ(trace.lines().count("mic: default input restored"), 1);
    EXPECT_EQ(defaultSource(pulse), "headset");
}

// Releasing a running capture without a stop also restores the input and
// completes the file.
TEST_F(MicCaptureTest, ReleaseRestoresTheDefaultInputAndCompletesTheFile)
{
    PrivatePulseServer pulse(kDevices);
    ASSERT_TRUE(pulse.isRunning());
    setDefaultSource(pulse, "headset");
    PrivatePulseServer::Use use(pulse);
    {
        // The inner block destroys the capture while the server is still running and in use, so
        // the destructor can reach it to restore the default.
        MicCapture mic;
        std::atomic<int> buffers{0};
        mic.start(home().tempDir(), [&](CaptureChannel, const PcmBufferPtr&, double) { ++buffers; });
        ASSERT_TRUE(waitUntil([&] { return buffers.load() > 2; }, 5000));
    }
    EXPECT_EQ(defaultSource(pulse), "headset");
    // Without a stop() there is no returned path, so the file name is spelled out.
    EXPECT_GT(probeAudioFile(home().tempDir() + "/microphone.m4a").duration, 0.1);
}
