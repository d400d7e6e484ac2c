#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

// A row that wraps: its children, each at its implicit (ideal) size and never
// squeezed, are placed left to right and start a new row when the next one
// would pass the right edge; `spacing` lies between neighbours and between
// rows, and items are top-aligned within a row as tall as its tallest item.
// (Qt's Flow wraps by another rule: it counts the spacing after the last
// item of a row.)
class FlowRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowRow(QQuickItem* parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // The size the row takes for a proposed width (none: unlimited, all
    // items in one row, the reported width then including one trailing
    // spacing).
    static QSizeF measure(const QList<QSizeF>& sizes, std::optional<qreal> proposedWidth, qreal spacing);
    // The top-left corner of each item inside `bounds`.
    static QList<QPointF> place(const QList<QSizeF>& sizes, const QRectF& bounds, qreal spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    QList<QQuickItem*> laidOutChildren() const;

    qreal m_spacing = 0;
};

} // namespace ovik
