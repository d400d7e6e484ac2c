/*
 * Passes float samples from one writing thread to one reading thread through a circular array
 * without locks. Both kinds of write go through put, which fills the slots before it publishes the
 * new write index; read copies samples out before it publishes the read index and so frees their
 * slots.
 */
#include "Calling/CallRingBuffer.h"

#include <algorithm>

namespace ovik {

CallRingBuffer::CallRingBuffer(std::size_t samples)
    : m_capacity(samples + 1), m_storage(std::make_unique<float[]>(samples + 1))
{
}

std::size_t CallRingBuffer::availableToRead() const
{
    const std::size_t w = m_writeIndex.load(std::memory_order_acquire);
    const std::size_t r = m_readIndex.load(std::memory_order_acquire);
    // Adding the capacity first keeps the unsigned difference from wrapping: with 5 slots, w = 1
    // and r = 3 give (1 + 5 - 3) % 5 = 3 samples, in slots 3, 4 and 0.
    return (w + m_capacity - r) % m_capacity;
}

std::size_t CallRingBuffer::availableToWrite() const
{
    return m_capacity - availableToRead() - 1;
}

template <typename Fill>
bool CallRingBuffer::put(std::size_t count, Fill fill)
{
    if (availableToWrite() < count)
        return false;
    const std::size_t w = m_writeIndex.load(std::memory_order_relaxed);
    // Splits the run where the array ends: with 5 slots, w = 3 and count = 3, two samples go to
    // slots 3 and 4 and one to slot 0.
    const std::size_t first = std::min(count, m_capacity - w);
    fill(m_storage.get() + w, 0, first);
    fill(m_storage.get(), first, count - first);
    // The release store pairs with the acquire load in read, so the reader sees the samples once
    // it sees the index.
    m_writeIndex.store((w + count) % m_capacity, std::memory_order_release);
    return true;
}

bool CallRingBuffer::write(const float* samples, std::size_t count)
{
    return put(count, [samples](float* to, std::size_t from, std::size_t n) {
        std::copy_n(samples + from, n, to);
    });
}

bool CallRingBuffer::writeSilence(std::size_t count)
{
    return put(count, [](float* to, std::size_t, std::size_t n) { std::fill_n(to, n, 0.0f); });
}

std::size_t CallRingBuffer::read(float* destination, std::size_t count)
{
    const std::size_t w = m_writeIndex.load(std::memory_order_acquire);
    const std::size_t r = m_readIndex.load(std::memory_order_relaxed);
    const std::size_t held = (w + m_capacity - r) % m_capacity;
    const std::size_t n = std::min(held, count);
    const std::size_t first = std::min(n, m_capacity - r);
    std::copy_n(m_storage.get() + r, first, destination);
    std::copy_n(m_storage.get(), n - first, destination + first);
    m_readIndex.store((r + n) % m_capacity, std::memory_order_release);
    std::fill_n(destination + n, count - n, 0.0f);
    return n;
}

void CallRingBuffer::reset()
{
    m_writeIndex.store(0, std::memory_order_release);
    m_readIndex.store(0, std::memory_order_release);
}

} // namespace ovik
