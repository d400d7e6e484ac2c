/*
 * Checks how dates, numbers, bytes and whole documents turn into JSON and back. The date and byte
 * tests call RelayCodec directly, while the number test goes through SessionWire's encode and
 * decode. On reading, malformed input has to give an empty result, never a repaired value.
 */
#include "WireFixtures.h"

#include "Store/ChatWire.h"
#include "Store/RelayCodec.h"
#include "Store/SessionWire.h"

#include <cmath>

using namespace ovik;
using namespace ovik::test;

namespace {

// What the merge of returning chat turns and the newer-wins tests rely on: a
// date read back from the relay is exactly the written date cut to the whole
// second, on both sides of 1970.
TEST(RelayCodec, DateReadBackIsTheWrittenDateCutToTheSecond)
{
    // The cut goes towards the past, not towards zero: half a second before 1970 is -500 ms and
    // must become second -1, where plain integer division would give 0, the first second of 1970.
    const std::pair<QDateTime, const char*> cases[] = {
        {utc("2025-03-04T10:20:30.999Z"), "2025-03-04T10:20:30Z"},
        {utc("2025-03-04T10:20:30Z"), "2025-03-04T10:20:30Z"},
        {utc("1969-12-31T23:59:59.500Z"), "1969-12-31T23:59:59Z"},
        {QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC), "1969-12-31T23:59:59Z"},
        {ChatWire::distantPast(), "0001-01-01T00:00:00Z"},
    };
    for (const auto& [date, text] : cases) {
        const QJsonValue written = RelayCodec::date(date);
        EXPECT_EQ(written.toString(), QString::fromLatin1(text));
        const auto read = RelayCodec::readDate(written);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(*read, RelayCodec::wholeSeconds(date)) << text;
        // One side may still hold 10:20:30.999 while the relay gives back 10:20:30, so both must
        // yield one key.
        EXPECT_EQ(ChatWire::mergeKey(QStringLiteral("user"), date), ChatWire::mergeKey(QStringLiteral("user"), *read))
            << text;
    }
    for (const char* bad : {"2025-03-04T10:20:30.5Z", "2025-03-04 10:20:30Z", "2025-03-04T10:20:30", "2025-02-30T00:00:00Z"})
        EXPECT_FALSE(RelayCodec::readDate(QJsonValue(QString::fromLatin1(bad)))) << bad;
    EXPECT_FALSE(RelayCodec::readDate(QJsonValue(1741082400)));
}

TEST(RelayCodec, NumbersThatJsonCannotHoldAreWrittenAsZero)
{
    SessionWire wire;
    // Decoding accepts a uid only in upper case, so a lower-case one would fail the last check
    // whatever the numbers were.
    wire.uid = QStringLiteral("6F9619FF-8B86-4D11-B42D-00C04FC964FF");
    wire.createdAt = wire.updatedAt = utc("2025-03-04T10:00:00Z");
    wire.duration = std::nan("");
    SessionWire::SegmentWire segment;
    segment.start = INFINITY;
    segment.end = 1.5;
    wire.segments = {segment};
    const QByteArray json = wire.encode();
    // The comma belongs to the search: without it, a value such as 0.5 would match too.
    EXPECT_TRUE(json.contains("\"duration\" : 0,"));
    EXPECT_TRUE(json.contains("\"start\" : 0,"));
    EXPECT_TRUE(json.contains("\"end\" : 1.5,"));
    EXPECT_TRUE(SessionWire::decode(json));
}

TEST(RelayCodec, BytesAndDocumentShapes)
{
    // The length is passed because the second byte is zero, where a plain C string would end. The
    // bits of FF 00 10 regroup into 63, 48, 0 and 16, which Base64 writes as /wAQ.
    EXPECT_EQ(RelayCodec::bytes(QByteArray("\xFF\x00\x10", 3)).toString(), QStringLiteral("/wAQ"));
    EXPECT_EQ(RelayCodec::readBytes(QJsonValue(QStringLiteral("/wAQ"))), QByteArray("\xFF\x00\x10", 3));
    // Qt's default Base64 decoding skips characters outside the alphabet; here a line break, a
    // star or surplus padding must refuse the text.
    for (const char* bad : {"/w\nAQ", "/w*Q", "/wAQ="})
        EXPECT_FALSE(RelayCodec::readBytes(QJsonValue(QString::fromLatin1(bad)))) << bad;
    EXPECT_FALSE(RelayCodec::readBytes(QJsonValue(3)));

    EXPECT_TRUE(RelayCodec::decodeObject("{}"));
    EXPECT_FALSE(RelayCodec::decodeObject("[]"));
    EXPECT_TRUE(RelayCodec::decodeArray("[]"));
    EXPECT_FALSE(RelayCodec::decodeArray("{}"));
    EXPECT_FALSE(RelayCodec::decodeArray("[1,"));
    EXPECT_FALSE(RelayCodec::decodeArray(R"(["\ud800"])"));
}

} // namespace
