#include "Transcribe/AudioFiles.h"

#include "Core/PlatformErrors.h"

#include <QFile>
#include <QtEndian>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace ovik {

struct AudioFileReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int rate = 0;
    int channels = 0;
    bool inputDone = false;
    bool decoderDone = false;
    std::vector<float> pending;
    QString path;

    ~State()
    {
        swr_free(&swr);
        av_channel_layout_uninit(&convertedLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    [[noreturn]] void fail(const QString& why) const
    {
        throw FileError(FileError::fileReadUnknown, QStringLiteral("The file \u201C") + path
                                                        + QStringLiteral("\u201D couldn\u2019t be read: ") + why);
    }

    // The input the converter was set up for. Raw streams (ADTS AAC, MP3)
    // may change rate and channels from one frame to the next; a frame of
    // another input gets a converter of its own, to the same output.
    int convertedFormat = -1;
    int convertedRate = 0;
    AVChannelLayout convertedLayout{};

    // Converts what `swr` holds back (its resampling tail) into `pending`.
    void drainConverter()
    {
        if (!swr)
            return;
        const int capacity = swr_get_out_samples(swr, 0);
        if (capacity > 0)
            appendConverted(nullptr, 0, capacity);
    }

    void appendConverted(const uint8_t** in, int inFrames, int capacity)
    {
        const size_t before = pending.size();
        pending.resize(before + size_t(capacity) * size_t(channels));
        uint8_t* outPtr = reinterpret_cast<uint8_t*>(pending.data() + before);
        const int got = swr_convert(swr, &outPtr, capacity, in, inFrames);
        if (got < 0) {
            pending.resize(before);
            fail(QStringLiteral("conversion failed"));
        }
        pending.resize(before + size_t(got) * size_t(channels));
        // Floating-point decoders pass on what a damaged frame decodes to,
        // and float files hold any value; samples are kept to full scale.
        for (auto it = pending.begin() + qsizetype(before); it != pending.end(); ++it)
            *it = std::isnan(*it) ? 0.0f : std::clamp(*it, -1.0f, 1.0f);
    }

    void convertFrame()
    {
        AVChannelLayout in{};
        if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&in, &frame->ch_layout);
        else
            av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : channels);
        if (!swr || frame->format != convertedFormat || frame->sample_rate != convertedRate
            || av_channel_layout_compare(&in, &convertedLayout) != 0) {
            drainConverter();
            swr_free(&swr);
            AVChannelLayout out{};
            av_channel_layout_default(&out, channels);
            const int made = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, rate, &in, AVSampleFormat(frame->format),
                                                 frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&out);
            av_channel_layout_uninit(&convertedLayout);
            convertedLayout = in;
            convertedFormat = frame->format;
            convertedRate = frame->sample_rate;
            if (made < 0 || swr_init(swr) < 0) {
                swr_free(&swr);
                fail(QStringLiteral("no converter"));
            }
        } else {
            av_channel_layout_uninit(&in);
        }
        const int capacity = swr_get_out_samples(swr, frame->nb_samples);
        if (capacity < 0)
            fail(QStringLiteral("conversion failed"));
        appendConverted(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, capacity);
    }

    // Errors that mean the data of a frame is bad, not the reader.
    static bool isDamage(int error) { return error != AVERROR(ENOMEM) && error != AVERROR_EOF; }
    static constexpr int maxDamagedInARow = 64;
    int damagedInARow = 0;

    // Decodes more audio into `pending`; false at the end.
    bool decodeMore()
    {
        while (!decoderDone) {
            const int r = avcodec_receive_frame(decoder, frame);
            if (r >= 0) {
                damagedInARow = 0;
                convertFrame();
                av_frame_unref(frame);
                return true;
            }
            if (r == AVERROR_EOF) {
                decoderDone = true;
                drainConverter();
                break;
            }
            // A damaged frame (a recording cut short by a full disk or a
            // crash ends in a part-written one) costs that frame only; a
            // decoder that keeps failing fails the file.
            if (r != AVERROR(EAGAIN)) {
                if (isDamage(r) && ++damagedInARow < maxDamagedInARow)
                    continue;
                fail(QStringLiteral("decoding failed"));
            }
            if (inputDone) {
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                inputDone = true;
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(decoder, packet);
                if (sent < 0 && sent != AVERROR(EAGAIN) && !(isDamage(sent) && ++damagedInARow < maxDamagedInARow)) {
                    av_packet_unref(packet);
                    fail(QStringLiteral("decoding failed"));
                }
            }
            av_packet_unref(packet);
        }
        return false;
    }
};

namespace {

using Opener = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// Marks the reader's own format contexts (their `opaque`); the contexts
// FFmpeg makes inside one for the files a format names carry no mark.
char readerContext;

// Opens the file being read and nothing else. Playlist and list formats
// (HLS, concat) name other files to be read in their place; a file from
// elsewhere must not make the reader decode the user's other recordings.
int openOnlyTheFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    static const Opener ffmpegOpen = [] {
        AVFormatContext* c = avformat_alloc_context();
        const Opener open = c ? c->io_open : nullptr;
        avformat_free_context(c);
        return open;
    }();
    if (!ffmpegOpen || s->opaque != &readerContext || !s->url || std::strcmp(url, s->url) != 0
        || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    return ffmpegOpen(s, pb, url, flags, options);
}

// Formats that stand for other files they name, HLS playlists and concat
// lists; the concat format opens its files past the opener above.
bool namesOtherFiles(const AVInputFormat* format)
{
    return std::strcmp(format->name, "hls") == 0 || std::strcmp(format->name, "concat") == 0;
}

} // namespace

AudioFileReader::AudioFileReader(const QString& path) : d(std::make_unique<State>())
{
    // A damaged header can ask FFmpeg for a buffer of gigabytes; no audio
    // file read here needs one block of more than 256 MiB, so FFmpeg fails
    // the file instead.
    static const bool capped = [] {
        av_max_alloc(size_t(256) << 20);
        return true;
    }();
    Q_UNUSED(capped);
    d->path = path;
    const QByteArray file = path.toUtf8();
    d->format = avformat_alloc_context();
    if (!d->format)
        d->fail(QStringLiteral("out of memory"));
    d->format->opaque = &readerContext;
    d->format->io_open = openOnlyTheFile;
    // The format is settled before it is opened, as opening reads: a live
    // playlist waits for more of itself as long as it likes.
    const AVInputFormat* probed = nullptr;
    AVIOContext* probe = nullptr;
    if (avio_open(&probe, file.constData(), AVIO_FLAG_READ) >= 0) {
        av_probe_input_buffer2(probe, &probed, file.constData(), nullptr, 0, 0);
        avio_closep(&probe);
    }
    if (probed && namesOtherFiles(probed))
        d->fail(QStringLiteral("not an audio file"));
    if (avformat_open_input(&d->format, file.constData(), probed, nullptr) < 0) {
        QFile f(path);
        if (!f.exists())
            throw FileError(FileError::fileReadNoSuchFile, QStringLiteral("The file \u201C") + path
                                                              + QStringLiteral("\u201D couldn\u2019t be opened because there is no such file."));
        d->fail(QStringLiteral("not an audio file"));
    }
    if (avformat_find_stream_info(d->format, nullptr) < 0)
        d->fail(QStringLiteral("not an audio file"));
    const AVCodec* codec = nullptr;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d->stream < 0 || !codec)
        d->fail(QStringLiteral("no audio"));
    d->decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d->decoder, d->format->streams[d->stream]->codecpar);
    if (avcodec_open2(d->decoder, codec, nullptr) < 0)
        d->fail(QStringLiteral("no decoder"));
    d->rate = d->decoder->sample_rate;
    d->channels = std::max(1, d->decoder->ch_layout.nb_channels);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (d->rate <= 0)
        d->fail(QStringLiteral("no sample rate"));
}

AudioFileReader::~AudioFileReader() = default;

int AudioFileReader::sampleRate() const { return d->rate; }
int AudioFileReader::channelCount() const { return d->channels; }

bool AudioFileReader::atEnd() const
{
    return d->pending.empty() && d->decoderDone;
}

std::vector<float> AudioFileReader::read(qint64 frames)
{
    if (frames <= 0)
        return {};
    const size_t want = size_t(frames) * size_t(d->channels);
    while (d->pending.size() < want && d->decodeMore()) {
    }
    const size_t take = std::min(want, d->pending.size());
    std::vector<float> out(d->pending.begin(), d->pending.begin() + qsizetype(take));
    d->pending.erase(d->pending.begin(), d->pending.begin() + qsizetype(take));
    return out;
}

void writeCafFile(const QString& path, const std::vector<float>& interleaved, int sampleRate, int channelCount)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError::fromFailedOpen(file, true);
    QByteArray head;
    auto u16 = [&](quint16 v) { head.append(char(v >> 8)).append(char(v)); };
    auto u32 = [&](quint32 v) { u16(quint16(v >> 16)); u16(quint16(v)); };
    auto u64 = [&](quint64 v) { u32(quint32(v >> 32)); u32(quint32(v)); };
    head.append("caff");
    u16(1);  // version
    u16(0);  // flags
    head.append("desc");
    u64(32);
    double rate = sampleRate;
    quint64 rateBits;
    std::memcpy(&rateBits, &rate, sizeof rate);
    u64(rateBits);
    head.append("lpcm");
    u32(1 | 2);  // float, little-endian
    u32(quint32(4 * channelCount));
    u32(1);
    u32(quint32(channelCount));
    u32(32);
    head.append("data");
    const quint64 bytes = quint64(interleaved.size()) * 4;
    u64(bytes + 4);
    u32(0);  // edit count
    QByteArray samples(reinterpret_cast<const char*>(interleaved.data()), qsizetype(bytes));
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (qsizetype i = 0; i + 3 < samples.size(); i += 4)
            std::swap(samples[i], samples[i + 3]), std::swap(samples[i + 1], samples[i + 2]);
    }
    if (file.write(head) != head.size() || file.write(samples) != samples.size())
        throw FileError(FileError::fileWriteUnknown, QStringLiteral("Could not write ") + path);
}

} // namespace ovik
