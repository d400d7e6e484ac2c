/*
 * Wraps a row's visible children over lines in Qt's polish step, so several changes in one frame
 * cost one layout. Spacing, size, child and child-signal changes only call polish(); updatePolish
 * then measures, publishes the implicit size and moves the children. measure and place repeat one
 * wrapping rule and must change together, or the height asked for would not fit the rows placed.
 */
#include "App/Recording/FlowRow.h"

#include <cmath>
#include <limits>

namespace ovik {

FlowRow::FlowRow(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void FlowRow::setSpacing(qreal spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

QSizeF FlowRow::measure(const QList<QSizeF>& sizes, std::optional<qreal> proposedWidth, qreal spacing)
{
    const qreal available = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    for (const QSizeF& size : sizes) {
        // The test leaves out the spacing after the item: with width 100, spacing 10 and three
        // items 40 wide, the second ends at 90 and fits, while the third would end at 140 and
        // wraps. An item wider than the row stays where it is when x is 0, so no empty row
        // precedes it.
        if (x > 0 && x + size.width() > available) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return QSizeF(std::isfinite(available) ? available : x, y + rowHeight);
}

QList<QPointF> FlowRow::place(const QList<QSizeF>& sizes, const QRectF& bounds, qreal spacing)
{
    QList<QPointF> out;
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal rowHeight = 0;
    for (const QSizeF& size : sizes) {
        if (x > bounds.left() && x + size.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        out.append(QPointF(x, y));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return out;
}

QList<QQuickItem*> FlowRow::laidOutChildren() const
{
    QList<QQuickItem*> out;
    for (QQuickItem* child : childItems())
        if (child->isVisible())
            out.append(child);
    return out;
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemChildAddedChange && data.item) {
        QQuickItem* child = data.item;
        connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange && data.item) {
        // Drops the three connections made on adding, so a child moved to another parent no longer
        // triggers layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Child positions are relative to the row, so moving it alone needs no new layout.
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void FlowRow::componentComplete()
{
    QQuickItem::componentComplete();
    polish();
}

void FlowRow::updatePolish()
{
    const QList<QQuickItem*> children = laidOutChildren();
    QList<QSizeF> sizes;
    for (QQuickItem* child : children)
        sizes.append(QSizeF(child->implicitWidth(), child->implicitHeight()));

    // Alone (no width given) the row asks for all items in one line; once a
    // width is set it wraps within it and asks for the height that takes.
    const QSizeF ideal = measure(sizes, std::nullopt, m_spacing);
    // Must precede the reads of width() below: while no width is set, the item takes its implicit
    // width, and place then keeps all items on one line.
    setImplicitWidth(ideal.width());
    const std::optional<qreal> proposal = widthValid() ? std::optional<qreal>(width()) : std::nullopt;
    setImplicitHeight(measure(sizes, proposal, m_spacing).height());

    const QList<QPointF> points = place(sizes, QRectF(0, 0, width(), height()), m_spacing);
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->setPosition(points[i]);
        children[i]->setSize(sizes[i]);
    }
}

} // namespace ovik
