/*
 * Turns a pointer to a model's data member into the PropertyInfo with which the engine binds,
 * loads and reads that field. property splits the pointer into class and value type with
 * MemberTraits, strips std::optional with Optionality and takes the column type from ValueTraits.
 * Its three functions then use the bindValue, loadValue and toVariant overloads for the field's
 * type. They reach the field directly, so neither access nor didWrite is called.
 */
#pragma once

// Column binding for model definitions. Included only by the models' .cpp
// files: it brings in sqlite3.h, which no public header does.

#include "Store/Schema.h"
#include "Store/StoredObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <optional>

namespace ovik::detail {

// Left undefined, so that a field whose type has no specialization below fails to compile instead
// of getting a wrong column type.
template <typename V>
struct ValueTraits;
template <>
struct ValueTraits<QString> {
    static constexpr ValueType type = ValueType::String;
};
template <>
struct ValueTraits<QDateTime> {
    static constexpr ValueType type = ValueType::Date;
};
template <>
struct ValueTraits<double> {
    static constexpr ValueType type = ValueType::Double;
};
template <>
struct ValueTraits<bool> {
    static constexpr ValueType type = ValueType::Bool;
};
template <>
struct ValueTraits<QUuid> {
    static constexpr ValueType type = ValueType::Uuid;
};
template <>
struct ValueTraits<QByteArray> {
    static constexpr ValueType type = ValueType::Bytes;
};

template <typename V>
struct Optionality {
    using Value = V;
    static constexpr bool optional = false;
};
template <typename V>
struct Optionality<std::optional<V>> {
    using Value = V;
    static constexpr bool optional = true;
};

inline void bindValue(sqlite3_stmt* s, int i, const QString& v)
{
    const QByteArray utf8 = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone on return. A null QString
    // is stored as empty text, not as NULL.
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}
inline void bindValue(sqlite3_stmt* s, int i, const QDateTime& v)
{
    // Milliseconds since the Unix epoch, so 1.5 seconds after it is stored as 1500. The time zone
    // is not kept; loadValue gives the same moment in UTC.
    sqlite3_bind_int64(s, i, v.toMSecsSinceEpoch());
}
inline void bindValue(sqlite3_stmt* s, int i, double v) { sqlite3_bind_double(s, i, v); }
inline void bindValue(sqlite3_stmt* s, int i, bool v) { sqlite3_bind_int(s, i, v ? 1 : 0); }
inline void bindValue(sqlite3_stmt* s, int i, const QUuid& v)
{
    const QByteArray bytes = v.toRfc4122();
    sqlite3_bind_blob(s, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}
inline void bindValue(sqlite3_stmt* s, int i, const QByteArray& v)
{
    sqlite3_bind_blob(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
}
// The overloads for plain values have to stand above this template, since the call on *v finds
// only those already declared.
template <typename V>
void bindValue(sqlite3_stmt* s, int i, const std::optional<V>& v)
{
    if (v)
        bindValue(s, i, *v);
    else
        sqlite3_bind_null(s, i);
}

inline void loadValue(sqlite3_stmt* s, int i, QString& v)
{
    // The text is fetched before its length, so that sqlite3_column_bytes counts the UTF-8 form.
    // NULL gives a null QString.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    v = text ? QString::fromUtf8(text, sqlite3_column_bytes(s, i)) : QString();
}
inline void loadValue(sqlite3_stmt* s, int i, QDateTime& v)
{
    v = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(s, i), Qt::UTC);
}
inline void loadValue(sqlite3_stmt* s, int i, double& v) { v = sqlite3_column_double(s, i); }
inline void loadValue(sqlite3_stmt* s, int i, bool& v) { v = sqlite3_column_int(s, i) != 0; }
inline void loadValue(sqlite3_stmt* s, int i, QUuid& v)
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(s, i));
    // Anything but 16 bytes, NULL included, gives a null QUuid.
    v = QUuid::fromRfc4122(QByteArrayView(data, sqlite3_column_bytes(s, i)));
}
inline void loadValue(sqlite3_stmt* s, int i, QByteArray& v)
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(s, i));
    v = QByteArray(data ? data : "", sqlite3_column_bytes(s, i));
}
template <typename V>
void loadValue(sqlite3_stmt* s, int i, std::optional<V>& v)
{
    if (sqlite3_column_type(s, i) == SQLITE_NULL) {
        v.reset();
    } else {
        V value;
        loadValue(s, i, value);
        v = std::move(value);
    }
}

template <typename V>
QVariant toVariant(const V& v)
{
    return QVariant::fromValue(v);
}
template <typename V>
QVariant toVariant(const std::optional<V>& v)
{
    // An absent value becomes an invalid QVariant, which sorting tells apart from a present value
    // that is merely empty.
    return v ? QVariant::fromValue(*v) : QVariant();
}

template <typename M>
struct MemberTraits;
template <typename C, typename V>
struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};

// The property entry for the backing field `Member` (a pointer to a data
// member of the model class).
template <auto Member>
PropertyInfo property(const char* name, const char* sqlDefault = nullptr)
{
    using Traits = MemberTraits<decltype(Member)>;
    using C = typename Traits::Class;
    using V = typename Traits::Value;
    using Opt = Optionality<V>;
    return PropertyInfo{
        name,
        ValueTraits<typename Opt::Value>::type,
        Opt::optional,
        sqlDefault,
        [](const StoredObject* o) -> QVariant { return toVariant(static_cast<const C*>(o)->*Member); },
        [](const StoredObject* o, sqlite3_stmt* s, int i) { bindValue(s, i, static_cast<const C*>(o)->*Member); },
        [](StoredObject* o, sqlite3_stmt* s, int i) { loadValue(s, i, static_cast<C*>(o)->*Member); },
    };
}

} // namespace ovik::detail
