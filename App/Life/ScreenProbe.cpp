#include "App/Life/ScreenProbe.h"

#include "Core/TraceLog.h"

#include <QAccessible>
#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ovik {

namespace {

QJsonArray rectJson(const QRectF& r)
{
    const auto round1 = [](qreal v) { return std::round(v * 10.0) / 10.0; };
    return QJsonArray{round1(r.x()), round1(r.y()), round1(r.width()), round1(r.height())};
}

QJsonArray rectJson(const QRect& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// The QML type's name without the engine's suffix ("RecordView_QMLTYPE_12"
// reads "RecordView"), else the C++ class name.
QString typeName(const QObject* object)
{
    static const QRegularExpression suffix(QStringLiteral("_QML(TYPE)?_\\d+$"));
    QString name = QString::fromLatin1(object->metaObject()->className());
    name.remove(suffix);
    return name;
}

bool isInteractive(const QQuickItem* item)
{
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") || item->inherits("QQuickSlider")
        || item->inherits("QQuickRangeSlider") || item->inherits("QQuickSpinBox") || item->inherits("QQuickDial")
        || item->inherits("QQuickTextInput"))
        return true;
    return item->inherits("QQuickTextEdit") && !item->property("readOnly").toBool();
}

QString roleOf(const QQuickItem* item)
{
    if (item->inherits("QQuickAbstractButton"))
        return QStringLiteral("button");
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return QStringLiteral("input");
    if (item->inherits("QQuickText"))
        return QStringLiteral("text");
    if (isInteractive(item) || item->inherits("QQuickControl"))
        return QStringLiteral("control");
    if (item->inherits("QQuickMouseArea"))
        return QStringLiteral("mouse");
    return QStringLiteral("item");
}

QString elideName(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("left");
    case 1: return QStringLiteral("right");
    case 2: return QStringLiteral("middle");
    default: return QStringLiteral("none");
    }
}

// Where a Text item draws its text, in its own coordinates.
QRectF paintedTextRect(const QQuickItem* text)
{
    const qreal cw = text->property("contentWidth").toReal();
    const qreal ch = text->property("contentHeight").toReal();
    const qreal lp = text->property("leftPadding").toReal();
    const qreal rp = text->property("rightPadding").toReal();
    const qreal tp = text->property("topPadding").toReal();
    const qreal bp = text->property("bottomPadding").toReal();
    const qreal availW = text->width() - lp - rp;
    const qreal availH = text->height() - tp - bp;
    const int h = text->property("effectiveHorizontalAlignment").toInt();
    const int v = text->property("verticalAlignment").toInt();
    qreal x = lp;
    if (h & Qt::AlignRight)
        x += availW - cw;
    else if (h & Qt::AlignHCenter)
        x += (availW - cw) / 2;
    qreal y = tp;
    if (v & Qt::AlignBottom)
        y += availH - ch;
    else if (v & Qt::AlignVCenter)
        y += (availH - ch) / 2;
    return QRectF(x, y, cw, ch);
}

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The ways a scrolling view moves its content: across and down.
struct ScrollWays {
    bool across;
    bool down;
};

// A view made to scroll one way (a list, a flickable told its direction)
// scrolls that way; any other scrolls the ways its content is larger than
// itself.
ScrollWays scrollWays(const QQuickItem* item)
{
    const QVariant direction = item->property("flickableDirection");
    if (direction.isValid()) {
        // Flickable's HorizontalFlick, VerticalFlick and both; the automatic
        // ones follow the content's size.
        const int ways = direction.toInt();
        if (ways >= 1 && ways <= 3)
            return ScrollWays{(ways & 1) != 0, (ways & 2) != 0};
    }
    return ScrollWays{item->property("contentWidth").toReal() > item->width() + 0.5,
                      item->property("contentHeight").toReal() > item->height() + 0.5};
}

// `rect` along the given ways only, without bounds the other ways.
QRectF alongWays(const QRectF& rect, ScrollWays ways)
{
    constexpr qreal far = 1e7;
    QRectF band = rect;
    if (!ways.across) {
        band.setLeft(-far);
        band.setRight(far);
    }
    if (!ways.down) {
        band.setTop(-far);
        band.setBottom(far);
    }
    return band;
}

bool isTextItem(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

bool drawsText(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput");
}

// How a text item draws its text: "plain" (the text as it is), "styled"
// (Qt Quick's small HTML subset), "rich" (HTML) or "markdown". A text that
// leaves the choice to Qt (AutoText) is read as Qt reads it: as markup when
// it looks like some (Text reads it as its styled subset, TextEdit as HTML).
QString textItemFormat(const QQuickItem* item)
{
    if (item->inherits("QQuickTextInput"))
        return QStringLiteral("plain");
    switch (item->property("textFormat").toInt()) {
    case Qt::PlainText: return QStringLiteral("plain");
    case Qt::RichText: return QStringLiteral("rich");
    case Qt::MarkdownText: return QStringLiteral("markdown");
    case Qt::AutoText:
        if (!Qt::mightBeRichText(item->property("text").toString()))
            return QStringLiteral("plain");
        return item->inherits("QQuickText") ? QStringLiteral("styled") : QStringLiteral("rich");
    default: return QStringLiteral("styled");
    }
}

// The text item inside `item` (a few levels down) that shows `text`.
const QQuickItem* labelShowing(const QQuickItem* item, const QString& text, int depth)
{
    const QList<QQuickItem*> children = item->childItems();
    for (const QQuickItem* child : children) {
        if (drawsText(child) && child->property("text").toString() == text)
            return child;
        if (depth < 3)
            if (const QQuickItem* found = labelShowing(child, text, depth + 1))
                return found;
    }
    return nullptr;
}

// How `item` draws its text: a text item's own way; a control (a button, a
// menu item) draws its text through a text item inside it: that one's way.
// Empty for anything else.
QString drawnFormat(const QQuickItem* item)
{
    if (drawsText(item))
        return textItemFormat(item);
    if (!item->inherits("QQuickControl"))
        return QString();
    const QString text = item->property("text").toString();
    if (text.isEmpty())
        return QString();
    const QQuickItem* label = labelShowing(item, text, 0);
    return label ? textItemFormat(label) : QString();
}

// What a Text item puts on screen: its text, or, when it gives way with an
// ellipsis on one line, the part that fits with the ellipsis (as the item
// elides it: its font, in the width inside its padding). A text of several
// lines cut at its last one reads as its text.
QString drawnText(const QQuickItem* item)
{
    const QString text = item->property("text").toString();
    const int elide = item->property("elide").toInt();
    if (!item->property("truncated").toBool() || elide > Qt::ElideMiddle
        || item->property("lineCount").toInt() > 1)
        return text;
    const qreal width =
        item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
    const QFontMetricsF metrics(item->property("font").value<QFont>());
    return metrics.elidedText(text, Qt::TextElideMode(elide), width);
}

// Whether the item says it is no content for assistive technology
// (`Accessible.ignored`): glyphs that are part of a drawing.
bool declaredDecorative(const QQuickItem* item)
{
    for (const QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property("ignored").toBool();
    return false;
}

QString colourName(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

// What lies under each text: the filled rectangles drawn before it at the
// middle of its letters, in the order the scene graph draws them (a
// parent's children below zero z first, then the parent, then the rest,
// each group by z), from the last opaque one up, or from the window's
// colour when none is opaque. Each layer's alpha already holds the opacity
// of the item and its ancestors.
class Backdrop {
public:
    struct Under {
        QJsonArray layers;  // bottom first, "#aarrggbb"
        QString top;        // the item of the top layer
    };

    explicit Backdrop(QQuickWindow* window) : m_windowColour(window->color()) {}

    void paint(QQuickItem* item, qreal opacity, std::optional<QRectF> clip)
    {
        if (!item->isVisible())
            return;
        opacity *= item->opacity();
        if (opacity < 0.01)
            return;
        const QRectF rect = sceneRect(item);
        std::optional<QRectF> childClip = clip;
        if (item->clip())
            childClip = childClip ? childClip->intersected(rect) : rect;
        QList<QQuickItem*> children = item->childItems();
        std::stable_sort(children.begin(), children.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        qsizetype next = 0;
        for (; next < children.size() && children[next]->z() < 0; ++next)
            paint(children[next], opacity, childClip);
        if (isTextItem(item))
            m_under.insert(item, underPoint(samplePoint(item, rect, childClip)));
        else
            addFill(item, rect, childClip, opacity);
        for (; next < children.size(); ++next)
            paint(children[next], opacity, childClip);
    }

    std::optional<Under> under(const QQuickItem* text) const
    {
        const auto found = m_under.constFind(text);
        if (found == m_under.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    struct Fill {
        QRectF area;  // what of it shows: its rectangle within what clips it
        QRectF rect;
        QColor colour;
        QList<QPair<qreal, QColor>> stops;  // a gradient's, by position
        bool horizontal = false;
        qreal opacity = 1.0;
        QString what;

        QColor at(const QPointF& point) const
        {
            QColor c = colour;
            if (!stops.isEmpty()) {
                const qreal span = horizontal ? rect.width() : rect.height();
                const qreal t = span > 0 ? ((horizontal ? point.x() - rect.left() : point.y() - rect.top()) / span) : 0;
                c = stops.first().second;
                for (qsizetype i = 1; i < stops.size(); ++i) {
                    const auto& [p0, c0] = stops[i - 1];
                    const auto& [p1, c1] = stops[i];
                    if (t <= p0)
                        break;
                    if (t >= p1) {
                        c = c1;
                        continue;
                    }
                    const qreal f = p1 > p0 ? (t - p0) / (p1 - p0) : 1.0;
                    c = QColor::fromRgbF(c0.redF() + (c1.redF() - c0.redF()) * f,
                                         c0.greenF() + (c1.greenF() - c0.greenF()) * f,
                                         c0.blueF() + (c1.blueF() - c0.blueF()) * f,
                                         c0.alphaF() + (c1.alphaF() - c0.alphaF()) * f);
                    break;
                }
            }
            c.setAlphaF(c.alphaF() * opacity);
            return c;
        }
    };

    static QPointF samplePoint(const QQuickItem* item, const QRectF& rect, const std::optional<QRectF>& clip)
    {
        QRectF letters = rect;
        if (item->inherits("QQuickText"))
            letters = item->mapRectToScene(paintedTextRect(item));
        if (clip) {
            const QRectF shown = letters.intersected(*clip);
            if (!shown.isEmpty())
                letters = shown;
        }
        return letters.center();
    }

    void addFill(QQuickItem* item, const QRectF& rect, const std::optional<QRectF>& clip, qreal opacity)
    {
        Fill fill;
        if (item->inherits("QQuickRectangle")) {
            fill.colour = item->property("color").value<QColor>();
            const QJSValue gradient = item->property("gradient").value<QJSValue>();
            if (QObject* g = gradient.isQObject() ? gradient.toQObject() : nullptr) {
                QQmlListReference stops(g, "stops");
                for (qsizetype i = 0; i < stops.count(); ++i)
                    if (QObject* stop = stops.at(i))
                        fill.stops.append({stop->property("position").toReal(), stop->property("color").value<QColor>()});
                std::stable_sort(fill.stops.begin(), fill.stops.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                fill.horizontal = g->property("orientation").toInt() == Qt::Horizontal;
            }
        } else if (item->inherits("QQuickPaintedItem")) {
            fill.colour = item->property("fillColor").value<QColor>();
        } else {
            return;
        }
        if (fill.stops.isEmpty() && fill.colour.alpha() == 0)
            return;
        fill.rect = rect;
        fill.area = clip ? rect.intersected(*clip) : rect;
        if (fill.area.isEmpty())
            return;
        fill.opacity = opacity;
        fill.what = item->objectName().isEmpty() ? typeName(item) : item->objectName();
        m_fills.append(fill);
    }

    Under underPoint(const QPointF& point) const
    {
        QList<const Fill*> hits;
        for (const Fill& fill : m_fills)
            if (fill.area.contains(point))
                hits.append(&fill);
        qsizetype from = 0;
        for (qsizetype i = hits.size() - 1; i >= 0; --i)
            if (hits[i]->at(point).alpha() == 255) {
                from = i;
                break;
            }
        Under under;
        if (hits.isEmpty() || hits[from]->at(point).alpha() != 255)
            under.layers.append(colourName(m_windowColour));
        for (qsizetype i = from; i < hits.size(); ++i)
            under.layers.append(colourName(hits[i]->at(point)));
        under.top = hits.isEmpty() ? QStringLiteral("window") : hits.last()->what;
        return under;
    }

    QColor m_windowColour;
    QList<Fill> m_fills;
    QHash<const QQuickItem*, Under> m_under;
};

class Walker {
public:
    Walker(QQuickWindow* window, int windowIndex, QByteArray& out)
        : m_window(window), m_index(windowIndex), m_out(out), m_backdrop(window)
    {
        m_backdrop.paint(window->contentItem(), 1.0, std::nullopt);
    }

    int count() const { return m_count; }

    // Popups keep their items under an item of their own (below the
    // window's overlay); the popup's name names the layer those items lie
    // in. A popup is found among the objects of the items that declare it.
    void findPopups(QObject* object)
    {
        for (QObject* child : object->children()) {
            if (child->inherits("QQuickPopup")) {
                if (auto* content = qvariant_cast<QQuickItem*>(child->property("contentItem")))
                    if (QQuickItem* popupItem = content->parentItem())
                        m_popupNames.insert(popupItem, child->objectName().isEmpty()
                                                           ? typeName(child)
                                                           : child->objectName());
            }
            if (!qobject_cast<QQuickItem*>(child))
                findPopups(child);
        }
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                findPopups(child);
    }

    void walk(QQuickItem* item, const QString& layer, qreal opacity, std::optional<QRectF> view,
              std::optional<QRectF> frame, std::optional<QRectF> scroll, const QJsonArray& ancestors)
    {
        if (!item->isVisible())
            return;
        opacity *= item->opacity();
        if (opacity < 0.01)
            return;
        QString itemLayer = layer;
        if (item->inherits("QQuickPopupItem"))
            itemLayer = m_popupNames.value(item, QStringLiteral("popup"));

        const QRectF rect = sceneRect(item);
        QJsonArray childAncestors = ancestors;
        if (shouldRecord(item) && item->width() > 0 && item->height() > 0) {
            const QRectF visible = view ? rect.intersected(*view) : rect;
            if (!visible.isEmpty()) {
                const int id = m_count++;
                record(item, id, itemLayer, opacity, rect, view, frame, scroll, ancestors);
                childAncestors.append(id);
                recordParts(item, itemLayer, opacity, view, childAncestors);
            }
        }
        const bool scrolls = item->inherits("QQuickFlickable") || item->inherits("QQuickScrollView");
        // A scrolling view brings in what lies past its edges only along the
        // ways it scrolls (a list that scrolls down never brings in what
        // runs past its right edge); along the others it is a frame.
        const ScrollWays ways = scrolls ? scrollWays(item) : ScrollWays{false, false};
        if (ways.across || ways.down) {
            const QRectF band = alongWays(rect, ways);
            scroll = scroll ? scroll->intersected(band) : band;
        }
        if (item->clip()) {
            view = view ? view->intersected(rect) : rect;
            if (!(ways.across && ways.down)) {
                const QRectF band = alongWays(rect, ScrollWays{!ways.across, !ways.down});
                frame = frame ? frame->intersected(band) : band;
            }
        }
        for (QQuickItem* child : item->childItems())
            walk(child, itemLayer, opacity, view, frame, scroll, childAncestors);
    }

private:
    // A drawing (a canvas) has no items for what it draws; one that offers
    // the function probeParts() lists its parts there, each a map of name,
    // text, opacity and rectangle (x, y, width, height) in the drawing's
    // own coordinates. They are written as items of their own inside it.
    void recordParts(QQuickItem* item, const QString& layer, qreal opacity, const std::optional<QRectF>& view,
                     const QJsonArray& ancestors)
    {
        if (item->metaObject()->indexOfMethod("probeParts()") < 0)
            return;
        QVariant parts;
        if (!QMetaObject::invokeMethod(item, "probeParts", Q_RETURN_ARG(QVariant, parts)))
            return;
        if (parts.canConvert<QJSValue>())
            parts = parts.value<QJSValue>().toVariant();
        const QPointF origin = m_window->mapToGlobal(QPoint(0, 0));
        for (const QVariant& entry : parts.toList()) {
            const QVariantMap part = entry.toMap();
            const qreal partOpacity = opacity * part.value(QStringLiteral("opacity"), 1.0).toReal();
            const QRectF rect = item->mapRectToScene(QRectF(part.value(QStringLiteral("x")).toReal(),
                                                            part.value(QStringLiteral("y")).toReal(),
                                                            part.value(QStringLiteral("width")).toReal(),
                                                            part.value(QStringLiteral("height")).toReal()));
            if (partOpacity < 0.01 || rect.isEmpty() || (view && rect.intersected(*view).isEmpty()))
                continue;
            QJsonObject o;
            o.insert(QStringLiteral("kind"), QStringLiteral("item"));
            o.insert(QStringLiteral("window"), m_index);
            o.insert(QStringLiteral("id"), m_count++);
            o.insert(QStringLiteral("ancestors"), ancestors);
            o.insert(QStringLiteral("name"), part.value(QStringLiteral("name")).toString());
            o.insert(QStringLiteral("type"), QStringLiteral("DrawnPart"));
            o.insert(QStringLiteral("role"), QStringLiteral("item"));
            o.insert(QStringLiteral("interactive"), false);
            if (!layer.isEmpty())
                o.insert(QStringLiteral("layer"), layer);
            o.insert(QStringLiteral("rect"), rectJson(rect));
            o.insert(QStringLiteral("screen"), rectJson(rect.translated(origin)));
            if (view)
                o.insert(QStringLiteral("view"), rectJson(*view));
            o.insert(QStringLiteral("enabled"), item->isEnabled());
            o.insert(QStringLiteral("focus"), false);
            o.insert(QStringLiteral("tab"), false);
            o.insert(QStringLiteral("opacity"), std::round(partOpacity * 100.0) / 100.0);
            o.insert(QStringLiteral("text"), part.value(QStringLiteral("text")).toString());
            m_out += QJsonDocument(o).toJson(QJsonDocument::Compact);
            m_out += '\n';
        }
    }

    bool shouldRecord(const QQuickItem* item) const
    {
        if (!item->objectName().isEmpty() || isInteractive(item) || m_popupNames.contains(item))
            return true;
        if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
            return !item->property("text").toString().isEmpty();
        return false;
    }

    void record(QQuickItem* item, int id, const QString& layer, qreal opacity, const QRectF& rect,
                const std::optional<QRectF>& view, const std::optional<QRectF>& frame,
                const std::optional<QRectF>& scroll, const QJsonArray& ancestors)
    {
        QJsonObject o;
        o.insert(QStringLiteral("kind"), QStringLiteral("item"));
        o.insert(QStringLiteral("window"), m_index);
        o.insert(QStringLiteral("id"), id);
        if (!ancestors.isEmpty())
            o.insert(QStringLiteral("ancestors"), ancestors);
        // A popup's own item goes by the popup's name.
        QString name = item->objectName();
        if (name.isEmpty() && item->inherits("QQuickPopupItem"))
            name = m_popupNames.value(item);
        o.insert(QStringLiteral("name"), name);
        o.insert(QStringLiteral("type"), typeName(item));
        o.insert(QStringLiteral("role"), roleOf(item));
        o.insert(QStringLiteral("interactive"), isInteractive(item));
        if (!layer.isEmpty())
            o.insert(QStringLiteral("layer"), layer);
        o.insert(QStringLiteral("rect"), rectJson(rect));
        const QPointF origin = m_window->mapToGlobal(QPoint(0, 0));
        o.insert(QStringLiteral("screen"), rectJson(rect.translated(origin)));
        if (view)
            o.insert(QStringLiteral("view"), rectJson(*view));
        // A text clipped by the item itself counts as clipped there too.
        std::optional<QRectF> ownFrame = frame;
        if (item->clip())
            ownFrame = ownFrame ? ownFrame->intersected(rect) : rect;
        if (ownFrame)
            o.insert(QStringLiteral("frame"), rectJson(*ownFrame));
        if (scroll)
            o.insert(QStringLiteral("scroll"), rectJson(*scroll));
        o.insert(QStringLiteral("enabled"), item->isEnabled());
        o.insert(QStringLiteral("focus"), item->hasActiveFocus());
        o.insert(QStringLiteral("tab"), item->activeFocusOnTab());
        o.insert(QStringLiteral("opacity"), std::round(opacity * 100.0) / 100.0);
        // The name a screen reader would say, for controls that show only a symbol.
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item)) {
            const QString name = accessible->text(QAccessible::Name);
            if (!name.isEmpty())
                o.insert(QStringLiteral("accessible"), name);
        }

        if (item->inherits("QQuickText")) {
            o.insert(QStringLiteral("text"), item->property("text").toString());
            o.insert(QStringLiteral("elide"), elideName(item->property("elide").toInt()));
            o.insert(QStringLiteral("truncated"), item->property("truncated").toBool());
            o.insert(QStringLiteral("drawn"), drawnText(item));
            o.insert(QStringLiteral("painted"), rectJson(item->mapRectToScene(paintedTextRect(item))));
            o.insert(QStringLiteral("color"), item->property("color").value<QColor>().name(QColor::HexArgb));
        } else if (item->inherits("QQuickTextInput")) {
            // What the field shows: a password field's dots, never its text.
            o.insert(QStringLiteral("text"), item->property("displayText").toString());
            o.insert(QStringLiteral("color"), item->property("color").value<QColor>().name(QColor::HexArgb));
        } else if (item->inherits("QQuickTextEdit")) {
            o.insert(QStringLiteral("text"), item->property("text").toString());
            o.insert(QStringLiteral("color"), item->property("color").value<QColor>().name(QColor::HexArgb));
        } else {
            const QVariant text = item->property("text");
            if (text.isValid())
                o.insert(QStringLiteral("text"), text.toString());
        }
        const QString format = drawnFormat(item);
        if (!format.isEmpty())
            o.insert(QStringLiteral("format"), format);
        if (isTextItem(item)) {
            // Enough to judge how readable the text is: its size and weight,
            // and what it is drawn on.
            const QFont font = item->property("font").value<QFont>();
            o.insert(QStringLiteral("fontPx"), QFontInfo(font).pixelSize());
            o.insert(QStringLiteral("bold"), font.weight() >= QFont::Bold);
            if (declaredDecorative(item))
                o.insert(QStringLiteral("decorative"), true);
            if (const std::optional<Backdrop::Under> under = m_backdrop.under(item)) {
                o.insert(QStringLiteral("background"), under->layers);
                o.insert(QStringLiteral("backgroundItem"), under->top);
            }
        }
        m_out += QJsonDocument(o).toJson(QJsonDocument::Compact);
        m_out += '\n';
    }

    QQuickWindow* m_window;
    int m_index;
    QByteArray& m_out;
    QHash<const QQuickItem*, QString> m_popupNames;
    Backdrop m_backdrop;
    int m_count = 0;
};

} // namespace

bool ScreenProbe::enabled()
{
    return qEnvironmentVariable("OVIK_SCREEN_PROBE") == QLatin1String("1");
}

bool ScreenProbe::isRequest(const QString& command)
{
    return command == QLatin1String("probe");
}

QByteArray ScreenProbe::describeWindows()
{
    QByteArray out;
    int index = 0;
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
        auto* window = qobject_cast<QQuickWindow*>(top);
        if (!window || !window->isVisible() || window->visibility() == QWindow::Minimized)
            continue;
        QJsonObject w;
        w.insert(QStringLiteral("kind"), QStringLiteral("window"));
        w.insert(QStringLiteral("window"), index);
        w.insert(QStringLiteral("title"), window->title());
        w.insert(QStringLiteral("name"), window->objectName());
        w.insert(QStringLiteral("type"), typeName(window));
        w.insert(QStringLiteral("geometry"), rectJson(window->geometry()));
        w.insert(QStringLiteral("minimum"), QJsonArray{window->minimumWidth(), window->minimumHeight()});
        if (QScreen* screen = window->screen()) {
            w.insert(QStringLiteral("screenGeometry"), rectJson(screen->geometry()));
            w.insert(QStringLiteral("available"), rectJson(screen->availableGeometry()));
        }
        w.insert(QStringLiteral("active"), window->isActive());
        out += QJsonDocument(w).toJson(QJsonDocument::Compact);
        out += '\n';

        Walker walker(window, index, out);
        walker.findPopups(window);
        walker.findPopups(window->contentItem());
        walker.walk(window->contentItem(), QString(), 1.0, std::nullopt, std::nullopt, std::nullopt, QJsonArray());
        ++index;
    }
    return out;
}

QString ScreenProbe::filePath()
{
    return QFileInfo(TraceLog::filePath()).absolutePath() + QStringLiteral("/screen-probe.jsonl");
}

void ScreenProbe::write()
{
    if (!enabled())
        return;
    const QByteArray lines = describeWindows();
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size() || !file.commit()) {
        trace(QStringLiteral("probe: could not write ") + filePath());
        return;
    }
    trace(QStringLiteral("probe: %1 lines").arg(lines.count('\n')));
}

} // namespace ovik
