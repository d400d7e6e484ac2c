/*
 * Builds immutable filter trees whose nodes are shared between copies, with a null node standing
 * for "matches everything".
 */
#include "Store/Predicate.h"

namespace ovik {

Predicate Predicate::make(Node node)
{
    Predicate p;
    p.m_node = QSharedPointer<const Node>::create(std::move(node));
    return p;
}

Predicate Predicate::compare(Op op, const QString& property, const QVariant& value)
{
    return make({op, property, value, {}});
}

Predicate operator&&(const Predicate& a, const Predicate& b)
{
    if (a.isAll())
        return b;
    if (b.isAll())
        return a;
    return Predicate::make({Predicate::Op::And, {}, {}, {a, b}});
}

Predicate operator||(const Predicate& a, const Predicate& b)
{
    // One side that matches everything decides the result, so the other is dropped.
    if (a.isAll() || b.isAll())
        return Predicate::all();
    return Predicate::make({Predicate::Op::Or, {}, {}, {a, b}});
}

Predicate operator!(const Predicate& a)
{
    // Not folded: negating all() gives a real node, which matches nothing.
    return Predicate::make({Predicate::Op::Not, {}, {}, {a}});
}

} // namespace ovik
