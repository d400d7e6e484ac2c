#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace ovik {

// A single-producer, single-consumer ring of float samples that takes no
// lock and allocates nothing after creation: the decode thread writes, the
// playback thread reads. One slot always stays empty, so that a full ring
// differs from an empty one.
class CallRingBuffer {
public:
    // A ring that holds `samples` samples.
    explicit CallRingBuffer(std::size_t samples);
    CallRingBuffer(const CallRingBuffer&) = delete;
    CallRingBuffer& operator=(const CallRingBuffer&) = delete;

    std::size_t capacity() const { return m_capacity; } // slots: samples + 1
    std::size_t availableToRead() const;
    std::size_t availableToWrite() const;

    // Producer: writes all `count` samples, or none when they do not fit.
    bool write(const float* samples, std::size_t count);
    // Producer: writes `count` zeros, or none when they do not fit.
    bool writeSilence(std::size_t count);
    // Consumer: fills `count` samples, as many as are held from the ring and
    // zeros for the rest; returns how many came from the ring.
    std::size_t read(float* destination, std::size_t count);
    // Empties the ring; only while neither side runs.
    void reset();

private:
    template <typename Fill>
    bool put(std::size_t count, Fill fill);

    const std::size_t m_capacity;
    std::unique_ptr<float[]> m_storage;
    std::atomic<std::size_t> m_writeIndex{0};
    std::atomic<std::size_t> m_readIndex{0};
};

} // namespace ovik
