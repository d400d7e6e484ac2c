#include "ScreenLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ovik::test {

namespace {

QRectF rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return {};
    return QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

std::optional<QRectF> optionalRect(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return std::nullopt;
    return rectOf(v);
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString label(const ProbeItem& item)
{
    QString text = item.objectName.isEmpty() ? item.type : item.objectName + QStringLiteral(" [") + item.type + ']';
    if (!item.text.isEmpty())
        text += QStringLiteral(" \"") + item.text.left(40) + '"';
    return text;
}

bool contains(const QRectF& outer, const QRectF& inner, qreal tolerance)
{
    return inner.left() >= outer.left() - tolerance && inner.top() >= outer.top() - tolerance
        && inner.right() <= outer.right() + tolerance && inner.bottom() <= outer.bottom() + tolerance;
}

QRectF windowRect(const ProbeWindow& window)
{
    return QRectF(0, 0, window.geometry.width(), window.geometry.height());
}

} // namespace

ScreenProbe ScreenProbe::fromJsonLines(const QByteArray& lines)
{
    ScreenProbe probe;
    int number = 0;
    for (const QByteArray& line : lines.split('\n')) {
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        if (error.error != QJsonParseError::NoError) {
            probe.error = QStringLiteral("line %1: %2").arg(number).arg(error.errorString());
            return probe;
        }
        const QString kind = o.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("window")) {
            ProbeWindow w;
            w.index = o.value(QLatin1String("window")).toInt(-1);
            w.title = o.value(QLatin1String("title")).toString();
            w.objectName = o.value(QLatin1String("name")).toString();
            w.type = o.value(QLatin1String("type")).toString();
            w.geometry = rectOf(o.value(QLatin1String("geometry"))).toRect();
            const QJsonArray minimum = o.value(QLatin1String("minimum")).toArray();
            w.minimum = QSize(minimum.at(0).toInt(), minimum.at(1).toInt());
            w.screenGeometry = rectOf(o.value(QLatin1String("screenGeometry"))).toRect();
            w.available = rectOf(o.value(QLatin1String("available"))).toRect();
            w.active = o.value(QLatin1String("active")).toBool();
            probe.windows.append(w);
        } else if (kind == QLatin1String("item")) {
            ProbeItem item;
            item.window = o.value(QLatin1String("window")).toInt(-1);
            item.id = o.value(QLatin1String("id")).toInt(-1);
            for (const QJsonValue& a : o.value(QLatin1String("ancestors")).toArray())
                item.ancestors.append(a.toInt());
            item.objectName = o.value(QLatin1String("name")).toString();
            item.type = o.value(QLatin1String("type")).toString();
            item.role = o.value(QLatin1String("role")).toString();
            item.interactive = o.value(QLatin1String("interactive")).toBool();
            item.layer = o.value(QLatin1String("layer")).toString();
            item.rect = rectOf(o.value(QLatin1String("rect")));
            item.screenRect = rectOf(o.value(QLatin1String("screen")));
            item.view = optionalRect(o, "view");
            item.frame = optionalRect(o, "frame");
            item.scroll = optionalRect(o, "scroll");
            item.painted = optionalRect(o, "painted");
            item.text = o.value(QLatin1String("text")).toString();
            item.accessibleName = o.value(QLatin1String("accessible")).toString();
            item.elide = o.value(QLatin1String("elide")).toString();
            item.truncated = o.value(QLatin1String("truncated")).toBool();
            item.color = o.value(QLatin1String("color")).toString();
            item.enabled = o.value(QLatin1String("enabled")).toBool(true);
            item.focus = o.value(QLatin1String("focus")).toBool();
            item.activeFocusOnTab = o.value(QLatin1String("tab")).toBool();
            item.opacity = o.value(QLatin1String("opacity")).toDouble(1.0);
            probe.items.append(item);
        }
    }
    return probe;
}

std::optional<ProbeItem> ScreenProbe::item(const QString& objectName, int window) const
{
    for (const ProbeItem& i : items)
        if (i.objectName == objectName && (window < 0 || i.window == window))
            return i;
    return std::nullopt;
}

QList<ProbeItem> ScreenProbe::itemsNamed(const QString& objectName, int window) const
{
    QList<ProbeItem> found;
    for (const ProbeItem& i : items)
        if (i.objectName == objectName && (window < 0 || i.window == window))
            found.append(i);
    return found;
}

std::optional<ProbeItem> ScreenProbe::itemWithText(const QString& objectName, const QString& text, int window) const
{
    for (const ProbeItem& i : items)
        if ((objectName.isEmpty() || i.objectName == objectName) && (window < 0 || i.window == window)
            && i.text.contains(text))
            return i;
    return std::nullopt;
}

std::optional<ProbeItem> ScreenProbe::itemInside(const ProbeItem& ancestor, const QString& objectName,
                                                 const QString& text) const
{
    for (const ProbeItem& i : items)
        if (i.window == ancestor.window && i.ancestors.contains(ancestor.id)
            && (objectName.isEmpty() || i.objectName == objectName) && i.text.contains(text))
            return i;
    return std::nullopt;
}

bool ScreenProbe::insideWindow(const ProbeItem& item) const
{
    const ProbeWindow* w = window(item.window);
    if (!w)
        return false;
    const QRectF shown = item.visibleRect();
    return !shown.isEmpty() && contains(windowRect(*w), shown, 1.0);
}

QList<ProbeItem> ScreenProbe::itemsOf(int window) const
{
    QList<ProbeItem> found;
    for (const ProbeItem& i : items)
        if (i.window == window)
            found.append(i);
    return found;
}

const ProbeWindow* ScreenProbe::window(int index) const
{
    for (const ProbeWindow& w : windows)
        if (w.index == index)
            return &w;
    return nullptr;
}

const ProbeWindow* ScreenProbe::windowTitled(const QString& title) const
{
    for (const ProbeWindow& w : windows)
        if (w.title == title)
            return &w;
    return nullptr;
}

QString ScreenProbe::describe() const
{
    QString out;
    for (const ProbeWindow& w : windows) {
        out += QStringLiteral("window %1 \"%2\" %3\n").arg(w.index).arg(w.title, rectText(w.geometry));
        for (const ProbeItem& i : items)
            if (i.window == w.index)
                out += QStringLiteral("  %1 %2%3\n")
                           .arg(label(i), rectText(i.rect),
                                i.layer.isEmpty() ? QString() : QStringLiteral(" in ") + i.layer);
    }
    return out;
}

bool liesOutside(const ProbeItem& item, const ProbeWindow& window, qreal tolerance)
{
    if (!item.interactive && item.role != QLatin1String("button") && item.role != QLatin1String("input")
        && item.role != QLatin1String("control") && item.role != QLatin1String("text"))
        return false;
    // A text is where its letters are, which may be less than its box.
    QRectF drawn = item.visibleRect();
    if (item.painted && !item.painted->isEmpty())
        drawn = item.view ? item.painted->intersected(*item.view) : *item.painted;
    if (drawn.isEmpty())
        return false;
    return !contains(windowRect(window), drawn, tolerance);
}

bool overlap(const ProbeItem& a, const ProbeItem& b, qreal tolerance)
{
    if (!a.interactive || !b.interactive || a.window != b.window || a.layer != b.layer || a.id == b.id)
        return false;
    if (a.ancestors.contains(b.id) || b.ancestors.contains(a.id))
        return false;
    const QRectF common = a.visibleRect().intersected(b.visibleRect());
    return common.width() > tolerance && common.height() > tolerance;
}

bool textCut(const ProbeItem& item, const ProbeWindow& window, qreal tolerance)
{
    if (item.role != QLatin1String("text") || !item.painted || item.text.isEmpty())
        return false;
    // Lines dropped (a line limit) with no mark.
    if (item.truncated && item.elide == QLatin1String("none"))
        return true;
    if (item.painted->isEmpty())
        return false;
    // Scrolling views may hide a text for now; anything else that clips it,
    // or the window's edge, cuts it.
    QRectF bound = windowRect(window);
    if (item.frame)
        bound = bound.intersected(*item.frame);
    // Wholly hidden by a scrolling view: not on screen, nothing to judge.
    if (item.view && item.painted->intersected(*item.view).isEmpty())
        return false;
    // Partly scrolled out of view: a scroll brings it in.
    if (item.scroll && !contains(*item.scroll, *item.painted, tolerance))
        return false;
    return !contains(bound, *item.painted, tolerance);
}

bool windowOffScreen(const ProbeWindow& window)
{
    return !window.available.isEmpty() && !window.available.contains(window.geometry);
}

QStringList layoutFaults(const ScreenProbe& probe)
{
    QStringList faults;
    for (const ProbeWindow& window : probe.windows) {
        const QList<ProbeItem> items = probe.itemsOf(window.index);
        const QString where = QStringLiteral("window \"%1\" (%2): ").arg(window.title, rectText(window.geometry));
        if (windowOffScreen(window))
            faults << where + QStringLiteral("reaches past the screen's available area ") + rectText(window.available);
        for (const ProbeItem& item : items) {
            if (liesOutside(item, window))
                faults << where + QStringLiteral("outside the window: ") + label(item) + ' '
                              + rectText(item.visibleRect());
            if (textCut(item, window))
                faults << where + QStringLiteral("text cut without an elision mark: ") + label(item) + ' '
                              + rectText(*item.painted);
        }
        for (qsizetype i = 0; i < items.size(); ++i)
            for (qsizetype j = i + 1; j < items.size(); ++j)
                if (overlap(items[i], items[j]))
                    faults << where + QStringLiteral("controls overlap: ") + label(items[i]) + ' '
                                  + rectText(items[i].visibleRect()) + QStringLiteral(" and ") + label(items[j]) + ' '
                                  + rectText(items[j].visibleRect());
    }
    return faults;
}

} // namespace ovik::test
