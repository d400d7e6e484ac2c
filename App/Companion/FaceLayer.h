#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// One painted piece of the companion's face (the halo, the body with its
// gradient and shadow, a fin, the horn, an eye in one of its styles, the
// orbiting dot, the focus shield, the props' painted parts). Each piece is
// painted once into a texture, antialiased, with its blur or shadow, and
// painted again only when its shape, size or colours change; the face moves
// the pieces with transforms, so animation costs no painting.
//
// The item's size is the piece plus room for its glow; its centre is the
// piece's centre. Lengths are in face units (`unit`, the face's size / 100).
class FaceLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // halo, core (horn, body, highlight), body, ellipse, horn, eye, eyes,
    // dot, shield, sparkle, headband, tvScreen
    Q_PROPERTY(QString shape READ shape WRITE setShape NOTIFY changed)
    Q_PROPERTY(qreal unit READ unit WRITE setUnit NOTIFY changed)
    // The piece's size in points where it is free (ellipse, dot, shield,
    // sparkle); other pieces have fixed proportions.
    Q_PROPERTY(qreal pieceWidth READ pieceWidth WRITE setPieceWidth NOTIFY changed)
    Q_PROPERTY(qreal pieceHeight READ pieceHeight WRITE setPieceHeight NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor color2 READ color2 WRITE setColor2 NOTIFY changed)
    Q_PROPERTY(QColor color3 READ color3 WRITE setColor3 NOTIFY changed)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)
    // Blur or shadow radius in points.
    Q_PROPERTY(qreal glow READ glow WRITE setGlow NOTIFY changed)
    Q_PROPERTY(int eyeStyle READ eyeStyle WRITE setEyeStyle NOTIFY changed)

public:
    explicit FaceLayer(QQuickItem* parent = nullptr);

    QString shape() const { return m_shape; }
    void setShape(const QString& shape);
    qreal unit() const { return m_unit; }
    void setUnit(qreal unit);
    qreal pieceWidth() const { return m_pieceWidth; }
    void setPieceWidth(qreal w);
    qreal pieceHeight() const { return m_pieceHeight; }
    void setPieceHeight(qreal h);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    QColor color2() const { return m_color2; }
    void setColor2(const QColor& c);
    QColor color3() const { return m_color3; }
    void setColor3(const QColor& c);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& c);
    qreal glow() const { return m_glow; }
    void setGlow(qreal glow);
    int eyeStyle() const { return m_eyeStyle; }
    void setEyeStyle(int style);

    void paint(QPainter* painter) override;

    // Blurs an image in place: three box passes, about a Gaussian of
    // standard deviation `sigma` pixels.
    static void blur(QImage& image, double sigma);

signals:
    void changed();

private:
    void relayout();
    QSizeF pieceSize() const;
    double margin() const;

    QString m_shape;
    qreal m_unit = 1;
    qreal m_pieceWidth = 0;
    qreal m_pieceHeight = 0;
    QColor m_color = Qt::white;
    QColor m_color2 = Qt::white;
    QColor m_color3 = Qt::white;
    QColor m_shadowColor = Qt::transparent;
    qreal m_glow = 0;
    int m_eyeStyle = 0;
};

} // namespace ovik
