#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>

struct sqlite3_stmt;

namespace ovik {

class StoredObject;

// The kinds of value a stored attribute holds.
enum class ValueType : quint8 { String, Date, Double, Bool, Uuid, Bytes };

// One persisted attribute of a model. The three functions reach the
// object's backing field without observation; the engine uses them to bind
// and load columns and to evaluate predicates on unsaved objects.
struct PropertyInfo {
    const char* name;
    ValueType type;
    bool optional;
    const char* sqlDefault; // literal SQL default of the column, or nullptr
    QVariant (*get)(const StoredObject*);
    void (*bind)(const StoredObject*, sqlite3_stmt*, int);
    void (*load)(StoredObject*, sqlite3_stmt*, int);
};

enum class DeleteRule : quint8 { Cascade, Nullify };

// A relationship without inverse. A to-many relationship is kept as an
// owner column in the target's table (each target object has at most one
// owner); a to-one relationship as a column of the source's table.
struct RelationshipInfo {
    const char* name;
    int targetModel; // index in the schema
    bool toMany;
    DeleteRule rule;
};

struct ModelInfo {
    int index = -1; // position in the schema
    const char* name = nullptr;
    QList<PropertyInfo> properties;
    QList<RelationshipInfo> relationships;
    StoredObject* (*materialize)() = nullptr; // an empty object to load a row into
    // Filled by the schema: the to-many relationship that owns objects of this
    // model (owner model index and relationship index), when there is one.
    int ownerModel = -1;
    int ownerRelationship = -1;

    int propertyIndex(QStringView name) const;
    int relationshipIndex(QStringView name) const;
};

// The persistent identifier of a stored object: its model and row.
struct PersistentIdentifier {
    int model = -1;
    qint64 row = 0;

    bool isValid() const { return model >= 0 && row > 0; }
    friend bool operator==(const PersistentIdentifier& a, const PersistentIdentifier& b)
    {
        return a.model == b.model && a.row == b.row;
    }
    friend bool operator!=(const PersistentIdentifier& a, const PersistentIdentifier& b) { return !(a == b); }
    // Text form "Model/row", e.g. for keeping a reference in a setting.
    QString toString() const;
    static PersistentIdentifier fromString(const QString& text);
};

inline size_t qHash(const PersistentIdentifier& id, size_t seed = 0)
{
    return qHashMulti(seed, id.model, id.row);
}

// The schema: version 1.0.0 and the ten models in their fixed order.
class Schema {
public:
    static constexpr int versionMajor = 1;
    static constexpr int versionMinor = 0;
    static constexpr int versionPatch = 0;
    static QString versionText(); // "1.0.0"

    static const QList<const ModelInfo*>& models();
    static const ModelInfo* model(int index);
    static const ModelInfo* model(QStringView name);
};

} // namespace ovik
