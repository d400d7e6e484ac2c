#pragma once

// Predicates and sort orders of fetch requests, compiled once into SQL for
// the saved rows and into an evaluator for the objects not yet saved, so
// that both follow the same rules. Private to Store.

#include "Store/Predicate.h"
#include "Store/Schema.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QVariantList>

#include <vector>

struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace ovik {

class StoredObject;

namespace detail {

// A column or table name between double quotes.
QByteArray quoted(const char* name);

// The SQL function ovik_contains(text, needle): the case-insensitive
// substring test of Field::contains, so that saved rows and unsaved objects
// are matched by the same rule.
void containsFunction(sqlite3_context* context, int, sqlite3_value** argv);

// Orders two values of one attribute type: negative, zero or positive.
int compareValues(ValueType type, const QVariant& a, const QVariant& b);
// Converts a predicate value to the attribute's type; throws
// StoreError(invalidDescriptor) when it cannot.
QVariant convertValue(const ModelInfo& model, const PropertyInfo& property, const QVariant& value);
// Binds a value of the attribute type (an invalid one as NULL).
void bindVariant(sqlite3_stmt* s, int i, ValueType type, const QVariant& v);

// A predicate compiled for one model, evaluated on objects in memory.
struct Compiled {
    Predicate::Op op = Predicate::Op::True;
    int property = -1;
    ValueType type = ValueType::String;
    QVariant value;
    QVariantList list;
    std::vector<Compiled> children;

    bool evaluate(const StoredObject* object, const ModelInfo& model) const;
};

// Builds the WHERE clause of a predicate into `sql` (its values into
// `binds`) and returns the same predicate compiled for evaluation.
struct SqlBuilder {
    const ModelInfo& model;
    QByteArray sql;
    QList<QPair<ValueType, QVariant>> binds;

    Compiled compile(const Predicate& p);
};

struct SortKey {
    int property;
    ValueType type;
    bool reverse;
};

// The sort keys of a request; throws StoreError(invalidDescriptor) for an
// unknown attribute.
QList<SortKey> compileSort(const ModelInfo& model, const QList<SortDescriptor>& sortBy);

} // namespace detail
} // namespace ovik
