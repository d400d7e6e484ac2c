/*
 * Draws a table icon in a single colour. setSymbol loads the picture once and keeps it, and paint
 * scales and colours a copy, so changes of size or colour need no reload.
 */
#include "App/SymbolImage.h"

#include "App/SymbolIcons.h"

#include <QPainter>

namespace ovik {

SymbolImage::SymbolImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

void SymbolImage::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    const QString path = SymbolIcons::filePath(symbol);
    // Loaded before the signal, since isKnown is read from this picture and is announced by
    // symbolChanged too.
    m_source = path.isEmpty() ? QImage() : QImage(path);
    emit symbolChanged();
    update();
}

void SymbolImage::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void SymbolImage::paint(QPainter* painter)
{
    if (m_source.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSize size = QSizeF(width(), height()).toSize();
    QImage tinted = m_source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&tinted);
    // SourceIn keeps the alpha of the icon and takes the colour from the fill, so the outline
    // stays and its grey disappears.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted.rect(), m_color);
    tint.end();
    // Centres the icon when the item is not square: a square icon in a 30 × 16 item is drawn 16 ×
    // 16 from x = 7.
    const QPointF origin((width() - tinted.width()) / 2.0, (height() - tinted.height()) / 2.0);
    painter->drawImage(origin, tinted);
}

} // namespace ovik
