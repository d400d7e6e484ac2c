/*
 * Decodes audio files to stereo float and mixes the players of one output into a single PulseAudio
 * stream. Data is pulled: when the server has room, the write callback asks each playing player
 * for a block, its decoder reads packets until it holds enough samples, and the mixed block goes
 * to the server and moves the clock on. Control comes from the other side, as player methods
 * change the same state under the mainloop's lock, which PulseAudio also holds during its
 * callbacks. A player is registered with the output on construction and must be removed before its
 * state goes, since the output keeps plain pointers.
 */
#include "Platform/Playback/AudioPlayback.h"

#include <QByteArray>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace ovik {

namespace {

constexpr int kRate = PlaybackOutput::sampleRate;
constexpr int kChannels = PlaybackOutput::channels;
// One frame is a sample for each channel: 2 floats of 4 bytes, so 8 bytes. Sizes from PulseAudio
// are in bytes, clocks and positions in frames, and the decoder's buffer is indexed in floats.
constexpr size_t kFrameBytes = sizeof(float) * kChannels;

QString avErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

// Decodes one file into interleaved stereo float at the output's rate, a
// little ahead of what is asked for.
class Decoder {
public:
    explicit Decoder(const QString& path)
    {
        const QByteArray file = path.toUtf8();
        int error = avformat_open_input(&m_format, file.constData(), nullptr, nullptr);
        // A failed avformat_open_input frees the context itself and nothing else exists yet, so
        // this throws directly; the later steps go through fail().
        if (error < 0)
            throw PlaybackError(PlaybackError::unreadable, avErrorText(error));
        if ((error = avformat_find_stream_info(m_format, nullptr)) < 0)
            fail(error);
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            fail(m_stream < 0 ? m_stream : AVERROR_DECODER_NOT_FOUND);
        AVStream* stream = m_format->streams[m_stream];
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
            fail(AVERROR(ENOMEM));
        m_codec->pkt_timebase = stream->time_base;
        if ((error = avcodec_open2(m_codec, codec, nullptr)) < 0)
            fail(error);
        if (!makeResampler())
            fail(AVERROR(EINVAL));
        // The packet and the time base must be set before the duration is worked out, because
        // scanDuration uses both.
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_timeBase = av_q2d(stream->time_base);
        // The length comes from the cheapest source that has one: the stream's own duration in its
        // time base, then the container's in AV_TIME_BASE units, and last a read through the whole
        // file.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            m_duration = double(stream->duration) * m_timeBase;
        else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            m_duration = double(m_format->duration) / AV_TIME_BASE;
        else
            m_duration = scanDuration();
    }

    ~Decoder() { release(); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    double duration() const { return m_duration; }

    // Adds up to `frames` frames into `out`; returns how many there were.
    size_t mixInto(float* out, size_t frames)
    {
        // After ensure, fewer frames than asked for means that the file has ended. The samples are
        // added to `out`, not stored, so the caller must clear the buffer before the first player
        // is mixed.
        ensure(frames);
        const size_t available = (m_fifo.size() - m_read) / kChannels;
        const size_t take = std::min(frames, available);
        const float* in = m_fifo.data() + m_read;
        for (size_t i = 0; i < take * kChannels; ++i)
            out[i] += in[i];
        consume(take);
        return take;
    }

    // Drops `frames` frames of what comes next.
    void skip(size_t frames)
    {
        while (frames > 0) {
            // Works in pieces of at most one second, so a long skip does not pile up all its audio
            // in the buffer. Nothing available after ensure means the end of the file, and the
            // rest of the skip is dropped.
            ensure(std::min<size_t>(frames, kRate));
            const size_t available = (m_fifo.size() - m_read) / kChannels;
            if (available == 0)
                return;
            const size_t take = std::min(frames, available);
            consume(take);
            frames -= take;
        }
    }

    // Both conditions are needed: decoding may have finished while samples still wait in the
    // buffer, and an empty buffer alone only means that more has to be decoded.
    bool exhausted() const { return m_finished && m_read >= m_fifo.size(); }

    // Decodes the first tenth of a second ahead of playing.
    void prime() { ensure(kRate / 10); }

    // Moves the input to a packet at or before the target and empties each stage that could still
    // hold old audio: codec, resampler and buffer. The exact position is reached later, when
    // receiveFrames and convert drop what lies before m_discardBefore. A seek to 0 leaves that
    // field at 0, which switches the dropping off. Both end flags are cleared, so a file played to
    // its end can be decoded again.
    void seek(double seconds)
    {
        seconds = std::clamp(seconds, 0.0, std::max(0.0, m_duration));
        const int64_t target = int64_t(seconds / m_timeBase);
        av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_codec);
        swr_free(&m_swr);
        makeResampler();
        m_fifo.clear();
        m_read = 0;
        m_inputDone = false;
        m_finished = false;
        m_discardBefore = seconds;
    }

private:
    // The destructor does not run for an object whose constructor throws, so what was allocated so
    // far is released here first.
    [[noreturn]] void fail(int error)
    {
        release();
        throw PlaybackError(PlaybackError::unreadable, avErrorText(error));
    }

    // Works on a half-built decoder too: the FFmpeg free functions used here accept a null pointer
    // behind the address and reset it to null.
    void release()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        swr_free(&m_swr);
        avcodec_free_context(&m_codec);
        if (m_format)
            avformat_close_input(&m_format);
    }

    // Called with m_swr null, from the constructor and after seek has freed the old one. A stream
    // that gives only a channel count gets the default layout for that count, for example stereo
    // for 2, because the resampler needs a known layout to mix down to two channels.
    bool makeResampler()
    {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in{};
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_codec->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&in, std::max(1, m_codec->ch_layout.nb_channels));
        else if (av_channel_layout_copy(&in, &m_codec->ch_layout) < 0)
            return false;
        const int made = swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_FLT, kRate, &in, m_codec->sample_fmt,
                                             m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        return made >= 0 && swr_init(m_swr) >= 0;
    }

    // Takes the latest packet end as the length, without decoding. Maximum rather than last, since
    // packets need not come in order of presentation time. It leaves the file at its end, so the
    // input is moved back to the start before anything is decoded.
    double scanDuration()
    {
        double end = 0;
        while (av_read_frame(m_format, m_packet) >= 0) {
            if (m_packet->stream_index == m_stream && m_packet->pts != AV_NOPTS_VALUE)
                end = std::max(end, double(m_packet->pts + m_packet->duration) * m_timeBase);
            av_packet_unref(m_packet);
        }
        av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_codec);
        return end;
    }

    void consume(size_t frames)
    {
        m_read += frames * kChannels;
        // Read samples are erased only when more than 65536 have been read and they make up over
        // half of the buffer, so the cost of moving the rest stays small. With 70000 read of
        // 120000, the remaining 50000 move to the front and m_read returns to 0.
        if (m_read > 1 << 16 && m_read * 2 > m_fifo.size()) {
            m_fifo.erase(m_fifo.begin(), m_fifo.begin() + qsizetype(m_read));
            m_read = 0;
        }
    }

    void ensure(size_t frames)
    {
        // A packet may yield no samples at all, or belong to another stream, so this repeats until
        // there is enough or the end is reached.
        while ((m_fifo.size() - m_read) / kChannels < frames && !m_finished)
            decodeMore();
    }

    // Appends the resampled frames to the buffer. The buffer is first grown to the resampler's
    // upper estimate plus some room, then cut back to what was really produced; a failed
    // conversion counts as 0 frames. Null `data` drains the resampler, and is not subject to the
    // dropping below.
    void convert(const uint8_t** data, int inFrames, double startSeconds)
    {
        const int capacity = swr_get_out_samples(m_swr, inFrames) + 64;
        const size_t before = m_fifo.size();
        m_fifo.resize(before + size_t(capacity) * kChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(m_fifo.data() + before);
        const int produced = swr_convert(m_swr, &out, capacity, data, inFrames);
        m_fifo.resize(before + size_t(std::max(produced, 0)) * kChannels);
        // After a seek: drop what lies before the target.
        if (m_discardBefore > 0 && data && produced > 0) {
            // With a target of 1.0 s and a frame starting at 0.984375 s, the gap of 0.015625 s is
            // 750 output frames; of 1024 produced, the first 750 go and 274 stay. The target is
            // cleared only once something is kept, so a block dropped whole leaves it in force for
            // the next.
            const double drop = (m_discardBefore - startSeconds) * kRate;
            const size_t dropFrames = drop > 0 ? std::min<size_t>(size_t(drop), size_t(produced)) : 0;
            m_fifo.erase(m_fifo.begin() + qsizetype(before), m_fifo.begin() + qsizetype(before + dropFrames * kChannels));
            if (dropFrames < size_t(produced))
                m_discardBefore = 0;
        }
    }

    void receiveFrames()
    {
        while (avcodec_receive_frame(m_codec, m_frame) >= 0) {
            const int64_t pts = m_frame->best_effort_timestamp;
            // A frame without a timestamp is taken to start at the target, so nothing of it is
            // dropped.
            const double start = pts == AV_NOPTS_VALUE ? m_discardBefore : double(pts) * m_timeBase;
            const double length = m_frame->sample_rate > 0 ? double(m_frame->nb_samples) / m_frame->sample_rate : 0;
            // A frame that ends at or before the target is left out before resampling; only the
            // frame that spans the target reaches the finer cut in convert.
            if (m_discardBefore > 0 && start + length <= m_discardBefore) {
                av_frame_unref(m_frame);
                continue;
            }
            convert(const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples, start);
            av_frame_unref(m_frame);
        }
    }

    // One step of decoding, ending in two stages. When no packet can be read, a null packet makes
    // the codec give out its delayed frames and m_inputDone is set; the next call empties the
    // resampler and sets m_finished. The resampler must come last, because the codec's last frames
    // still pass through it.
    void decodeMore()
    {
        if (m_inputDone) {
            convert(nullptr, 0, 0);  // what the resampler still holds
            m_finished = true;
            return;
        }
        const int read = av_read_frame(m_format, m_packet);
        if (read < 0) {
            avcodec_send_packet(m_codec, nullptr);
            receiveFrames();
            m_inputDone = true;
            return;
        }
        if (m_packet->stream_index == m_stream && avcodec_send_packet(m_codec, m_packet) >= 0)
            receiveFrames();
        av_packet_unref(m_packet);
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    double m_timeBase = 0;
    double m_duration = 0;
    std::vector<float> m_fifo;
    // Index in m_fifo of the next unread float; it moves by whole frames, so it stays a multiple
    // of the channel count.
    size_t m_read = 0;
    bool m_inputDone = false;
    bool m_finished = false;
    // Target of the last seek in seconds, while audio before it is still being dropped; 0 when
    // nothing is to be dropped.
    double m_discardBefore = 0;
};

} // namespace

// ---- the output ----------------------------------------------------------------------

struct AudioFilePlayer::State {
    // Opening the decoder can throw PlaybackError; the player is registered with the output only
    // after this has succeeded.
    explicit State(const QString& file) : path(file), decoder(file) {}

    QString path;
    Decoder decoder;
    bool playing = false;
    // False while a player with `playing` set still waits for startFrame; render sets it in the
    // block where the sound begins.
    bool started = false;
    int64_t startFrame = 0;
    int64_t position = 0;  // frames at the output's rate
    std::function<void()> onFinish;
};

struct PlaybackOutput::Impl {
    QString server;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool corked = true;
    bool draining = false;
    // Frames handed to the server, which is the device clock. It is neither reset for a new stream
    // nor turned back when held audio is flushed, so start times stay comparable.
    int64_t written = 0;
    std::vector<AudioFilePlayer::State*> players;
    std::vector<float> mix;

    void lock() { pa_threaded_mainloop_lock(loop); }
    void unlock() { pa_threaded_mainloop_unlock(loop); }

    // A player waiting for a later start counts as playing. Silence is then written for it, which
    // is what moves the clock on to its start.
    bool anyPlaying() const
    {
        return std::any_of(players.begin(), players.end(), [](const AudioFilePlayer::State* p) { return p->playing; });
    }

    static void onContextState(pa_context*, void* user)
    {
        // Wakes the wait in ensureStream, which then looks at the state again.
        pa_threaded_mainloop_signal(static_cast<Impl*>(user)->loop, 0);
    }
    static void onStreamState(pa_stream*, void* user)
    {
        pa_threaded_mainloop_signal(static_cast<Impl*>(user)->loop, 0);
    }
    static void onWrite(pa_stream* stream, size_t bytes, void* user)
    {
        static_cast<Impl*>(user)->write(stream, bytes);
    }

    // Runs with the lock held, either from the server's request or from setCorked when it fills
    // the room left. Players whose sum passes full scale are clipped to the range -1 to 1.
    // PulseAudio copies the data here, as no free callback is given, so `mix` can be reused for
    // the next block.
    void write(pa_stream* s, size_t bytes)
    {
        const size_t frames = bytes / kFrameBytes;
        if (frames == 0)
            return;
        if (!anyPlaying()) {
            drain();
            return;
        }
        mix.assign(frames * kChannels, 0.0f);
        const int64_t blockStart = written;
        for (AudioFilePlayer::State* player : players)
            render(*player, blockStart, frames);
        for (float& sample : mix)
            sample = std::clamp(sample, -1.0f, 1.0f);
        pa_stream_write(s, mix.data(), frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        written += int64_t(frames);
        if (!anyPlaying())
            drain();  // the last player ended in this block: let its end play out
    }

    // Once the server has played what it holds, the stream is corked (unless
    // a player started meanwhile).
    void drain()
    {
        // One drain at a time is enough; without the flag, each further request from the server
        // while nothing plays would start another.
        if (draining || corked || !stream)
            return;
        draining = true;
        if (pa_operation* op = pa_stream_drain(stream, onDrained, this))
            pa_operation_unref(op);
    }
    static void onDrained(pa_stream*, int, void* user)
    {
        Impl* self = static_cast<Impl*>(user);
        self->draining = false;
        // The server has already played everything, so there is nothing to flush. A player started
        // in the meantime keeps the stream running.
        if (!self->anyPlaying())
            self->setCorked(true, false);
    }

    void render(AudioFilePlayer::State& player, int64_t blockStart, size_t frames)
    {
        if (!player.playing)
            return;
        const int64_t blockEnd = blockStart + int64_t(frames);
        size_t offset = 0;
        // The start is placed within the block to the frame. For a block of 1920 frames from 9600,
        // a start at 10000 gives an offset of 400 and 1520 frames of sound, a start at 4800 skips
        // 4800 frames of the file, and a start at 11520, the block's end, waits for the next
        // block.
        if (!player.started) {
            if (player.startFrame >= blockEnd)
                return;
            if (player.startFrame < blockStart) {
                // Started late: skip what would have played, to stay in step.
                const size_t late = size_t(blockStart - player.startFrame);
                player.decoder.skip(late);
                player.position += int64_t(late);
            } else {
                offset = size_t(player.startFrame - blockStart);
            }
            player.started = true;
        }
        const size_t wanted = frames - offset;
        const size_t got = player.decoder.mixInto(mix.data() + offset * kChannels, wanted);
        player.position += int64_t(got);
        // A file that ends exactly with the block is noticed in the next one, where it yields 0
        // frames. The player is rewound and marked as paused before the handler is called, so the
        // handler is told of a finished state.
        if (got < wanted && player.decoder.exhausted()) {
            player.playing = false;
            player.started = false;
            player.position = 0;
            player.decoder.seek(0);
            if (player.onFinish)
                player.onFinish();
        }
    }

    void setCorked(bool cork, bool dropHeld = true)
    {
        if (!stream || cork == corked)
            return;
        // Set before the write below, because drain does nothing while the stream is marked as
        // corked, and that write may already reach the end of a short file.
        corked = cork;
        if (cork && dropHeld) {
            // Silence at once: what the server still holds is dropped.
            if (pa_operation* op = pa_stream_flush(stream, nullptr, nullptr))
                pa_operation_unref(op);
        }
        if (pa_operation* op = pa_stream_cork(stream, cork ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        if (!cork) {
            // The server asks for data only once per space it frees; a request
            // that came while nothing played went unanswered, so the room it
            // left is filled now, or the stream would never start.
            const size_t room = pa_stream_writable_size(stream);
            if (room != size_t(-1) && room > 0)
                write(stream, room);
        }
    }

    // With the lock held: the stream to the server, made when missing.
    bool ensureStream()
    {
        // A lost connection is rebuilt here on the next play: a stream that is not ready is thrown
        // away, and so is a context that is not ready. This also clears what an earlier failed
        // attempt left behind.
        if (stream && pa_stream_get_state(stream) == PA_STREAM_READY)
            return true;
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context && pa_context_get_state(context) != PA_CONTEXT_READY) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (!context) {
            pa_proplist* props = pa_proplist_new();
            pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "OVIK");
            pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "ovik");
            pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
            context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "OVIK", props);
            pa_proplist_free(props);
            pa_context_set_state_callback(context, onContextState, this);
            const QByteArray address = server.toUtf8();
            if (pa_context_connect(context, address.isEmpty() ? nullptr : address.constData(),
                                   PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
                return false;
            // The wait releases the lock while it sleeps, so the mainloop thread can run the state
            // callback, and takes it again before returning. It must therefore not be reached from
            // that thread itself.
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY)
                    break;
                if (!PA_CONTEXT_IS_GOOD(state))
                    return false;
                pa_threaded_mainloop_wait(loop);
            }
        }
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), uint8_t(kChannels)};
        stream = pa_stream_new(context, "OVIK playback", &spec, nullptr);
        if (!stream)
            return false;
        pa_stream_set_state_callback(stream, onStreamState, this);
        pa_stream_set_write_callback(stream, onWrite, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // The target is 150 ms of buffered audio, 57600 bytes at 384000 bytes a second, asked for
        // in steps of at least 40 ms, 15360 bytes. A larger target guards better against gaps but
        // lets a new player be heard later. Fields set to -1 are left to the server.
        attr.tlength = uint32_t(pa_usec_to_bytes(150 * 1000, &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(pa_usec_to_bytes(40 * 1000, &spec));
        attr.fragsize = uint32_t(-1);
        // Must agree with PA_STREAM_START_CORKED below, or the following setCorked(false) would
        // see no change and leave the stream silent.
        corked = true;
        if (pa_stream_connect_playback(stream, nullptr, &attr,
                                       pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED), nullptr,
                                       nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
            pa_threaded_mainloop_wait(loop);
        }
    }
};

PlaybackOutput::PlaybackOutput(const QString& server)
    : d(std::make_unique<Impl>())
{
    d->server = server;
    d->loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(d->loop, "ovik-playback");
    pa_threaded_mainloop_start(d->loop);
}

PlaybackOutput::~PlaybackOutput()
{
    d->lock();
    if (d->stream) {
        // Taken off first, so that no request for data reaches this object while the stream is
        // closed.
        pa_stream_set_write_callback(d->stream, nullptr, nullptr);
        pa_stream_disconnect(d->stream);
        pa_stream_unref(d->stream);
    }
    if (d->context) {
        pa_context_disconnect(d->context);
        pa_context_unref(d->context);
    }
    // The lock must be released before the mainloop is stopped, since stopping waits for its
    // thread, which may need the lock to finish.
    d->unlock();
    pa_threaded_mainloop_stop(d->loop);
    pa_threaded_mainloop_free(d->loop);
}

// Only a weak reference is kept, so the output closes with its last user; the next call makes a
// new one whose clock starts at 0 again. The mutex keeps two threads from making one each.
std::shared_ptr<PlaybackOutput> PlaybackOutput::shared()
{
    static std::mutex lock;
    static std::weak_ptr<PlaybackOutput> kept;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<PlaybackOutput> output = kept.lock();
    if (!output) {
        output = std::make_shared<PlaybackOutput>();
        kept = output;
    }
    return output;
}

double PlaybackOutput::deviceCurrentTime() const
{
    d->lock();
    const int64_t written = d->written;
    d->unlock();
    return double(written) / kRate;
}

bool PlaybackOutput::isConnected() const
{
    d->lock();
    const bool up = d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY;
    d->unlock();
    return up;
}

// ---- players -------------------------------------------------------------------------

AudioFilePlayer::AudioFilePlayer(const QString& path, std::shared_ptr<PlaybackOutput> output)
    : m_output(std::move(output))
    , m_state(std::make_shared<State>(path))
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    out.players.push_back(m_state.get());
    out.unlock();
}

AudioFilePlayer::~AudioFilePlayer()
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    // Done under the lock, so the audio thread is not in the middle of rendering this player and
    // does not find its pointer afterwards.
    out.players.erase(std::remove(out.players.begin(), out.players.end(), m_state.get()), out.players.end());
    if (!out.anyPlaying())
        out.setCorked(true);
    out.unlock();
}

std::optional<double> AudioFilePlayer::fileDuration(const QString& path)
{
    try {
        const Decoder decoder(path);
        return decoder.duration();
    } catch (const PlaybackError&) {
        return std::nullopt;
    }
}

QString AudioFilePlayer::path() const
{
    return m_state->path;
}

double AudioFilePlayer::duration() const
{
    return m_state->decoder.duration();
}

double AudioFilePlayer::deviceCurrentTime() const
{
    return m_output->deviceCurrentTime();
}

void AudioFilePlayer::prepareToPlay()
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    // The decoder belongs to the audio thread as much as to the caller, hence the lock. The
    // decoded samples stay in its buffer, and a second call decodes nothing while enough is there.
    m_state->decoder.prime();
    out.unlock();
}

void AudioFilePlayer::playAt(double deviceTime)
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    // Rounded to the nearest frame, so players given the same time get the same start frame: 1.5 s
    // is frame 72000.
    m_state->startFrame = int64_t(std::llround(deviceTime * kRate));
    m_state->started = false;
    // Without a server the player simply stays paused; isPlaying tells the caller. The start
    // fields are set first, because setCorked may render the first block at once.
    m_state->playing = out.ensureStream();
    if (m_state->playing)
        out.setCorked(false);
    out.unlock();
}

void AudioFilePlayer::play()
{
    playAt(deviceCurrentTime());
}

void AudioFilePlayer::pause()
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    m_state->playing = false;
    m_state->started = false;
    // The stream is stopped and emptied only when no other player needs it. Otherwise what this
    // player has already handed on is still heard, up to the buffered length.
    if (!out.anyPlaying())
        out.setCorked(true);
    out.unlock();
}

void AudioFilePlayer::stop()
{
    // Pausing comes first; the other way round, the audio thread could move the position off 0
    // again in between.
    pause();
    setCurrentTime(0);
}

bool AudioFilePlayer::isPlaying() const
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    const bool playing = m_state->playing;
    out.unlock();
    return playing;
}

double AudioFilePlayer::currentTime() const
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    const int64_t position = m_state->position;
    out.unlock();
    return double(position) / kRate;
}

void AudioFilePlayer::setCurrentTime(double seconds)
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    // NaN and infinities become 0, as clamp cannot order a NaN; other values are kept within the
    // file's length.
    seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, m_state->decoder.duration());
    m_state->decoder.seek(seconds);
    m_state->position = int64_t(std::llround(seconds * kRate));
    out.unlock();
}

// Swapped under the lock, so it does not change during a call. The handler is called with that
// lock held and must not call player methods that take it, as PulseAudio forbids locking from the
// mainloop's own thread.
void AudioFilePlayer::setFinishHandler(std::function<void()> handler)
{
    PlaybackOutput::Impl& out = *m_output->d;
    out.lock();
    m_state->onFinish = std::move(handler);
    out.unlock();
}

} // namespace ovik
