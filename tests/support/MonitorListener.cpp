/*
 * Keeps parec running and gathers its raw output in one growing buffer, from which length and
 * loudness are computed. Each query first drains the process, and the two waits repeat those
 * queries through waitUntil(). The amount recorded serves as the clock: 32000 bytes are one
 * second.
 */
#include "MonitorListener.h"

#include "TempHome.h"

#include <cstdint>
#include <cstdlib>

namespace ovik::test {

MonitorListener::MonitorListener(const QString& source)
{
    m_process.start(QStringLiteral("parec"),
                    {QStringLiteral("--device=") + source, QStringLiteral("--format=s16le"),
                     QStringLiteral("--rate=%1").arg(sampleRate), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
                     QStringLiteral("--latency-msec=20")});
    m_process.waitForStarted(10000);
}

MonitorListener::~MonitorListener()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool MonitorListener::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

void MonitorListener::drain()
{
    m_samples += m_process.readAllStandardOutput();
}

double MonitorListener::recordedSeconds()
{
    drain();
    return double(m_samples.size() / 2) / sampleRate;
}

// Half a second is 8000 samples. With fewer recorded it takes what there is, and with none the
// peak is 0.
double MonitorListener::recentPeak(double seconds)
{
    drain();
    const qsizetype count = m_samples.size() / 2;
    const qsizetype wanted = std::min<qsizetype>(count, qsizetype(seconds * sampleRate));
    const auto* samples = reinterpret_cast<const int16_t*>(m_samples.constData());
    int peak = 0;
    for (qsizetype i = count - wanted; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak / 32768.0;
}

bool MonitorListener::waitForSound(double seconds, double threshold, int timeoutMs)
{
    return waitUntil([&] { return recentPeak(seconds) > threshold; }, timeoutMs);
}

bool MonitorListener::waitForSilence(double seconds, double threshold, int timeoutMs)
{
    // Counting from here keeps sound from before the call out of the window, and an empty
    // recording, whose peak is 0, cannot pass for silence.
    const double start = recordedSeconds();
    return waitUntil([&] { return recordedSeconds() - start >= seconds && recentPeak(seconds) < threshold; },
                     timeoutMs);
}

} // namespace ovik::test
