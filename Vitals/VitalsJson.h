#pragma once

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The integer readers the vitals records need beside Core's JSON field
// helpers, with the same rule: a required key missing or null, or any value
// of the wrong kind, sets `ok` to false.
namespace ovik::vitals {

// A JSON number that is a whole number within the 64-bit range.
inline std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

inline qint64 requiredInteger(const QJsonObject& object, const QString& key, bool& ok)
{
    const auto value = integerValue(object.value(key));
    if (!value) {
        ok = false;
        return 0;
    }
    return *value;
}

inline std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key, bool& ok)
{
    if (jsonfields::isAbsent(object, key))
        return std::nullopt;
    const auto value = integerValue(object.value(key));
    if (!value)
        ok = false;
    return value;
}

inline void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(key, *value);
}

inline QJsonValue isoDate(const QDateTime& date)
{
    return CanonicalJson::date(date, CanonicalJson::DateForm::Iso8601);
}

inline QDateTime requiredIsoDate(const QJsonObject& object, const QString& key, bool& ok)
{
    return jsonfields::requiredDate(object, key, CanonicalJson::DateForm::Iso8601, ok);
}

inline std::optional<QDateTime> optionalIsoDate(const QJsonObject& object, const QString& key, bool& ok)
{
    return jsonfields::optionalDate(object, key, CanonicalJson::DateForm::Iso8601, ok);
}

template <typename T>
QJsonArray arrayOf(const QList<T>& items)
{
    QJsonArray array;
    for (const T& item : items)
        array.append(item.toJson());
    return array;
}

// A required array whose every element is an object that decodes as T.
template <typename T>
QList<T> requiredList(const QJsonObject& object, const QString& key, bool& ok)
{
    QList<T> items;
    for (const QJsonValue& element : jsonfields::requiredArray(object, key, ok)) {
        const auto item = element.isObject() ? T::fromJson(element.toObject()) : std::nullopt;
        if (!item) {
            ok = false;
            return {};
        }
        items.append(*item);
    }
    return items;
}

// A required (or optional) nested object that decodes as T.
template <typename T>
std::optional<T> requiredObject(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    const auto item = value.isObject() ? T::fromJson(value.toObject()) : std::nullopt;
    if (!item)
        ok = false;
    return item;
}

template <typename T>
std::optional<T> optionalObject(const QJsonObject& object, const QString& key, bool& ok)
{
    if (jsonfields::isAbsent(object, key))
        return std::nullopt;
    return requiredObject<T>(object, key, ok);
}

// Texts compare under canonical equivalence: "é" written as one code point
// equals "e" followed by a combining accent.
inline bool sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

inline bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return sameText(*a, *b);
}

inline bool sameTexts(const QList<QString>& a, const QList<QString>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameText(a[i], b[i]))
            return false;
    return true;
}

} // namespace ovik::vitals
