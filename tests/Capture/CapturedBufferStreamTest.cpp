#include "Capture/CapturedBufferStream.h"

#include "CaptureTestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace ovik;
using namespace ovik::test;

namespace {

CapturedBuffer numbered(int i)
{
    return CapturedBuffer{CaptureChannel::systemAudio, PcmBuffer::fromFloats(16000, 1, {}), double(i)};
}

} // namespace

// A consumer that lags gets the newest buffers; the oldest waiting ones are
// dropped.
TEST(CapturedBufferStreamTest, KeepsTheNewestWhenTheConsumerLags)
{
    CapturedBufferStream stream;
    for (int i = 0; i < 300; ++i)
        stream.push(numbered(i));
    EXPECT_EQ(stream.waiting(), 256);
    EXPECT_EQ(stream.dropped(), 44);
    EXPECT_EQ(stream.tryNext()->elapsed, 44);
    stream.push(numbered(300));
    double last = 0;
    while (auto b = stream.tryNext())
        last = b->elapsed;
    EXPECT_EQ(last, 300);
}

// Buffers pushed from another thread wake a waiting consumer; after finish
// the waiting ones still come, then the end, and later pushes are ignored.
TEST(CapturedBufferStreamTest, ConsumerWaitsForBuffersFromAnotherThread)
{
    CapturedBufferStream stream;
    std::thread producer([&] {
        for (int i = 0; i < 20; ++i) {
            stream.push(numbered(i));
            QThread::msleep(2);
        }
        stream.finish();
        stream.push(numbered(99));
    });
    QList<double> got;
    auto consume = [&]() -> QCoro::Task<int> {
        while (auto b = co_await stream.next())
            got.append(b->elapsed);
        co_return int(got.size());
    };
    EXPECT_EQ(awaitTask(consume()), 20);
    producer.join();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(got.value(i), i);
    EXPECT_TRUE(stream.atEnd());
    EXPECT_FALSE(awaitTask(stream.next()));
}
