#pragma once

#include "Core/OvikError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovik {

// The one JSON writer for every file whose exact bytes matter (the relay
// files, the account registry, stored JSON, the usage ledger).
//
// Output rules, the same for every caller:
//  - object keys in ascending order (UTF-16 code unit order; for the ASCII
//    keys we use that is plain byte order);
//  - Compact: no white space at all; Pretty: two-space indentation, one
//    member or element per line, " : " between key and value, empty objects
//    and arrays written as {} and [];
//  - strings as UTF-8; '"', '\\' and '/' are escaped ("\/"), as are control
//    characters (\b \f \n \r \t, else \u00XX);
//  - integers (QJsonValue holding a qint64, or a double with an integral
//    value below 2^53) without a fraction; other numbers in the shortest
//    text that reads back as the same double. NaN and infinities cannot be
//    written and raise JsonEncodingError.
// The same value therefore always gives the same bytes.
//
// Values without a JSON type of their own are turned into JSON values by the
// helpers below: dates in one of three forms, bytes as Base64, UUIDs as
// upper-case text. Optional values are left out of objects, never written
// as null (see JsonFields.h for helpers that do that).
class JsonEncodingError : public OvikError {
public:
    explicit JsonEncodingError(const QString& message)
        : OvikError(QStringLiteral("JsonEncodingError"), 0, message) {}
};

class CanonicalJson {
public:
    enum class Layout { Compact, Pretty };

    // How a date is written.
    enum class DateForm {
        // "2025-03-07T09:30:00Z": UTC, whole seconds (a fraction is dropped).
        // Relay files and the usage ledger.
        Iso8601,
        // A JSON number of seconds since 2001-01-01T00:00:00Z, with fraction
        // (millisecond precision). Local JSON files and JSON kept in stored
        // objects.
        ReferenceSeconds,
        // A JSON number of seconds since 1970-01-01T00:00:00Z, with fraction.
        // The trace log.
        UnixSeconds,
    };

    static QByteArray encode(const QJsonValue& value, Layout layout = Layout::Compact);
    static QByteArray encode(const QJsonObject& object, Layout layout = Layout::Compact);
    static QByteArray encode(const QJsonArray& array, Layout layout = Layout::Compact);

    // The shortest decimal text that reads back as `value` ("1", "0.1",
    // "1e+21"). Throws JsonEncodingError for NaN and infinities.
    static QByteArray numberText(double value);

    // Dates.
    static QJsonValue date(const QDateTime& date, DateForm form);
    // Reads a date written in `form`. Iso8601 accepts exactly
    // yyyy-MM-ddTHH:mm:ss followed by "Z" or a "+HH:MM"/"-HH:MM" offset; a
    // fraction of a second or any other shape gives no value. The number
    // forms need a JSON number of at most 9.2e15 seconds either way (about
    // 290 million years from the epoch).
    static std::optional<QDateTime> readDate(const QJsonValue& value, DateForm form);
    static QString iso8601(const QDateTime& date);
    static std::optional<QDateTime> parseIso8601(const QString& text);
    // Seconds since 2001-01-01T00:00:00Z and since 1970, with fraction.
    static double referenceSeconds(const QDateTime& date);
    static QDateTime fromReferenceSeconds(double seconds);
    static double unixSeconds(const QDateTime& date);
    static QDateTime fromUnixSeconds(double seconds);

    // UUIDs: 36 characters, upper-case hexadecimal with dashes, no braces.
    static QString uuidText(const QUuid& uuid);
    // Accepts the 36-character form in either letter case; nothing else.
    static std::optional<QUuid> parseUuid(const QString& text);

    // Bytes: standard Base64 with padding, no line breaks.
    static QJsonValue bytes(const QByteArray& data);
    // Strict Base64 (standard alphabet, padding as written); else no value.
    static std::optional<QByteArray> readBytes(const QJsonValue& value);

    // Parses a whole document; no value when it is not JSON, or when a text
    // in it (a string or a key) is not valid Unicode: the escape of a
    // surrogate without its other half reads into a string that no UTF-8
    // writer, this one included, can write back.
    static std::optional<QJsonDocument> parseDocument(const QByteArray& json);
    // The same for a document that must be an object.
    static std::optional<QJsonObject> parseObject(const QByteArray& json);
};

} // namespace ovik
