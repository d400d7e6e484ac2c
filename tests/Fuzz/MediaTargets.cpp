// Files other programs make that the program reads as they are: audio files
// (a recording's own, or one downloaded from the relay) and the desktop
// entries of installed applications.
#include "Targets.h"

#include "Core/PlatformErrors.h"
#include "Platform/Desktop/X11ActiveWindow.h"
#include "Transcribe/AudioFiles.h"

#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>

namespace ovik::fuzz {

// An audio file as the recording and transcription code read it: opened
// from a file named as the program names its recordings, then read to its
// end in pieces. It is either refused with FileError or gives whole frames
// of finite samples in [-1, 1], never more than asked for.
void checkAudioFile(const QByteArray& input)
{
    // FFmpeg reports every damaged packet on stderr.
    av_log_set_level(AV_LOG_QUIET);
    const QString path = QDir::tempPath() + QStringLiteral("/fuzz-audio/microphone.m4a");
    writeFile(path, input);
    try {
        AudioFileReader reader(path);
        const int channels = reader.channelCount();
        expect(reader.sampleRate() > 0, "a file was opened without a sample rate");
        expect(channels >= 1, "a file was opened without a channel");
        expect(reader.read(0).empty() && reader.read(-1).empty(), "asking for no frames gave samples");
        // Piece sizes as the callers ask, and odd ones.
        static const qint64 pieces[] = {4096, 1, 65536, 333, 16000};
        for (int i = 0; !reader.atEnd(); ++i) {
            const qint64 want = pieces[i % std::size(pieces)];
            const std::vector<float> samples = reader.read(want);
            expect(samples.size() % size_t(channels) == 0, "a read gave a part of a frame");
            expect(samples.size() <= size_t(want) * size_t(channels), "a read gave more frames than asked for");
            for (const float s : samples)
                expect(std::isfinite(s) && s >= -1.0f && s <= 1.0f, "a sample is not a finite value in [-1, 1]");
            if (samples.empty()) {
                expect(reader.atEnd(), "a read gave nothing before the end");
                break;
            }
        }
        expect(reader.read(4096).empty(), "a read after the end gave samples");
    } catch (const FileError&) {
    }
}

// A desktop entry as the day log reads it to name an application. The name
// comes from the [Desktop Entry] group alone (other groups before and after
// it change nothing), holds no control character and is no longer than the
// file.
void checkDesktopEntry(const QByteArray& input)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/fuzz-desktop");
    const QString file = folder + QStringLiteral("/home/applications/fuzzapp.desktop");
    QDir().mkpath(folder + QStringLiteral("/empty"));
    test::ScopedEnvironment environment("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/home")));
    environment.set("XDG_DATA_DIRS", QFile::encodeName(folder + QStringLiteral("/empty")));

    static const QByteArray before = "[X-Fuzz Before]\nName=INJECTED\nName[ko]=INJECTED\nStartupWMClass=fuzzapp\n";
    static const QByteArray after = "\n[Desktop Action fuzz]\nName=INJECTED\nName[ko]=INJECTED\nName[ko_KR]=INJECTED\n"
                                    "Name[de]=INJECTED\nStartupWMClass=fuzzapp\n";
    static const QString languages[] = {QStringLiteral("ko_KR.UTF-8"), QStringLiteral("de"), QStringLiteral("C")};
    std::optional<QString> names[std::size(languages)];
    writeFile(file, input);
    for (size_t i = 0; i < std::size(languages); ++i) {
        names[i] = desktopEntryName(QStringLiteral("fuzzapp"), languages[i]);
        if (!names[i])
            continue;
        expect(!names[i]->isEmpty(), "an entry gave an empty name");
        expect(names[i]->size() <= input.size(), "a name is longer than its file");
        for (const QChar c : *names[i])
            expect(c.category() != QChar::Other_Control, "a name holds a control character");
    }
    writeFile(file, before + input + after);
    for (size_t i = 0; i < std::size(languages); ++i)
        expect(desktopEntryName(QStringLiteral("fuzzapp"), languages[i]) == names[i],
               "a group other than [Desktop Entry] changed the name");
}

} // namespace ovik::fuzz
