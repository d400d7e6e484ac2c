/*
 * Decodes an audio file from start to end with FFmpeg and measures what comes out, so that tests
 * can compare it with what they recorded. The probe picks the best audio stream, feeds its packets
 * to the decoder and hands each decoded frame to framePeak for the loudest sample. If the file, a
 * stream or the decoder can't be opened, the result keeps ok at false.
 */
#include "AudioProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

namespace ovik::test {

namespace {

double framePeak(const AVFrame* f, int channels)
{
    double peak = 0;
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const int planes = planar ? channels : 1;
    // Planar audio has one buffer per channel, packed audio has all channels interleaved in the
    // first. 1024 stereo frames are two planes of 1024 samples or one of 2048.
    const int perPlane = planar ? f->nb_samples : f->nb_samples * channels;
    for (int p = 0; p < planes; ++p) {
        for (int i = 0; i < perPlane; ++i) {
            double v = 0;
            // Asking for the packed counterpart lets one case serve both layouts of a sample type.
            // Types other than float and 16-bit leave v at 0 and add nothing to the peak.
            switch (av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(f->extended_data[p])[i]; break;
            case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(f->extended_data[p])[i] / 32768.0; break;
            default: break;
            }
            peak = std::max(peak, std::fabs(v));
        }
    }
    return peak;
}

} // namespace

ProbedAudio probeAudioFile(const QString& path)
{
    ProbedAudio out;
    AVFormatContext* fmt = nullptr;
    const QByteArray file = path.toUtf8();
    // A failed open frees the context itself, so there is nothing to close on this return.
    if (avformat_open_input(&fmt, file.constData(), nullptr, nullptr) < 0)
        return out;
    AVCodecContext* codec = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* dec = nullptr;
    int stream = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0)
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
    if (stream >= 0 && dec) {
        codec = avcodec_alloc_context3(dec);
        avcodec_parameters_to_context(codec, fmt->streams[stream]->codecpar);
        if (avcodec_open2(codec, dec, nullptr) >= 0) {
            out.codec = QString::fromUtf8(dec->name);
            out.container = QString::fromUtf8(fmt->iformat->name);
            out.sampleRate = codec->sample_rate;
            out.channels = codec->ch_layout.nb_channels;
            auto drain = [&] {
                // One packet can yield no frame or several. A negative result means that the
                // decoder wants more input or has reached its end, and both end the loop.
                while (avcodec_receive_frame(codec, frame) >= 0) {
                    out.decodedFrames += frame->nb_samples;
                    out.peak = std::max(out.peak, framePeak(frame, out.channels));
                    av_frame_unref(frame);
                }
            };
            while (av_read_frame(fmt, pkt) >= 0) {
                if (pkt->stream_index == stream && avcodec_send_packet(codec, pkt) >= 0)
                    drain();
                av_packet_unref(pkt);
            }
            // A null packet tells the decoder that the input is over, so it releases the frames it
            // still holds. Without this the count could fall short.
            avcodec_send_packet(codec, nullptr);
            drain();
            out.ok = out.sampleRate > 0;
            out.duration = out.ok ? double(out.decodedFrames) / out.sampleRate : 0;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
    return out;
}

} // namespace ovik::test
