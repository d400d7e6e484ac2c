#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace ovik {

// A filter over one model's attributes. Built from Field terms and the
// operators &&, || and !; property names are checked against the model when
// the fetch runs, and values reach the database only as bound parameters.
//
// Semantics (the same for saved rows and for unsaved objects):
//  - == / != with a null QVariant test for absence; != with a value is also
//    true for an absent value;
//  - <, <=, >, >= are false when the value is absent;
//  - contains() is a case-insensitive substring test on text.
class Predicate {
public:
    enum class Op : quint8 { True, Eq, Ne, Lt, Le, Gt, Ge, Contains, In, And, Or, Not };

    Predicate() = default; // matches everything

    static Predicate all() { return {}; }
    static Predicate compare(Op op, const QString& property, const QVariant& value);

    Op op() const { return m_node ? m_node->op : Op::True; }
    QString property() const { return m_node ? m_node->property : QString(); }
    QVariant value() const { return m_node ? m_node->value : QVariant(); }
    QList<Predicate> operands() const { return m_node ? m_node->operands : QList<Predicate>(); }
    bool isAll() const { return !m_node; }

    friend Predicate operator&&(const Predicate& a, const Predicate& b);
    friend Predicate operator||(const Predicate& a, const Predicate& b);
    friend Predicate operator!(const Predicate& a);

private:
    struct Node {
        Op op;
        QString property;
        QVariant value;
        QList<Predicate> operands;
    };
    static Predicate make(Node node);
    QSharedPointer<const Node> m_node;
};

// A named attribute in a predicate: Field("stateRaw") != QStringLiteral("done").
class Field {
public:
    explicit Field(QString name) : m_name(std::move(name)) {}

    Predicate operator==(const QVariant& v) const { return Predicate::compare(Predicate::Op::Eq, m_name, v); }
    Predicate operator!=(const QVariant& v) const { return Predicate::compare(Predicate::Op::Ne, m_name, v); }
    Predicate operator<(const QVariant& v) const { return Predicate::compare(Predicate::Op::Lt, m_name, v); }
    Predicate operator<=(const QVariant& v) const { return Predicate::compare(Predicate::Op::Le, m_name, v); }
    Predicate operator>(const QVariant& v) const { return Predicate::compare(Predicate::Op::Gt, m_name, v); }
    Predicate operator>=(const QVariant& v) const { return Predicate::compare(Predicate::Op::Ge, m_name, v); }
    Predicate isNull() const { return *this == QVariant(); }
    Predicate isNotNull() const { return *this != QVariant(); }
    Predicate contains(const QString& text) const
    {
        return Predicate::compare(Predicate::Op::Contains, m_name, text);
    }
    Predicate isIn(const QVariantList& values) const
    {
        return Predicate::compare(Predicate::Op::In, m_name, values);
    }

private:
    QString m_name;
};

enum class SortOrder : quint8 { Forward, Reverse };

struct SortDescriptor {
    QString property;
    SortOrder order = SortOrder::Forward;
};

// What to fetch of one model: a predicate, sort descriptors (absent values
// sort first in forward order; ties keep insertion order) and a limit.
struct FetchRequest {
    Predicate predicate;
    QList<SortDescriptor> sortBy;
    std::optional<int> fetchLimit;
};

// The same, typed by the model it fetches.
template <typename T>
struct FetchDescriptor : FetchRequest {
    FetchDescriptor() = default;
    explicit FetchDescriptor(Predicate p, QList<SortDescriptor> sort = {}, std::optional<int> limit = {})
        : FetchRequest{std::move(p), std::move(sort), limit} {}
};

} // namespace ovik
