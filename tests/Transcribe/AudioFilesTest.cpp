// Reading audio files of the formats the program meets (its own recordings,
// files from the relay) as interleaved floats in the file's opening format.
#include "Transcribe/AudioFiles.h"

#include "Core/PlatformErrors.h"

#include "TempHome.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ovik;

namespace {

QString audioFixture(const QString& name)
{
    return ovik::test::testDataDir() + QStringLiteral("/Transcribe/audio/") + name;
}

struct Decoded {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    double seconds() const { return double(samples.size()) / channels / rate; }
    // The largest magnitude among the frames from `from` seconds on.
    float peakFrom(double from) const
    {
        float peak = 0;
        for (size_t i = size_t(from * rate) * size_t(channels); i < samples.size(); ++i)
            peak = std::max(peak, std::abs(samples[i]));
        return peak;
    }
};

// Reads the whole file in pieces of `piece` frames, checking each piece.
Decoded decode(const QString& path, qint64 piece = 333)
{
    AudioFileReader reader(path);
    Decoded out{reader.sampleRate(), reader.channelCount(), {}};
    while (!reader.atEnd()) {
        const std::vector<float> samples = reader.read(piece);
        EXPECT_EQ(samples.size() % size_t(out.channels), 0u);
        EXPECT_LE(samples.size(), size_t(piece) * size_t(out.channels));
        if (samples.empty())
            break;
        out.samples.insert(out.samples.end(), samples.begin(), samples.end());
    }
    EXPECT_TRUE(std::all_of(out.samples.begin(), out.samples.end(),
                            [](float s) { return std::isfinite(s) && s >= -1 && s <= 1; }));
    return out;
}

TEST(AudioFileReader, ReadsEachFormatWholeFramesAtItsOwnRate)
{
    // Each fixture is a 0.5-amplitude tone; compressed ones carry up to a
    // codec frame of priming and padding.
    const struct {
        const char* file;
        int rate;
        int channels;
        double seconds;
        double slack;
    } cases[] = {
        {"mono-16k.wav", 16000, 1, 0.05, 0},
        {"stereo-44k.wav", 44100, 2, 0.03, 0},
        {"mono-16k.m4a", 16000, 1, 0.15, 0.07},
        {"mono-16k.mp3", 16000, 1, 0.15, 0.08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Decoded d = decode(audioFixture(QString::fromLatin1(c.file)));
        EXPECT_EQ(d.rate, c.rate);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_NEAR(d.seconds(), c.seconds, c.slack + 1e-9);
        EXPECT_GT(d.peakFrom(0), 0.4f);
    }
}

// Raw AAC (ADTS) may change its rate and channels from one frame to the
// next, as where two recordings were joined. The audio after the change is
// converted to the opening rate and channels: it keeps its length and its
// sound.
TEST(AudioFileReader, AChangeOfRateAndChannelsMidStreamIsConverted)
{
    // 0.25 s at 16 kHz mono joined with 0.25 s at 44.1 kHz stereo, each
    // with its encoder's priming and padding: 5 and 12 frames of 1024.
    const double seconds = 5 * 1024 / 16000.0 + 12 * 1024 / 44100.0;
    const struct {
        const char* file;
        int rate;
        int channels;
    } cases[] = {
        {"mono-then-stereo.aac", 16000, 1},
        {"stereo-then-mono.aac", 44100, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Decoded d = decode(audioFixture(QString::fromLatin1(c.file)));
        EXPECT_EQ(d.rate, c.rate);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_NEAR(d.seconds(), seconds, 0.01);
        EXPECT_GT(d.peakFrom(d.seconds() - 0.1), 0.2f);
    }
}

// Float files may hold any value, and a damaged compressed frame may decode
// far past full scale; what the reader gives stays within it.
TEST(AudioFileReader, SamplesStayWithinFullScale)
{
    const ovik::test::TempHome home;
    const float values[] = {0.25f, 2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    QByteArray wav;
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(36 + sizeof values);
    wav.append("WAVEfmt ");
    u32(16);
    u16(3);  // IEEE float
    u16(1);
    u32(16000);
    u32(16000 * 4);
    u16(4);
    u16(32);
    wav.append("data");
    u32(sizeof values);
    wav.append(reinterpret_cast<const char*>(values), sizeof values);
    EXPECT_EQ(decode(home.writeFile(QStringLiteral("float.wav"), wav)).samples,
              (std::vector<float>{0.25f, 1, -1, 0, 1, -1}));

    const Decoded damaged = decode(ovik::test::testDataDir()
                                   + QStringLiteral("/Fuzz/audio_file/aac-frame-decoding-far-past-full-scale.aac"));
    EXPECT_FALSE(damaged.samples.empty());
}

TEST(AudioFileReader, AskingForNoFramesGivesNothingAndKeepsThePlace)
{
    const QString path = audioFixture(QStringLiteral("mono-16k.wav"));
    const std::vector<float> all = decode(path).samples;
    ASSERT_EQ(all.size(), 800u);
    AudioFileReader reader(path);
    for (const qint64 frames : {qint64(0), qint64(-1), qint64(-4096), std::numeric_limits<qint64>::min()})
        EXPECT_TRUE(reader.read(frames).empty()) << frames;
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.read(800), all);
    EXPECT_TRUE(reader.read(1).empty());
    EXPECT_TRUE(reader.atEnd());
}

// A recording cut short by a full disk or a crash can hold frames that were
// only partly written: those frames are lost, the rest of the file is not.
TEST(AudioFileReader, DamagedFramesCostOnlyThemselves)
{
    QFile original(audioFixture("mono-16k.m4a"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    const qsizetype box = bytes.indexOf("mdat");
    ASSERT_GT(box, 4);
    const qsizetype payload = box + 4;
    const qsizetype size = qsizetype(quint8(bytes[box - 4])) << 24 | qsizetype(quint8(bytes[box - 3])) << 16
                           | qsizetype(quint8(bytes[box - 2])) << 8 | qsizetype(quint8(bytes[box - 1]));
    const qsizetype length = size - 8;
    ASSERT_GT(length, 30);
    // Garbage over the middle third of the audio data.
    for (qsizetype i = payload + length / 3; i < payload + 2 * length / 3; ++i)
        bytes[i] = char(0xff);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString damaged = folder.path() + "/damaged.m4a";
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    const Decoded whole = decode(audioFixture("mono-16k.m4a"));
    const Decoded kept = decode(damaged);
    EXPECT_EQ(kept.rate, whole.rate);
    // The frames before and after the damage are read.
    EXPECT_GE(kept.seconds(), whole.seconds() / 3 - 1e-9);
    EXPECT_GT(kept.peakFrom(0), 0.0f);
    EXPECT_LE(kept.seconds(), whole.seconds());
}

TEST(AudioFileReader, FilesWithoutAudioAreRefusedWithFileError)
{
    const ovik::test::TempHome home;
    const QString text = home.writeFile(QStringLiteral("notes.m4a"), "Meeting notes, not a recording.\n");
    const QString empty = home.writeFile(QStringLiteral("empty.m4a"), QByteArray());
    const struct {
        QString path;
        int code;
    } cases[] = {
        {home.home() + QStringLiteral("/missing.m4a"), FileError::fileReadNoSuchFile},
        {text, FileError::fileReadUnknown},
        {empty, FileError::fileReadUnknown},
    };
    for (const auto& c : cases) {
        try {
            AudioFileReader reader(c.path);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), c.code) << c.path.toStdString();
        }
    }
}

// A playlist or file list saved under an audio file's name names other files
// to be read in its place; the reader reads the file it is given and refuses
// one that only names others, such as the user's other recordings.
TEST(AudioFileReader, AFileNamingOtherFilesIsRefused)
{
    const ovik::test::TempHome home;
    QFile recording(audioFixture(QStringLiteral("mono-16k.m4a")));
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    const QByteArray audio = recording.readAll();
    const QString other = home.writeFile(QStringLiteral("sessions/earlier/microphone.m4a"), audio);
    home.writeFile(QStringLiteral("sessions/downloaded/microphone-copy.m4a"), audio);
    ASSERT_NO_THROW(AudioFileReader{other});
    const QByteArray lists[] = {
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n../earlier/microphone.m4a\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + other.toUtf8() + "\n#EXT-X-ENDLIST\n",
        "ffconcat version 1.0\nfile microphone-copy.m4a\n",
        // Live: without an end the playlist would be read again and again.
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nmicrophone.m4a\n",
    };
    for (const QByteArray& list : lists) {
        const QString path = home.writeFile(QStringLiteral("sessions/downloaded/microphone.m4a"), list);
        try {
            AudioFileReader reader(path);
            ADD_FAILURE() << "read another file in place of " << list.toStdString();
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), FileError::fileReadUnknown);
        }
    }
}

} // namespace
