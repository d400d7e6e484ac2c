#include "Core/CanonicalJson.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using ovik::CanonicalJson;
using Layout = CanonicalJson::Layout;
using DateForm = CanonicalJson::DateForm;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

TEST(CanonicalJson, CompactSortsKeysAndEscapesSlashes)
{
    const QJsonObject object{
        {"zeta", 1},
        {"alpha", "a/b \"q\" \\ \n\t\x01"},
        {"mid", QJsonArray{true, false, QJsonValue()}},
        {"Upper", QJsonObject{{"b", 2}, {"a", 1.5}}},
    };
    EXPECT_EQ(CanonicalJson::encode(object),
              QByteArray(R"({"Upper":{"a":1.5,"b":2},"alpha":"a\/b \"q\" \\ \n\t\u0001","mid":[true,false,null],"zeta":1})"));
}

TEST(CanonicalJson, PrettyLayout)
{
    const QJsonObject object{
        {"b", QJsonArray{1, 2}},
        {"a", QJsonObject{{"x", "y"}}},
        {"e", QJsonArray{}},
        {"o", QJsonObject{}},
    };
    EXPECT_EQ(CanonicalJson::encode(object, Layout::Pretty),
              QByteArray("{\n"
                         "  \"a\" : {\n"
                         "    \"x\" : \"y\"\n"
                         "  },\n"
                         "  \"b\" : [\n"
                         "    1,\n"
                         "    2\n"
                         "  ],\n"
                         "  \"e\" : [],\n"
                         "  \"o\" : {}\n"
                         "}"));
}

TEST(CanonicalJson, NonAsciiTextStaysUtf8)
{
    const QJsonObject object{{"t", QStringLiteral("회의 🎉")}};
    EXPECT_EQ(CanonicalJson::encode(object), QStringLiteral("{\"t\":\"회의 🎉\"}").toUtf8());
}

TEST(CanonicalJson, Numbers)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"}, {-0.0, "0"}, {1, "1"}, {-42, "-42"}, {0.1, "0.1"}, {1.5, "1.5"},
        {757382400.25, "757382400.25"}, {1e21, "1e+21"}, {9007199254740991.0, "9007199254740991"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanonicalJson::numberText(c.value), QByteArray(c.text)) << c.text;
    // Integers held as such are written exactly, even beyond 2^53.
    EXPECT_EQ(CanonicalJson::encode(QJsonValue(qint64(9007199254740993LL))), QByteArray("9007199254740993"));
    // Every written number reads back as the same double.
    for (const Case& c : cases) {
        const QByteArray text = CanonicalJson::encode(QJsonArray{c.value});
        EXPECT_EQ(QJsonDocument::fromJson(text).array().at(0).toDouble(), c.value) << text.constData();
    }
}

TEST(CanonicalJson, NonFiniteNumbersCannotBeWritten)
{
    EXPECT_THROW(CanonicalJson::numberText(std::numeric_limits<double>::quiet_NaN()), ovik::JsonEncodingError);
    EXPECT_THROW(CanonicalJson::encode(QJsonArray{std::numeric_limits<double>::infinity()}),
                 ovik::JsonEncodingError);
}

TEST(CanonicalJson, SameValueSameBytes)
{
    // Built in different insertion orders, parsed back and encoded again.
    QJsonObject first;
    first.insert("b", 2);
    first.insert("a", QJsonArray{"x/y", 0.25});
    QJsonObject second;
    second.insert("a", QJsonArray{"x/y", 0.25});
    second.insert("b", 2);
    for (const Layout layout : {Layout::Compact, Layout::Pretty}) {
        const QByteArray bytes = CanonicalJson::encode(first, layout);
        EXPECT_EQ(bytes, CanonicalJson::encode(second, layout));
        EXPECT_EQ(bytes, CanonicalJson::encode(QJsonDocument::fromJson(bytes).object(), layout));
    }
}

TEST(CanonicalJson, DateForms)
{
    const QDateTime moment = utc(2025, 3, 7, 9, 30, 15, 750);
    EXPECT_EQ(CanonicalJson::date(moment, DateForm::Iso8601).toString(), "2025-03-07T09:30:15Z");
    EXPECT_DOUBLE_EQ(CanonicalJson::date(utc(2001, 1, 1, 0, 0, 0), DateForm::ReferenceSeconds).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(CanonicalJson::date(moment, DateForm::ReferenceSeconds).toDouble(), 763032615.75);
    EXPECT_DOUBLE_EQ(CanonicalJson::date(moment, DateForm::UnixSeconds).toDouble(), 1741339815.75);
    // A local-time date gives the same texts as its UTC moment.
    EXPECT_EQ(CanonicalJson::iso8601(moment.toTimeZone(QTimeZone("Asia/Seoul"))), "2025-03-07T09:30:15Z");
    // Dates before the epoch round towards the past.
    EXPECT_EQ(CanonicalJson::iso8601(utc(1969, 12, 31, 23, 59, 59, 500)), "1969-12-31T23:59:59Z");

    for (const DateForm form : {DateForm::ReferenceSeconds, DateForm::UnixSeconds}) {
        const auto back = CanonicalJson::readDate(CanonicalJson::date(moment, form), form);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, moment);
    }
    const auto iso = CanonicalJson::readDate(CanonicalJson::date(moment, DateForm::Iso8601), DateForm::Iso8601);
    ASSERT_TRUE(iso);
    EXPECT_EQ(*iso, utc(2025, 3, 7, 9, 30, 15));  // the fraction is gone
}

TEST(CanonicalJson, ReadsIso8601StrictlyOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"2025-03-07T09:30:15Z", true},
        {"2025-03-07T18:30:15+09:00", true},
        {"2025-03-07T09:30:15.123Z", false},
        {"2025-03-07 09:30:15Z", false},
        {"2025-03-07T09:30:15", false},
        {"2025-02-30T09:30:15Z", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto date = CanonicalJson::parseIso8601(c.text);
        EXPECT_EQ(date.has_value(), c.valid) << c.text;
        if (date) {
            EXPECT_EQ(*date, utc(2025, 3, 7, 9, 30, 15)) << c.text;
        }
    }
    EXPECT_FALSE(CanonicalJson::readDate(QJsonValue(12.0), DateForm::Iso8601));
    EXPECT_FALSE(CanonicalJson::readDate(QJsonValue("12"), DateForm::ReferenceSeconds));
}

TEST(CanonicalJson, ReadsNumberDatesOnlyWithinTheirRange)
{
    // A number of seconds gives the moment it names, or no date when that
    // moment lies beyond what a date holds (about 290 million years from the
    // epoch); never a moment on the other side of the epoch.
    struct Case {
        double seconds;
        bool valid;
    };
    const Case cases[] = {
        {0, true},
        {763032615.75, true},
        {-63113904000, true},
        {9.2e15, true},
        {-9.2e15, true},
        {9223372036854774.784, false},
        {-9223372036854774.784, false},
        {1e300, false},
        {-1e300, false},
    };
    for (const DateForm form : {DateForm::ReferenceSeconds, DateForm::UnixSeconds}) {
        for (const Case& c : cases) {
            const auto date = CanonicalJson::readDate(QJsonValue(c.seconds), form);
            EXPECT_EQ(date.has_value(), c.valid) << c.seconds;
            if (date) {
                EXPECT_DOUBLE_EQ(CanonicalJson::date(*date, form).toDouble(), c.seconds) << c.seconds;
            }
        }
    }
}

TEST(CanonicalJson, UuidsAndBytes)
{
    const QUuid uuid("{6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b}");
    EXPECT_EQ(CanonicalJson::uuidText(uuid), "6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(CanonicalJson::parseUuid("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b"), uuid);
    EXPECT_FALSE(CanonicalJson::parseUuid("{6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b}"));
    EXPECT_FALSE(CanonicalJson::parseUuid("not-a-uuid"));

    const QByteArray data("\x00\xff hello", 8);
    const QJsonValue encoded = CanonicalJson::bytes(data);
    EXPECT_EQ(encoded.toString(), "AP8gaGVsbG8=");
    EXPECT_EQ(CanonicalJson::readBytes(encoded), data);
    EXPECT_FALSE(CanonicalJson::readBytes(QJsonValue("AP8g\naGVsbG8=")));
    EXPECT_FALSE(CanonicalJson::readBytes(QJsonValue(3)));
}

TEST(CanonicalJson, ParseObject)
{
    EXPECT_TRUE(CanonicalJson::parseObject("{\"a\":1}"));
    EXPECT_FALSE(CanonicalJson::parseObject("[1]"));
    EXPECT_FALSE(CanonicalJson::parseObject("{"));
}

// A text with half a surrogate pair cannot be written back as UTF-8, so the
// document is refused wherever the text sits; a whole pair is fine.
TEST(CanonicalJson, ParseRefusesHalfSurrogates)
{
    EXPECT_TRUE(CanonicalJson::parseDocument(R"({"a":["\ud83d\ude00"]})"));
    for (const char* json : {R"({"a":"\ud800"})", R"({"a":"x\udc00"})", R"([{"b":[1,"\ude00\ud83d"]}])",
                             R"({"\ud800":1})"})
        EXPECT_FALSE(CanonicalJson::parseDocument(json)) << json;
    EXPECT_FALSE(CanonicalJson::parseObject(R"({"a":"\ud800"})"));
}
