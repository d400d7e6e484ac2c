/*
 * Turns audio into mono 16-bit samples at a chosen rate, either from buffers in memory or from a
 * whole file. Both ways share two helpers: one builds a libswresample context, the other pushes
 * frames through it and appends what comes out. The class keeps its context between calls, so
 * consecutive buffers join without gaps, and the samples it still holds come out only through
 * flush(). The file decoder runs demuxer, decoder and resampler in a loop and hands each converted
 * block to a callback, which can end the work early by returning false.
 */
#include "Platform/SpeechAudio.h"

#include "Platform/SpeechService.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace ovik {

namespace {

QString avErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Builds a resampler from (layout, format, rate) to mono s16 at outRate.
SwrContext* makeSwr(const AVChannelLayout* inLayout, AVSampleFormat inFormat, int inRate, int outRate)
{
    // Must start as null: swr_alloc_set_opts2 then allocates a new context instead of reusing one.
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout in{};
    if (av_channel_layout_copy(&in, inLayout) < 0)
        return nullptr;
    const int made = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, outRate, &in, inFormat, inRate, 0, nullptr);
    // The context keeps its own copy of the layout, so this one can go on success and on failure
    // alike.
    av_channel_layout_uninit(&in);
    if (made < 0)
        return nullptr;
    if (swr_init(swr) < 0) {
        swr_free(&swr);
        return nullptr;
    }
    return swr;
}

// Runs `frames` input frames (or a flush when data is null) through `swr`
// and appends the output to `out`.
bool convertInto(SwrContext* swr, const uint8_t** data, int frames, int outRate, int inRate,
                 std::vector<int16_t>& out)
{
    // Counts the input samples still held in the resampler, in units of the input rate. With 15
    // held, 480 new frames and 48000 to 16000 Hz, 495 * 16000 / 48000 gives 165, and the margin
    // makes the capacity 197.
    const int64_t delay = swr_get_delay(swr, inRate);
    const int capacity = int(av_rescale_rnd(delay + frames, outRate, inRate, AV_ROUND_UP)) + 32;
    const size_t before = out.size();
    out.resize(before + size_t(capacity));
    // Taken after the resize, which may have moved the buffer.
    uint8_t* outPtr = reinterpret_cast<uint8_t*>(out.data() + before);
    const int produced = swr_convert(swr, &outPtr, capacity, data, frames);
    if (produced < 0) {
        out.resize(before);
        return false;
    }
    // Cuts the unused part of the estimate, so `out` ends at the last real sample.
    out.resize(before + size_t(produced));
    return true;
}

} // namespace

SpeechResampler::SpeechResampler(int outputRate) : m_outputRate(outputRate) {}

SpeechResampler::~SpeechResampler()
{
    // Does nothing when no resampler was ever made.
    swr_free(&m_swr);
}

std::vector<int16_t> SpeechResampler::convertFloat(std::span<const float> interleaved, double rate, int channels)
{
    // Also guards the division below, which drops an incomplete last frame: 5 samples in 2
    // channels make 2 frames.
    if (channels <= 0)
        return {};
    return run(reinterpret_cast<const uint8_t*>(interleaved.data()), int(interleaved.size() / size_t(channels)),
               rate, channels, true);
}

std::vector<int16_t> SpeechResampler::convertInt16(std::span<const int16_t> interleaved, double rate, int channels)
{
    if (channels <= 0)
        return {};
    return run(reinterpret_cast<const uint8_t*>(interleaved.data()), int(interleaved.size() / size_t(channels)),
               rate, channels, false);
}

std::vector<int16_t> SpeechResampler::run(const uint8_t* data, int frames, double rate, int channels, bool isFloat)
{
    std::vector<int16_t> out;
    // The rate is compared without its fraction. This path leaves an existing resampler and its
    // held samples untouched.
    if (channels == 1 && !isFloat && int(rate) == m_outputRate) {
        // Already in the recogniser's format: copy through.
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        out.assign(samples, samples + frames);
        return out;
    }
    // A new input format needs a new resampler, and samples held in the old one go with it; call
    // flush() before the change to keep them.
    if (!m_swr || rate != m_inRate || channels != m_inChannels || isFloat != m_inFloat) {
        swr_free(&m_swr);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, channels);
        m_swr = makeSwr(&layout, isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16, int(rate), m_outputRate);
        av_channel_layout_uninit(&layout);
        if (!m_swr)
            throw SpeechError(SpeechError::engineFailure, QStringLiteral("Cannot make a resampler"));
        // Recorded only after success. A failed attempt leaves m_swr null, so the next call tries
        // again.
        m_inRate = rate;
        m_inChannels = channels;
        m_inFloat = isFloat;
    }
    if (frames <= 0)
        return out;
    const uint8_t* planes[1] = {data};
    if (!convertInto(m_swr, planes, frames, m_outputRate, int(m_inRate), out))
        throw SpeechError(SpeechError::engineFailure, QStringLiteral("Resampling failed"));
    return out;
}

std::vector<int16_t> SpeechResampler::flush()
{
    // Null input makes the resampler give out its held samples. Without a resampler the result is
    // empty.
    std::vector<int16_t> out;
    if (m_swr)
        convertInto(m_swr, nullptr, 0, m_outputRate, int(m_inRate), out);
    return out;
}

// Returns the number of mono samples handed to `onSamples`, including a block on which it returned
// false. Failures to open or decode are thrown as SpeechError::audioUnreadable with the path in
// front.
qint64 decodeAudioFileForSpeech(const QString& path, int outputRate,
                                const std::function<bool(std::span<const int16_t>)>& onSamples)
{
    // Builds the error but does not throw it, so cleanup() can run before the throw where it is
    // needed.
    auto fail = [&](const QString& why) {
        return SpeechError(SpeechError::audioUnreadable, path + QStringLiteral(": ") + why);
    };

    AVFormatContext* rawFormat = nullptr;
    const QByteArray file = path.toUtf8();
    int err = avformat_open_input(&rawFormat, file.constData(), nullptr, nullptr);
    if (err < 0)
        throw fail(avErrorText(err));
    // Wrapped only after a successful open, since a failed one leaves no context to close. From
    // here every exit closes the file.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        rawFormat, [](AVFormatContext* f) { avformat_close_input(&f); });
    if ((err = avformat_find_stream_info(format.get(), nullptr)) < 0)
        throw fail(avErrorText(err));
    const AVCodec* codec = nullptr;
    // Also picks the decoder that fits the chosen stream.
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        throw fail(QStringLiteral("no audio stream"));
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!decoder)
        throw fail(QStringLiteral("no decoder"));
    avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar);
    if ((err = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        throw fail(avErrorText(err));

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    SwrContext* swr = nullptr;
    int swrRate = 0;
    AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout swrLayout{};
    std::vector<int16_t> out;
    qint64 delivered = 0;
    bool stopped = false;

    // The resampler and its layout have no owning wrapper, so the error exits below call this
    // before they throw.
    auto cleanup = [&] {
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
    };
    auto deliver = [&]() {
        if (!out.empty()) {
            delivered += qint64(out.size());
            if (!onSamples(std::span<const int16_t>(out.data(), out.size())))
                stopped = true;
            // The span passed on is valid only during the callback, as the buffer is reused for
            // the next block.
            out.clear();
        }
    };
    // Takes every frame the decoder has ready. True means that it wants more input, has ended or
    // the callback stopped the work; false means a failure.
    auto drainFrames = [&]() -> bool {
        while (true) {
            const int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // The first frame lands here, as does one whose rate, format or layout differs from
            // the recorded one, which can happen in the middle of a file.
            if (!swr || frame->sample_rate != swrRate || frame->format != swrFormat
                || av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0) {
                // Empties the old resampler first, so its last samples come before those of the
                // new format.
                if (swr)
                    convertInto(swr, nullptr, 0, outputRate, swrRate, out);
                swr_free(&swr);
                av_channel_layout_uninit(&swrLayout);
                av_channel_layout_copy(&swrLayout, &frame->ch_layout);
                // A layout that gives only a count becomes the default one for that count: 2
                // channels become stereo, 0 become mono.
                if (swrLayout.nb_channels <= 0 || swrLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
                    const int channels = swrLayout.nb_channels > 0 ? swrLayout.nb_channels : 1;
                    av_channel_layout_uninit(&swrLayout);
                    av_channel_layout_default(&swrLayout, channels);
                }
                swrRate = frame->sample_rate;
                swrFormat = AVSampleFormat(frame->format);
                swr = makeSwr(&swrLayout, swrFormat, swrRate, outputRate);
                if (!swr)
                    return false;
            }
            // extended_data reaches the planes of all channels in planar formats, however many
            // there are.
            if (!convertInto(swr, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples,
                             outputRate, swrRate, out))
                return false;
            av_frame_unref(frame.get());
            deliver();
            if (stopped)
                return true;
        }
    };

    while (!stopped && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            err = avcodec_send_packet(decoder.get(), packet.get());
            // Each packet read must be released before the next read; the decoder keeps its own
            // reference to what it needs.
            av_packet_unref(packet.get());
            if (err < 0 && err != AVERROR(EAGAIN)) {
                cleanup();
                throw fail(avErrorText(err));
            }
            if (!drainFrames()) {
                cleanup();
                throw fail(QStringLiteral("decoding failed"));
            }
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!stopped) {
        // A null packet marks the end of input, which makes the decoder give out the frames it was
        // holding back.
        avcodec_send_packet(decoder.get(), nullptr);
        if (!drainFrames()) {
            cleanup();
            throw fail(QStringLiteral("decoding failed"));
        }
        // Tested again because the callback may have stopped the work during the last drain. The
        // resampler's tail comes last, after all decoded frames.
        if (swr && !stopped) {
            convertInto(swr, nullptr, 0, outputRate, swrRate, out);
            deliver();
        }
    }
    cleanup();
    return delivered;
}

} // namespace ovik
