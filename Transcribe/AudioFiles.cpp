#include "Transcribe/AudioFiles.h"

#include "Core/PlatformErrors.h"

#include <QFile>
#include <QtEndian>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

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

    void convertFrame()
    {
        if (!swr) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, channels);
            AVChannelLayout in{};
            if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&in, &frame->ch_layout);
            else
                av_channel_layout_default(&in, channels);
            const int made = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, rate, &in, AVSampleFormat(frame->format),
                                                 frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (made < 0 || swr_init(swr) < 0)
                fail(QStringLiteral("no converter"));
        }
        const int capacity = frame->nb_samples + 256;
        const size_t before = pending.size();
        pending.resize(before + size_t(capacity) * size_t(channels));
        uint8_t* outPtr = reinterpret_cast<uint8_t*>(pending.data() + before);
        const int got = swr_convert(swr, &outPtr, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got < 0)
            fail(QStringLiteral("conversion failed"));
        pending.resize(before + size_t(got) * size_t(channels));
    }

    // Decodes more audio into `pending`; false at the end.
    bool decodeMore()
    {
        while (!decoderDone) {
            const int r = avcodec_receive_frame(decoder, frame);
            if (r >= 0) {
                convertFrame();
                av_frame_unref(frame);
                return true;
            }
            if (r == AVERROR_EOF) {
                decoderDone = true;
                break;
            }
            if (r != AVERROR(EAGAIN))
                fail(QStringLiteral("decoding failed"));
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
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    av_packet_unref(packet);
                    fail(QStringLiteral("decoding failed"));
                }
            }
            av_packet_unref(packet);
        }
        return false;
    }
};

AudioFileReader::AudioFileReader(const QString& path) : d(std::make_unique<State>())
{
    d->path = path;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&d->format, file.constData(), nullptr, nullptr) < 0) {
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
