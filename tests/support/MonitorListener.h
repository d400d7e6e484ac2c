#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace ovik::test {

// Records a PulseAudio source (by default the test server's null sink
// monitor, where everything the program plays ends up) with parec as 16 kHz
// mono 16-bit samples, for as long as it lives.
class MonitorListener {
public:
    explicit MonitorListener(const QString& source = QStringLiteral("ovik_null.monitor"));
    ~MonitorListener();
    MonitorListener(const MonitorListener&) = delete;
    MonitorListener& operator=(const MonitorListener&) = delete;

    bool isRunning() const;
    // Seconds recorded so far.
    double recordedSeconds();
    // The peak (0 to 1) of the newest `seconds` recorded.
    double recentPeak(double seconds);
    // Waits until the newest `seconds` hold sound (peak above `threshold`)
    // or hold none (every sample below it).
    bool waitForSound(double seconds = 0.5, double threshold = 0.02, int timeoutMs = 20000);
    bool waitForSilence(double seconds = 0.5, double threshold = 0.005, int timeoutMs = 20000);

    static constexpr int sampleRate = 16000;

private:
    void drain();

    QProcess m_process;
    QByteArray m_samples;
};

} // namespace ovik::test
