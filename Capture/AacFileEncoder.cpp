/*
 * Queues planar float samples in a FIFO, cuts them into encoder-sized frames and writes the
 * resulting AAC packets into an M4A file. The constructor opens the encoder, the file and the
 * container header in that order; write() fills the queue and encodes the whole frames in it, and
 * finish() encodes the rest, flushes the encoder and closes the file. The first failed encode or
 * output write sets a flag that makes later writes return false.
 */
#include "Capture/AacFileEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

namespace ovik {

namespace {

std::string avError(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

} // namespace

// Owns the FFmpeg objects of one file. A pointer stays null until its object exists, so release()
// works at any point of a half-done construction.
struct AacFileEncoder::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t nextPts = 0;
    int sampleRate = 0;
    int channels = 0;
    bool headerWritten = false;
    bool finished = false;
    bool failed = false;
    int error = 0;  // the output's error code (AVERROR) once a write failed

    ~Impl() { release(); }

    void release()
    {
        if (fmt) {
            // avformat_free_context() does not close the output, so that comes first.
            if (fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
            fmt = nullptr;
        }
        // The FFmpeg free calls for codec, frame and packet also set the pointer to null, so a
        // second release() finds nothing to free.
        avcodec_free_context(&codec);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Sends one frame (or the flush request when `f` is null) and writes
    // every packet the encoder has ready.
    bool encode(AVFrame* f)
    {
        int ret = avcodec_send_frame(codec, f);
        // AVERROR_EOF means the encoder was flushed before and is not counted as an error.
        if (ret < 0 && ret != AVERROR_EOF)
            return false;
        while (true) {
            ret = avcodec_receive_packet(codec, packet);
            // The encoder wants more input or is fully flushed; a frame sent in need not yield a
            // packet at once.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return true;
            if (ret < 0)
                return false;
            // Encoder timestamps count samples, while the muxer may have chosen another time base
            // for the stream when it wrote the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ret = av_write_frame(fmt, packet);
            // av_write_frame() leaves the packet with the caller, so its data is released even
            // when the write failed.
            av_packet_unref(packet);
            if (ret < 0)
                return false;
        }
    }

    // Encodes whole encoder frames from the queue; with `all` also the last,
    // shorter one.
    bool drain(bool all)
    {
        // With 1024-sample frames and 2500 samples queued, drain(false) encodes two frames and
        // keeps 452; a later drain(true) sends those as one short frame.
        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo));
            // One frame buffer serves every frame; it is copied only if the
            // encoder still holds the last one.
            if (!frame->buf[0]) {
                frame->nb_samples = frameSize;
                frame->format = codec->sample_fmt;
                frame->sample_rate = codec->sample_rate;
                if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0)
                    return false;
                if (av_frame_get_buffer(frame, 0) < 0)
                    return false;
            } else if (av_frame_make_writable(frame) < 0) {
                return false;
            }
            // The buffer was allocated for a full frame; only the sample count shrinks for the
            // last one.
            frame->nb_samples = n;
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n) != n)
                return false;
            frame->pts = nextPts;
            nextPts += n;
            if (!encode(frame))
                return false;
        }
        return true;
    }
};

AacFileEncoder::AacFileEncoder(const QString& path, int sampleRate, int channels, int64_t bitRate)
    : d(std::make_unique<Impl>())
{
    if (sampleRate <= 0 || channels <= 0)
        throw OpenError("unusable audio format");
    d->sampleRate = sampleRate;
    d->channels = channels;
    const QByteArray file = path.toUtf8();
    // Frees what has been made so far and throws; the class destructor does not run for a
    // constructor that throws. An error of 0 leaves out FFmpeg's text.
    auto fail = [&](const std::string& what, int err) {
        d->release();
        throw OpenError(err ? what + ": " + avError(err) : what);
    };

    // FFmpeg reports only errors: its encoders otherwise print statistics
    // on the process's standard error when they close.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });

    int ret = avformat_alloc_output_context2(&d->fmt, nullptr, "ipod", file.constData());
    if (ret < 0 || !d->fmt)
        fail("cannot make an M4A container", ret);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        fail("no AAC encoder", 0);
    d->codec = avcodec_alloc_context3(aac);
    if (!d->codec)
        fail("cannot make the encoder", AVERROR(ENOMEM));
    d->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    d->codec->sample_rate = sampleRate;
    av_channel_layout_default(&d->codec->ch_layout, channels);
    d->codec->bit_rate = bitRate;
    d->codec->time_base = AVRational{1, sampleRate};
    // Containers with this flag keep the codec setup in their header rather than in the packets;
    // the encoder must know it before it is opened.
    if (d->fmt->oformat->flags & AVFMT_GLOBALHEADER)
        d->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast coder costs about a third of the default one's CPU time;
    // at these bit rates speech sounds the same.
    // One encoder thread per file: the two channels already encode on
    // threads of their own, and more would only add hand-overs.
    d->codec->thread_count = 1;
    AVDictionary* codecOpts = nullptr;
    av_dict_set(&codecOpts, "aac_coder", "fast", 0);
    ret = avcodec_open2(d->codec, aac, &codecOpts);
    av_dict_free(&codecOpts);
    if (ret < 0)
        fail("cannot open the AAC encoder", ret);

    d->stream = avformat_new_stream(d->fmt, nullptr);
    if (!d->stream)
        fail("cannot add the audio stream", AVERROR(ENOMEM));
    d->stream->time_base = AVRational{1, sampleRate};
    // Must follow avcodec_open2(), which fills in the codec setup data copied here.
    ret = avcodec_parameters_from_context(d->stream->codecpar, d->codec);
    if (ret < 0)
        fail("cannot describe the audio stream", ret);

    ret = avio_open(&d->fmt->pb, file.constData(), AVIO_FLAG_WRITE);
    if (ret < 0)
        fail("cannot open " + file.toStdString(), ret);

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "movflags", "+empty_moov+default_base_moof", 0);
    av_dict_set(&opts, "frag_duration", "1000000", 0); // about one second per fragment
    ret = avformat_write_header(d->fmt, &opts);
    av_dict_free(&opts);
    if (ret < 0)
        fail("cannot write the file header", ret);
    d->headerWritten = true;
    // Pushes the header out of FFmpeg's buffer, so that the file has it before the first audio
    // arrives.
    avio_flush(d->fmt->pb);

    d->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, 4096);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->fifo || !d->frame || !d->packet)
        fail("out of memory", AVERROR(ENOMEM));
}

AacFileEncoder::~AacFileEncoder()
{
    finish();
}

bool AacFileEncoder::write(const float* const* planes, int frames)
{
    if (d->finished || d->failed || frames < 0)
        return false;
    if (frames == 0)
        return true;
    void* const* data = reinterpret_cast<void* const*>(const_cast<float* const*>(planes));
    if (av_audio_fifo_write(d->fifo, const_cast<void**>(data), frames) != frames)
        return false;
    if (!d->drain(false)) {
        d->failed = true;
        // An error other than the output's own, such as one from the encoder, is reported as EIO.
        d->error = d->fmt->pb && d->fmt->pb->error < 0 ? d->fmt->pb->error : AVERROR(EIO);
        return false;
    }
    avio_flush(d->fmt->pb);
    // A write the file system refused (a full disk) shows only here.
    if (d->fmt->pb->error < 0) {
        d->failed = true;
        d->error = d->fmt->pb->error;
        return false;
    }
    return true;
}

int AacFileEncoder::errorCode() const
{
    return d->error;
}

bool AacFileEncoder::failedForSpace() const
{
    return d->error == AVERROR(ENOSPC) || d->error == AVERROR(EFBIG) || d->error == AVERROR(EDQUOT);
}

bool AacFileEncoder::finish()
{
    if (d->finished)
        return !d->failed;
    // Set before the work, so a repeated call, including the destructor's, just returns the first
    // result.
    d->finished = true;
    bool ok = !d->failed;
    if (d->headerWritten && d->codec && d->fmt) {
        if (ok)
            ok = d->drain(true) && d->encode(nullptr);
        // The trailer is tried even after a failure, but the result then stays false.
        if (av_write_trailer(d->fmt) < 0)
            ok = false;
    }
    // Closing writes out buffered bytes and can fail, so it is done here, where the result counts,
    // and not left to release().
    if (d->fmt && d->fmt->pb && avio_closep(&d->fmt->pb) < 0)
        ok = false;
    d->release();
    d->failed = !ok;
    return ok;
}

bool AacFileEncoder::isFinished() const
{
    return d->finished;
}

int AacFileEncoder::sampleRate() const
{
    return d->sampleRate;
}

int AacFileEncoder::channels() const
{
    return d->channels;
}

} // namespace ovik
