/*
 * Measures the length of an audio file and re-encodes a time range of one as AAC, both through
 * FFmpeg. The export is a pipeline: packets are read and decoded, each frame is converted to
 * planar floats and cut to the range, and the kept samples gather in a FIFO that feeds the encoder
 * in blocks of its frame size, whose packets go to the muxer. One struct owns the long-lived
 * FFmpeg objects, so leaving early by an exception still releases what it holds. Two private
 * exception types, one with a reason and one without, carry failures out to exportSlice, which
 * turns both into an OpenAITranscriptionError.
 */
#include "Transcribe/AudioExport.h"

#include "Transcribe/OpenAITranscriptionError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <memory>

namespace ovik {

namespace {

QString avText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Thrown by check() and caught at the end of exportSlice, where the reason is appended to the
// message naming the range.
struct SliceFailure {
    QString reason;
};

// Carries no reason, because the message it leads to is fixed.
struct NoSession {};

// All FFmpeg state of one export, released in one place.
struct Export {
    AVFormatContext* in = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFormatContext* out = nullptr;
    AVCodecContext* encoder = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool headerWritten = false;

    // Runs after success and during unwinding alike. Members not reached yet are still null, which
    // these FFmpeg free functions accept.
    ~Export()
    {
        av_audio_fifo_free(fifo);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        // avformat_free_context does not close the file behind pb, so that is closed first; pb
        // stays null until avio_open has succeeded.
        if (out) {
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avcodec_free_context(&decoder);
        avformat_close_input(&in);
    }
};

// Only negative values are failures, so a call that returns a useful number, such as a stream
// index, can be passed through as well.
void check(int err, const char* what)
{
    if (err < 0)
        throw SliceFailure{QString::fromLatin1(what) + QStringLiteral(": ") + avText(err)};
}

} // namespace

std::optional<double> audioFileDuration(const QString& path)
{
    AVFormatContext* fmt = nullptr;
    const QByteArray file = path.toUtf8();
    // A failed open leaves no context behind, so there is nothing to close on this path.
    if (avformat_open_input(&fmt, file.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
            // The container's duration counts in units of 1/AV_TIME_BASE second: 90500000 gives
            // 90.5 seconds.
            seconds = double(fmt->duration) / AV_TIME_BASE;
        } else {
            // Without a container duration, the audio stream's own is used, counted in its time
            // base: 441000 units of 1/44100 give 10 seconds.
            const int idx = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            if (idx >= 0 && fmt->streams[idx]->duration != AV_NOPTS_VALUE && fmt->streams[idx]->duration > 0)
                seconds = double(fmt->streams[idx]->duration) * av_q2d(fmt->streams[idx]->time_base);
        }
    }
    avformat_close_input(&fmt);
    return seconds;
}

void exportSlice(const QString& source, const QString& destination, double start, double duration)
{
    const double end = start + duration;
    try {
        // Lives inside the try block, so its destructor has closed both files before a handler
        // below builds the error.
        Export x;
        const QByteArray inPath = source.toUtf8();
        const QByteArray outPath = destination.toUtf8();
        check(avformat_open_input(&x.in, inPath.constData(), nullptr, nullptr), "opening the recording");
        check(avformat_find_stream_info(x.in, nullptr), "reading the recording");
        const AVCodec* decoderCodec = nullptr;
        const int streamIndex = av_find_best_stream(x.in, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
        check(streamIndex, "finding its audio");
        AVStream* stream = x.in->streams[streamIndex];
        x.decoder = avcodec_alloc_context3(decoderCodec);
        if (!x.decoder)
            throw NoSession{};
        check(avcodec_parameters_to_context(x.decoder, stream->codecpar), "reading the audio format");
        check(avcodec_open2(x.decoder, decoderCodec, nullptr), "opening the decoder");

        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            throw NoSession{};
        if (avformat_alloc_output_context2(&x.out, nullptr, "ipod", outPath.constData()) < 0 || !x.out)
            throw NoSession{};
        x.encoder = avcodec_alloc_context3(aac);
        if (!x.encoder)
            throw NoSession{};
        const int rate = x.decoder->sample_rate > 0 ? x.decoder->sample_rate : 48000;
        AVChannelLayout layout{};
        // A layout of unspecified order has a channel count but no speaker positions, so the
        // default layout for that count stands in, with at least one channel.
        if (x.decoder->ch_layout.nb_channels > 0 && x.decoder->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&layout, &x.decoder->ch_layout);
        else
            av_channel_layout_default(&layout, std::max(1, x.decoder->ch_layout.nb_channels));
        av_channel_layout_copy(&x.encoder->ch_layout, &layout);
        x.encoder->sample_rate = rate;
        x.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // Scales with the channels: stereo gets 128000 bits per second.
        x.encoder->bit_rate = 64000 * layout.nb_channels;
        // One tick is one sample, which lets encodeFromFifo use a running sample count as the time
        // stamp.
        x.encoder->time_base = AVRational{1, rate};
        // This container keeps the codec's set-up data in its header instead of in the packets.
        // The flag must be set before the encoder is opened to have effect.
        if (x.out->oformat->flags & AVFMT_GLOBALHEADER)
            x.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(x.encoder, aac, nullptr) < 0) {
            av_channel_layout_uninit(&layout);
            throw NoSession{};
        }
        AVStream* outStream = avformat_new_stream(x.out, nullptr);
        if (!outStream) {
            av_channel_layout_uninit(&layout);
            throw NoSession{};
        }
        // Copied after avcodec_open2, since opening the encoder fills in the set-up data that the
        // header needs.
        avcodec_parameters_from_context(outStream->codecpar, x.encoder);
        outStream->time_base = x.encoder->time_base;

        // Converts whatever the decoder gives into the encoder's planar floats.
        AVChannelLayout inLayout{};
        if (x.decoder->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && x.decoder->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&inLayout, &x.decoder->ch_layout);
        else
            av_channel_layout_default(&inLayout, layout.nb_channels);
        // Input and output share one rate, so nothing is resampled and a frame's sample count
        // carries over to the cut in takeFrame.
        const int made = swr_alloc_set_opts2(&x.swr, &layout, AV_SAMPLE_FMT_FLTP, rate, &inLayout,
                                             x.decoder->sample_fmt, rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (made < 0 || swr_init(x.swr) < 0) {
            av_channel_layout_uninit(&layout);
            throw NoSession{};
        }
        // 4096 samples is just the initial room; av_audio_fifo_write enlarges the FIFO when
        // needed.
        x.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, layout.nb_channels, 4096);
        x.packet = av_packet_alloc();
        x.frame = av_frame_alloc();
        if (!x.fifo || !x.packet || !x.frame) {
            av_channel_layout_uninit(&layout);
            throw NoSession{};
        }

        // The destination is created only once the set-up above has succeeded, so a NoSession
        // failure does not touch it.
        check(avio_open(&x.out->pb, outPath.constData(), AVIO_FLAG_WRITE), "creating the slice file");
        check(avformat_write_header(x.out, nullptr), "writing the slice header");
        x.headerWritten = true;

        const int channels = layout.nb_channels;
        const int frameSize = x.encoder->frame_size > 0 ? x.encoder->frame_size : 1024;
        // Counts from zero whatever `start` is, so the slice has a timeline of its own.
        int64_t nextPts = 0;
        AVPacket* encoded = av_packet_alloc();
        std::unique_ptr<AVPacket, void (*)(AVPacket*)> encodedGuard(encoded, [](AVPacket* p) { av_packet_free(&p); });

        // Writes out the packets the encoder has ready. EAGAIN means it wants more input and EOF
        // that it has been flushed; both end the loop normally.
        auto drainEncoder = [&]() {
            while (true) {
                const int r = avcodec_receive_packet(x.encoder, encoded);
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                    return;
                check(r, "encoding");
                // Writing the header may have changed the stream's time base, so stamps are
                // converted from the encoder's. The write then takes over the packet's data and
                // leaves it blank for the next round.
                av_packet_rescale_ts(encoded, x.encoder->time_base, outStream->time_base);
                encoded->stream_index = outStream->index;
                check(av_interleaved_write_frame(x.out, encoded), "writing the slice");
            }
        };
        // Sends full frames and leaves the remainder for the next call, unless `final` is set.
        // With a frame size of 1024, 2500 waiting samples give two frames and leave 452, which the
        // final call sends as one short frame.
        auto encodeFromFifo = [&](bool final) {
            while (av_audio_fifo_size(x.fifo) >= frameSize || (final && av_audio_fifo_size(x.fifo) > 0)) {
                const int n = std::min(frameSize, av_audio_fifo_size(x.fifo));
                AVFrame* f = av_frame_alloc();
                std::unique_ptr<AVFrame, void (*)(AVFrame*)> guard(f, [](AVFrame* p) { av_frame_free(&p); });
                f->nb_samples = n;
                f->format = AV_SAMPLE_FMT_FLTP;
                f->sample_rate = rate;
                av_channel_layout_copy(&f->ch_layout, &layout);
                check(av_frame_get_buffer(f, 0), "allocating audio");
                av_audio_fifo_read(x.fifo, reinterpret_cast<void**>(f->data), n);
                f->pts = nextPts;
                nextPts += n;
                check(avcodec_send_frame(x.encoder, f), "encoding");
                drainEncoder();
            }
        };

        // Seek near the start, then keep exactly the samples inside the range.
        if (start > 0) {
            // Seeking counts in the stream's time base: 12.5 seconds at 1/44100 is 551250. The
            // backward flag picks a point at or before that, and takeFrame cuts off the surplus.
            const int64_t ts = int64_t(start / av_q2d(stream->time_base));
            av_seek_frame(x.in, streamIndex, ts, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(x.decoder);
        }
        int64_t decodedSamples = 0;  // for frames without a time stamp
        bool done = false;
        std::vector<uint8_t*> planes(size_t(channels), nullptr);
        auto takeFrame = [&]() {
            const double frameStart = x.frame->pts != AV_NOPTS_VALUE ? x.frame->pts * av_q2d(stream->time_base)
                                                                     : double(decodedSamples) / rate;
            decodedSamples += x.frame->nb_samples;
            // Convert the whole frame, then cut.
            uint8_t** converted = nullptr;
            int linesize = 0;
            check(av_samples_alloc_array_and_samples(&converted, &linesize, channels, x.frame->nb_samples + 64,
                                                     AV_SAMPLE_FMT_FLTP, 0),
                  "allocating audio");
            const int got = swr_convert(x.swr, converted, x.frame->nb_samples + 64,
                                        const_cast<const uint8_t**>(x.frame->extended_data), x.frame->nb_samples);
            if (got < 0) {
                av_freep(&converted[0]);
                av_freep(&converted);
                check(got, "converting audio");
            }
            // Range limits become sample offsets within this frame, clamped to it. At 48000 Hz
            // with start 10, a 1024-sample frame at 9.99 gives from = 480 and, if the range runs
            // past it, to = 1024, so 544 samples stay. A frame wholly outside the range gives from
            // == to and adds nothing.
            int from = int(std::llround((start - frameStart) * rate));
            int to = int(std::llround((end - frameStart) * rate));
            from = std::clamp(from, 0, got);
            to = std::clamp(to, 0, got);
            if (to > from) {
                // Planar audio has one buffer per channel, so each pointer is advanced by the same
                // number of samples.
                for (int c = 0; c < channels; ++c)
                    planes[size_t(c)] = converted[c] + size_t(from) * sizeof(float);
                av_audio_fifo_write(x.fifo, reinterpret_cast<void**>(planes.data()), to - from);
            }
            // A frame that reaches the end of the range stops both reading loops, so the rest of
            // the recording is not decoded.
            if (frameStart + double(got) / rate >= end)
                done = true;
            // The first pointer owns the sample block shared by the planes and must be freed
            // before the array that holds it. The FIFO has its own copy by now.
            av_freep(&converted[0]);
            av_freep(&converted);
        };

        while (!done) {
            const int r = av_read_frame(x.in, x.packet);
            if (r == AVERROR_EOF)
                break;
            check(r, "reading the recording");
            if (x.packet->stream_index != streamIndex) {
                av_packet_unref(x.packet);
                continue;
            }
            const int sent = avcodec_send_packet(x.decoder, x.packet);
            av_packet_unref(x.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                check(sent, "decoding");
            // One packet can yield several frames or none. Emptying the decoder here makes it
            // ready to accept the next packet.
            while (!done) {
                const int got = avcodec_receive_frame(x.decoder, x.frame);
                if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                    break;
                check(got, "decoding");
                takeFrame();
                av_frame_unref(x.frame);
                encodeFromFifo(false);
            }
        }
        if (!done) {
            // The recording ended before the range did: a null packet makes the decoder release
            // the frames it still holds. Any that lie past the range are cut to nothing by
            // takeFrame.
            avcodec_send_packet(x.decoder, nullptr);
            while (avcodec_receive_frame(x.decoder, x.frame) >= 0) {
                takeFrame();
                av_frame_unref(x.frame);
            }
        }
        // The order matters: the short remainder goes in first, then the null frame flushes the
        // encoder, its last packets are written, and only then can the trailer complete the file.
        encodeFromFifo(true);
        check(avcodec_send_frame(x.encoder, nullptr), "finishing the encoder");
        drainEncoder();
        check(av_write_trailer(x.out), "finishing the slice");
        av_channel_layout_uninit(&layout);
    } catch (const NoSession&) {
        throw OpenAITranscriptionError::chunkingError(QStringLiteral("Could not create an audio export session."));
    } catch (const SliceFailure& failure) {
        // Times are rounded down to whole seconds: a range from 12.7 to 42.7 is reported as
        // 12s–42s.
        throw OpenAITranscriptionError::chunkingError(
            QStringLiteral("Exporting the ") + QString::number(qint64(std::floor(start))) + QStringLiteral("s\u2013")
            + QString::number(qint64(std::floor(end))) + QStringLiteral("s slice failed: ") + failure.reason);
    }
}

} // namespace ovik
