/*
 * Measures the audio a capture wrote and words its errors for the user. channelFilesOnDisk builds
 * one file name per capture channel and keeps the files for which readableAudioDuration finds a
 * length. RecordingCoordinator::stop runs that scan off its thread when the capture itself
 * returned no artifacts.
 */
#include "App/Recording/RecordingFiles.h"

#include "Capture/CaptureError.h"
#include "Transcribe/AudioExport.h"
#include "Transcribe/Transcriber.h"
#include "Transcribe/AudioFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ovik {

std::optional<double> readableAudioDuration(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // A stated length of zero counts as not stated, so such a file goes on to be decoded and
    // counted.
    if (const std::optional<double> stated = audioFileDuration(path); stated && *stated > 0)
        return stated;
    try {
        AudioFileReader reader(path);
        if (reader.sampleRate() <= 0 || reader.channelCount() <= 0)
            return std::nullopt;
        qint64 frames = 0;
        while (!reader.atEnd()) {
            const std::vector<float> samples = reader.read(65536);
            if (samples.empty())
                break;
            // Samples are divided by channels to get frames: 65536 stereo samples add 32768
            // frames, about 0.68 s at 48000 Hz.
            frames += qint64(samples.size()) / reader.channelCount();
        }
        return double(frames) / reader.sampleRate();
    } catch (...) {
        return std::nullopt;
    }
}

CaptureArtifacts channelFilesOnDisk(const QString& folder)
{
    CaptureArtifacts artifacts;
    for (CaptureChannel channel : allCases<CaptureChannel>()) {
        const QString path = QDir(folder).filePath(audioFileName(channel));
        const std::optional<double> seconds = readableAudioDuration(path);
        if (!seconds)
            continue;
        artifacts.files.insert(channel, path);
        artifacts.duration = std::max(artifacts.duration, *seconds);
    }
    return artifacts;
}

// The pointer must hold an exception, since rethrowing a null one is undefined.
QString captureErrorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& e) {
        return e.errorDescription();
    } catch (...) {
        return localizedDescription(std::current_exception());
    }
}

} // namespace ovik
