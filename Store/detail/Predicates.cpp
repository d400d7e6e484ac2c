/*
 * Turns a predicate into two equivalents in one pass: SQL text with its bound values, and a tree
 * of Compiled nodes that tests objects in memory. SqlBuilder::compile walks the predicate
 * recursively, and convertValue first brings each operand to the attribute's type. bindVariant
 * later gives SQLite the values in the form the columns store, while compareValues and
 * containsFunction supply the matching comparisons. A change to an operator or to the handling of
 * NULL has to be made in both compile and evaluate.
 */
#include "Store/detail/Predicates.h"

#include "Store/StoreError.h"
#include "Store/StoredObject.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace ovik::detail {

// Adds the quotes and changes nothing inside, so a name must not contain a double quote itself.
QByteArray quoted(const char* name)
{
    return '"' + QByteArray(name) + '"';
}

void containsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // NULL on either side gives NULL, as SQL's own operators do; the coalesce that compile puts
    // around the call turns it into 0.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                        sqlite3_value_bytes(argv[0]));
    const auto needle = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                                          sqlite3_value_bytes(argv[1]));
    // Qt folds case for all of Unicode, where SQLite's LIKE folds only ASCII by default. An empty
    // needle is found in every text.
    sqlite3_result_int(context, text.contains(needle, Qt::CaseInsensitive) ? 1 : 0);
}

int compareValues(ValueType type, const QVariant& a, const QVariant& b)
{
    switch (type) {
    case ValueType::String:
        return QString::compare(a.toString(), b.toString());
    case ValueType::Date: {
        // Compares instants in milliseconds, the same number bindVariant stores, so two time zones
        // naming one moment are equal.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case ValueType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case ValueType::Bool:
        return int(a.toBool()) - int(b.toBool());
    case ValueType::Uuid:
    case ValueType::Bytes: {
        const QByteArray x = type == ValueType::Uuid ? a.toUuid().toRfc4122() : a.toByteArray();
        const QByteArray y = type == ValueType::Uuid ? b.toUuid().toRfc4122() : b.toByteArray();
        // Byte order with the shorter value first on a tie, as SQLite orders blobs: 01 02 against
        // 01 02 00 agrees over two bytes, then gives -1 by size.
        const int n = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        if (n != 0)
            return n < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    }
    return 0;
}

QVariant convertValue(const ModelInfo& model, const PropertyInfo& property, const QVariant& value)
{
    // Only an invalid QVariant stands for NULL; a null QString is still a valid value and is
    // compared as text.
    if (value.isNull() && !value.isValid())
        return QVariant();
    if (!value.isValid())
        return QVariant();
    const int id = value.metaType().id();
    auto fail = [&]() -> QVariant {
        throw StoreError(StoreError::invalidDescriptor,
                         QStringLiteral("%1.%2 cannot be compared with a %3")
                             .arg(QString::fromLatin1(model.name), QString::fromLatin1(property.name),
                                  QString::fromLatin1(value.metaType().name())));
    };
    switch (property.type) {
    case ValueType::String:
        return id == QMetaType::QString ? value : fail();
    case ValueType::Date:
        return id == QMetaType::QDateTime && value.toDateTime().isValid() ? value : fail();
    case ValueType::Double:
        switch (id) {
        case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
            // Numbers are the only values converted: an int 3 becomes 3.0, but the string "3" is
            // refused. The other types must match exactly.
            return QVariant(value.toDouble());
        default:
            return fail();
        }
    case ValueType::Bool:
        return id == QMetaType::Bool ? value : fail();
    case ValueType::Uuid:
        return id == QMetaType::QUuid ? value : fail();
    case ValueType::Bytes:
        return id == QMetaType::QByteArray ? value : fail();
    }
    return fail();
}

void bindVariant(sqlite3_stmt* s, int i, ValueType type, const QVariant& v)
{
    if (!v.isValid()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (type) {
    case ValueType::String: {
        const QByteArray utf8 = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local array is gone
        // before the statement runs.
        sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueType::Date:
        sqlite3_bind_int64(s, i, v.toDateTime().toMSecsSinceEpoch());
        break;
    case ValueType::Double:
        sqlite3_bind_double(s, i, v.toDouble());
        break;
    case ValueType::Bool:
        sqlite3_bind_int(s, i, v.toBool() ? 1 : 0);
        break;
    case ValueType::Uuid: {
        const QByteArray b = v.toUuid().toRfc4122();
        sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueType::Bytes: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

bool Compiled::evaluate(const StoredObject* object, const ModelInfo& model) const
{
    using Op = Predicate::Op;
    switch (op) {
    case Op::True:
        return true;
    case Op::And:
        return std::all_of(children.begin(), children.end(),
                           [&](const Compiled& c) { return c.evaluate(object, model); });
    case Op::Or:
        return std::any_of(children.begin(), children.end(),
                           [&](const Compiled& c) { return c.evaluate(object, model); });
    case Op::Not:
        return !children.front().evaluate(object, model);
    default:
        break;
    }
    // Only comparisons get here. The logical operators returned above, because their nodes have no
    // property and keep the index -1.
    const QVariant actual = model.properties[property].get(object);
    auto equal = [&](const QVariant& expected) {
        // An unset value equals only another unset one. Ne is the plain opposite, so an unset
        // attribute differs from every set value, as IS NOT does in the SQL.
        if (!expected.isValid() || !actual.isValid())
            return !expected.isValid() && !actual.isValid();
        return compareValues(type, actual, expected) == 0;
    };
    switch (op) {
    case Op::Eq:
        return equal(value);
    case Op::Ne:
        return !equal(value);
    case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
        if (!actual.isValid() || !value.isValid())
            return false;
        const int c = compareValues(type, actual, value);
        return op == Op::Lt ? c < 0 : op == Op::Le ? c <= 0 : op == Op::Gt ? c > 0 : c >= 0;
    }
    case Op::Contains:
        return actual.isValid() && actual.toString().contains(value.toString(), Qt::CaseInsensitive);
    case Op::In:
        return std::any_of(list.begin(), list.end(), equal);
    default:
        return false;
    }
}

// Appends to sql and binds in step, left to right, so the values fit the question marks by
// position. An Eq on a and an In on b with 1, null and 2 give (coalesce("a" = ?,0) AND
// coalesce(("b" IN (?,?) OR "b" IS NULL),0)) and three binds.
Compiled SqlBuilder::compile(const Predicate& p)
{
    using Op = Predicate::Op;
    Compiled c;
    c.op = p.op();
    if (p.isAll()) {
        sql += "1";
        return c;
    }
    if (c.op == Op::And || c.op == Op::Or) {
        const QList<Predicate> operands = p.operands();
        // The parentheses hold the group together under an enclosing NOT or AND, both of which
        // bind tighter than OR.
        sql += '(';
        for (int i = 0; i < operands.size(); ++i) {
            if (i)
                sql += c.op == Op::And ? " AND " : " OR ";
            c.children.push_back(compile(operands[i]));
        }
        sql += ')';
        return c;
    }
    if (c.op == Op::Not) {
        sql += "NOT ";
        c.children.push_back(compile(p.operands().front()));
        return c;
    }
    c.property = model.propertyIndex(p.property());
    if (c.property < 0)
        throw StoreError(StoreError::invalidDescriptor,
                         QStringLiteral("%1 has no attribute %2").arg(QString::fromLatin1(model.name), p.property()));
    const PropertyInfo& info = model.properties[c.property];
    c.type = info.type;
    const QByteArray column = quoted(info.name);
    if (c.op == Op::In) {
        const QVariantList values = p.value().toList();
        bool hasNull = false;
        QByteArray marks;
        for (const QVariant& v : values) {
            const QVariant converted = convertValue(model, info, v);
            c.list.append(converted);
            // SQL's IN never matches NULL, so a null entry gets no mark and becomes an IS NULL
            // test. It stays in c.list, where evaluate compares it directly.
            if (!converted.isValid()) {
                hasNull = true;
                continue;
            }
            marks += marks.isEmpty() ? "?" : ",?";
            binds.append({info.type, converted});
        }
        // An empty list matches nothing, and a list holding only null becomes (0 OR column IS
        // NULL).
        QByteArray clause = marks.isEmpty() ? QByteArray("0") : column + " IN (" + marks + ")";
        if (hasNull)
            clause = '(' + clause + " OR " + column + " IS NULL)";
        sql += "coalesce(" + clause + ",0)";
        return c;
    }
    c.value = convertValue(model, info, p.value());
    if (c.op == Op::Contains && info.type != ValueType::String)
        throw StoreError(StoreError::invalidDescriptor,
                         QStringLiteral("%1 is not text").arg(QString::fromLatin1(info.name)));
    const bool null = !c.value.isValid();
    QByteArray clause;
    switch (c.op) {
    case Op::Eq:
        clause = null ? column + " IS NULL" : column + " = ?";
        break;
    case Op::Ne:
        // With "<>" a row whose column is NULL would give NULL and drop out; IS NOT counts it as
        // different.
        clause = null ? column + " IS NOT NULL" : column + " IS NOT ?";
        break;
    case Op::Lt: clause = null ? "0" : column + " < ?"; break;
    case Op::Le: clause = null ? "0" : column + " <= ?"; break;
    case Op::Gt: clause = null ? "0" : column + " > ?"; break;
    case Op::Ge: clause = null ? "0" : column + " >= ?"; break;
    case Op::Contains: clause = null ? "0" : "ovik_contains(" + column + ",?)"; break;
    default: clause = "0"; break;
    }
    // A value is bound only if its clause has a mark, otherwise all later values would shift by
    // one place.
    if (!null && clause != "0")
        binds.append({info.type, c.value});
    // Keeps NULL out of the surrounding logic. For NOT (size > 5) on a row without a size, the
    // comparison is NULL, coalesce makes it 0 and NOT gives 1, the same answer as evaluate.
    sql += "coalesce(" + clause + ",0)";
    return c;
}

// Keeps the order of the request, with repeated attributes left in. Each key carries the
// attribute's type, which compareValues needs.
QList<SortKey> compileSort(const ModelInfo& model, const QList<SortDescriptor>& sortBy)
{
    QList<SortKey> keys;
    for (const SortDescriptor& d : sortBy) {
        const int index = model.propertyIndex(d.property);
        if (index < 0)
            throw StoreError(StoreError::invalidDescriptor,
                             QStringLiteral("%1 has no attribute %2").arg(QString::fromLatin1(model.name), d.property));
        keys.append({index, model.properties[index].type, d.order == SortOrder::Reverse});
    }
    return keys;
}

} // namespace ovik::detail
