#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace ovik {

// The byte form of every JSON file in the relay store, shared by the writer
// and the reader so that both sides always agree.
//
// Writing: UTF-8, pretty-printed (two-space indent, one member per line),
// keys of every object in ascending order, "/" written as "\/", dates as
// ISO 8601 UTC to the whole second ("2025-03-07T09:30:00Z", a fraction is
// dropped), bytes as padded standard Base64. The same value always gives the
// same bytes, which is what lets the relay recognise an unchanged file by a
// digest of its encoding.
//
// Reading: the document must be JSON of the expected shape with every text
// valid Unicode (see CanonicalJson::parseDocument); dates must be
// in the form above (a fraction of a second or any other form makes the
// reader's whole file undecodable); bytes must be strict Base64.
class RelayCodec {
public:
    RelayCodec() = delete;

    static QByteArray encode(const QJsonObject& object);
    static QByteArray encode(const QJsonArray& array);

    // The whole document as an object or as an array; no value when it is
    // not JSON or has the other shape.
    static std::optional<QJsonObject> decodeObject(const QByteArray& json);
    static std::optional<QJsonArray> decodeArray(const QByteArray& json);

    static QJsonValue date(const QDateTime& date);
    static std::optional<QDateTime> readDate(const QJsonValue& value);
    // A date as the relay carries it: cut to the whole second, towards the
    // past. A date read back from the relay equals this of the date written.
    static QDateTime wholeSeconds(const QDateTime& date);

    // The milliseconds of a change time, which the relay's dates leave out,
    // under `key` beside the whole-second date: written where `toTheMillisecond`
    // (a whole number 0 to 999), and read back onto `date`. Whether the key was
    // there is returned; a value that is no whole number 0 to 999 sets `ok` to
    // false (it is never set to true).
    static void putMilliseconds(QJsonObject& object, const QString& key, const QDateTime& date, bool toTheMillisecond);
    static bool readMilliseconds(const QJsonObject& object, const QString& key, QDateTime& date, bool& ok);

    static QJsonValue bytes(const QByteArray& data);
    static std::optional<QByteArray> readBytes(const QJsonValue& value);
    // The optional bytes under `key` of a record being decoded: absent when
    // the key is missing or null; a value that is no strict Base64 text sets
    // `ok` to false (it is never set to true).
    static std::optional<QByteArray> optionalBytes(const QJsonObject& object, const QString& key, bool& ok);

    // A number for the relay: a value that is not finite (which JSON cannot
    // hold) is written as 0, so that encoding a record never fails.
    static QJsonValue number(double value);
};

} // namespace ovik
