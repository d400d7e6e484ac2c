/*
 * Reads typed fields out of a QJsonObject and leaves absent optionals out when writing, so that
 * decoders share one treatment of missing, null and mistyped keys. A decoder starts with a flag
 * set to true, passes it to one reader after another and tests it after the last; until then a
 * returned value may be a mere placeholder. The optional readers ask isAbsent() first, and date
 * and UUID values go on to CanonicalJson for parsing.
 */
#pragma once

#include "Core/CanonicalJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>

// Small helpers for reading and writing the JSON forms of value types.
//
// Reading follows one rule everywhere: a required key that is missing, or any
// present value of the wrong type, makes the whole object undecodable; an
// optional key that is missing or null reads as absent. The readers report
// this through a `bool& ok` that they only ever set to false, so a decoder can
// read every field and check once at the end.
namespace ovik::jsonfields {

// An optional value is left out of the object when absent.
template <typename T, typename Convert>
void putOptional(QJsonObject& object, const QString& key, const std::optional<T>& value, Convert convert)
{
    if (value)
        object.insert(key, convert(*value));
}

inline void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    // An empty string is still written, so absent and empty stay distinct in the JSON.
    if (value)
        object.insert(key, *value);
}

inline void putOptional(QJsonObject& object, const QString& key, const std::optional<double>& value)
{
    if (value)
        object.insert(key, *value);
}

inline bool isAbsent(const QJsonObject& object, const QString& key)
{
    // The end test has to come first, because the end iterator must not be dereferenced. For {"a":
    // null}, both "a" and "b" count as absent.
    const auto it = object.constFind(key);
    return it == object.constEnd() || it->isNull();
}

inline QString requiredString(const QJsonObject& object, const QString& key, bool& ok)
{
    // value() gives an undefined value for a missing key, so the one type test catches missing,
    // null and mistyped alike. Nothing is converted: the number 5 is not read as "5".
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        ok = false;
        return {};
    }
    return value.toString();
}

inline std::optional<QString> optionalString(const QJsonObject& object, const QString& key, bool& ok)
{
    if (isAbsent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

inline double requiredDouble(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        // 0 is also a legal field value, so only the flag tells a failed read from a real zero.
        ok = false;
        return 0;
    }
    return value.toDouble();
}

inline std::optional<double> optionalDouble(const QJsonObject& object, const QString& key, bool& ok)
{
    if (isAbsent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    // A present value of another type, such as "1.5" in quotes, fails the decode, whereas an
    // absent one returns the same nullopt and leaves the flag alone.
    if (!value.isDouble()) {
        ok = false;
        return std::nullopt;
    }
    return value.toDouble();
}

inline bool requiredBool(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        ok = false;
        return false;
    }
    return value.toBool();
}

inline QJsonArray requiredArray(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray()) {
        ok = false;
        return {};
    }
    return value.toArray();
}

inline QList<QString> requiredStringArray(const QJsonObject& object, const QString& key, bool& ok)
{
    QList<QString> result;
    // A missing or mistyped array has already cleared the flag here and comes back empty, so the
    // loop does not run.
    for (const QJsonValue& element : requiredArray(object, key, ok)) {
        if (!element.isString()) {
            ok = false;
            // One bad element drops the strings gathered so far: ["a", 1] gives an empty list, not
            // ["a"].
            return {};
        }
        result.append(element.toString());
    }
    return result;
}

inline std::optional<QList<QString>> optionalStringArray(const QJsonObject& object, const QString& key, bool& ok)
{
    if (isAbsent(object, key))
        return std::nullopt;
    // A separate flag is needed because ok may already be false from an earlier field, which would
    // make a good array here look bad.
    bool good = true;
    QList<QString> strings = requiredStringArray(object, key, good);
    if (!good) {
        ok = false;
        return std::nullopt;
    }
    return strings;
}

inline QDateTime requiredDate(const QJsonObject& object, const QString& key,
                              CanonicalJson::DateForm form, bool& ok)
{
    const auto date = CanonicalJson::readDate(object.value(key), form);
    if (!date) {
        ok = false;
        return {};
    }
    return *date;
}

inline std::optional<QDateTime> optionalDate(const QJsonObject& object, const QString& key,
                                             CanonicalJson::DateForm form, bool& ok)
{
    if (isAbsent(object, key))
        return std::nullopt;
    const auto date = CanonicalJson::readDate(object.value(key), form);
    if (!date)
        ok = false;
    return date;
}

inline QUuid requiredUuid(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    // Text that does not parse as a UUID ends up as nullopt just like a value that is no string,
    // so one test below covers both.
    const auto uuid = value.isString() ? CanonicalJson::parseUuid(value.toString()) : std::nullopt;
    if (!uuid) {
        ok = false;
        return {};
    }
    return *uuid;
}

inline std::optional<QUuid> optionalUuid(const QJsonObject& object, const QString& key, bool& ok)
{
    if (isAbsent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    const auto uuid = value.isString() ? CanonicalJson::parseUuid(value.toString()) : std::nullopt;
    if (!uuid)
        ok = false;
    return uuid;
}

} // namespace ovik::jsonfields
