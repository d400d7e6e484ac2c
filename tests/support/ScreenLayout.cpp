/*
 * Reads a probe's JSON lines into windows and items, then judges them by geometry and colour.
 * fromJsonLines fills a ScreenProbe; layoutFaults and contrastFaults walk its windows, hand their
 * items to the single checks and turn what those find into lines of text. The checks work on
 * recorded values alone and change nothing. Item geometry is compared in window coordinates, where
 * the window itself starts at 0,0. The state that outlives a call is the counter numbering the
 * probes, by which some lookups refuse an item of another probe.
 */
#include "ScreenLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ovik::test {

namespace {

// Anything but an array of four gives a null rectangle, which the checks treat as nothing drawn.
QRectF rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return {};
    return QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

// A missing key means that no such limit exists, which differs from an empty rectangle: an item
// without a view shows its whole rect, one with an empty view shows nothing.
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

// The inner rectangle may stick out by the tolerance on each side: with 1.0, a right edge at 801
// still fits an outer one at 800, and 801.5 does not.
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
    // Counting starts at 1 and is atomic, so probes read on several threads still get different
    // numbers. Items and probes built by hand keep 0 and match each other, but no probe read here.
    static std::atomic<int> probesRead{0};
    ScreenProbe probe;
    probe.number = ++probesRead;
    int number = 0;
    for (const QByteArray& line : lines.split('\n')) {
        // Blank lines are counted before they are skipped, so the number in an error is the line's
        // place in the input.
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        // The first unreadable line ends the reading, but what was read before it stays in the
        // result. A caller has to look at the error before trusting that the lists are complete.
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
            // Reading past the end of a QJsonArray gives an undefined value, so a missing minimum
            // becomes 0 by 0.
            w.minimum = QSize(minimum.at(0).toInt(), minimum.at(1).toInt());
            w.screenGeometry = rectOf(o.value(QLatin1String("screenGeometry"))).toRect();
            w.available = rectOf(o.value(QLatin1String("available"))).toRect();
            w.active = o.value(QLatin1String("active")).toBool();
            probe.windows.append(w);
        } else if (kind == QLatin1String("item")) {
            ProbeItem item;
            item.probe = probe.number;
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
            item.format = o.value(QLatin1String("format")).toString();
            item.accessibleName = o.value(QLatin1String("accessible")).toString();
            item.elide = o.value(QLatin1String("elide")).toString();
            item.truncated = o.value(QLatin1String("truncated")).toBool();
            // The fallback needs the text read above: without this key the item counts as drawing
            // its whole text.
            item.drawn = o.value(QLatin1String("drawn")).toString(item.text);
            item.color = o.value(QLatin1String("color")).toString();
            // Absent means enabled here, and fully opaque for the opacity below. A default of
            // false would make textContrast pass over the item.
            item.enabled = o.value(QLatin1String("enabled")).toBool(true);
            item.focus = o.value(QLatin1String("focus")).toBool();
            item.activeFocusOnTab = o.value(QLatin1String("tab")).toBool();
            item.opacity = o.value(QLatin1String("opacity")).toDouble(1.0);
            for (const QJsonValue& layer : o.value(QLatin1String("background")).toArray())
                item.background.append(layer.toString());
            item.backgroundItem = o.value(QLatin1String("backgroundItem")).toString();
            item.fontPx = o.value(QLatin1String("fontPx")).toInt();
            item.bold = o.value(QLatin1String("bold")).toBool();
            item.decorative = o.value(QLatin1String("decorative")).toBool();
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

// The window is compared as well as the ancestor ids, and an ancestor at any recorded depth
// counts. The result is a copy, so it outlasts the probe.
std::optional<ProbeItem> ScreenProbe::itemInside(const ProbeItem& ancestor, const QString& objectName,
                                                 const QString& text) const
{
    if (!recorded(ancestor, "itemInside"))
        return std::nullopt;
    for (const ProbeItem& i : items)
        if (i.window == ancestor.window && i.ancestors.contains(ancestor.id)
            && (objectName.isEmpty() || i.objectName == objectName) && i.text.contains(text))
            return i;
    return std::nullopt;
}

bool ScreenProbe::liesInside(const ProbeItem& item, const ProbeItem& ancestor) const
{
    if (!recorded(item, "liesInside") || !recorded(ancestor, "liesInside"))
        return false;
    return item.window == ancestor.window && item.ancestors.contains(ancestor.id);
}

const ProbeWindow* ScreenProbe::windowOf(const ProbeItem& item) const
{
    return recorded(item, "windowOf") ? window(item.window) : nullptr;
}

// Ids are small numbers that can turn up in two probes, so a mixed-up item could match a stranger
// and give a plausible wrong answer. Comparing probe numbers first turns that into a test failure.
bool ScreenProbe::recorded(const ProbeItem& item, const char* use) const
{
    if (item.probe == number)
        return true;
    ADD_FAILURE() << "ScreenProbe::" << use << ": the item " << item.objectName.toStdString() << " ("
                  << item.type.toStdString() << ", id " << item.id << ") comes from probe " << item.probe
                  << ", asked of probe " << number
                  << "; windows and items are numbered afresh by each probe, so find both in the same one";
    return false;
}

bool ScreenProbe::insideWindow(const ProbeItem& item) const
{
    const ProbeWindow* w = window(item.window);
    if (!w)
        return false;
    const QRectF shown = item.visibleRect();
    // An item clipped away entirely is not inside its window. liesOutside gives false for it too,
    // so the two are not opposites.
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

// The pointer leads into the probe's own list: it holds as long as the probe lives and its windows
// are not changed.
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
        // Title and rectangle go in through one arg call, so a "%2" or "%3" within a title is not
        // taken for a place to fill.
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
    // Items of other roles, such as plain containers, count only when they are interactive; they
    // may reach past the edge without a user seeing anything wrong.
    if (!item.interactive && item.role != QLatin1String("button") && item.role != QLatin1String("input")
        && item.role != QLatin1String("control") && item.role != QLatin1String("text"))
        return false;
    // A text is where its letters are, which may be less than its box.
    QRectF drawn = item.visibleRect();
    // For a box from 0 to 820 in a window 800 wide whose letters end at 300, the letters are
    // compared and nothing is reported.
    if (item.painted && !item.painted->isEmpty())
        drawn = item.view ? item.painted->intersected(*item.view) : *item.painted;
    if (drawn.isEmpty())
        return false;
    return !contains(windowRect(window), drawn, tolerance);
}

bool overlap(const ProbeItem& a, const ProbeItem& b, qreal tolerance)
{
    // A popup is meant to cover the content below it, so only items of one layer are compared.
    if (!a.interactive || !b.interactive || a.window != b.window || a.layer != b.layer || a.id == b.id)
        return false;
    if (a.ancestors.contains(b.id) || b.ancestors.contains(a.id))
        return false;
    const QRectF common = a.visibleRect().intersected(b.visibleRect());
    // Both sides of the common area must exceed the tolerance: with 2.0, a shared strip 40 wide
    // and 2 high is let pass, and one 3 high is an overlap. Rectangles that don't meet share an
    // empty area and pass too.
    return common.width() > tolerance && common.height() > tolerance;
}

bool coversText(const ProbeItem& control, const ProbeItem& text, qreal tolerance)
{
    if (!control.interactive || text.role != QLatin1String("text") || text.text.trimmed().isEmpty()
        || control.window != text.window || control.layer != text.layer || control.id == text.id)
        return false;
    // A button's own label lies within the button in the item tree and is meant to be under it.
    if (text.ancestors.contains(control.id) || control.ancestors.contains(text.id))
        return false;
    // Without a usable painted rectangle the whole box stands in for the letters.
    const QRectF letters = text.painted && !text.painted->isEmpty() ? *text.painted : text.rect;
    const QRectF shown = text.view ? letters.intersected(*text.view) : letters;
    const QRectF common = control.visibleRect().intersected(shown);
    return common.width() > tolerance && common.height() > tolerance;
}

// The order of the tests matters. Dropped lines come first, because the lines that remain may fit
// their bounds perfectly. Texts that a scroll can bring in are let go before the last comparison,
// which would otherwise report a text waiting below the window's edge.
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
    // The frame and the window both cut for good, so the bound is what they share. With a frame
    // from 0 to 100, letters reaching 130 are cut, while letters reaching 101 pass by the default
    // tolerance.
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

// There is no tolerance here, so a single pixel past the area counts. An empty available area
// means it is not known, and the window is not judged.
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
            // textCut gives true only for an item that has a painted rectangle, so the message may
            // dereference it.
            if (textCut(item, window))
                faults << where + QStringLiteral("text cut without an elision mark: ") + label(item) + ' '
                              + rectText(*item.painted);
        }
        // The two roles differ, so this goes through every ordered pair; coversText rejects an
        // item paired with itself.
        for (const ProbeItem& control : items)
            for (const ProbeItem& text : items)
                if (coversText(control, text))
                    faults << where + QStringLiteral("a control covers a text: ") + label(control) + ' '
                                  + rectText(control.visibleRect()) + QStringLiteral(" over ") + label(text) + ' '
                                  + rectText(text.painted ? *text.painted : text.rect);
        // overlap gives the same answer either way round, so starting at i + 1 reports a pair
        // once.
        for (qsizetype i = 0; i < items.size(); ++i)
            for (qsizetype j = i + 1; j < items.size(); ++j)
                if (overlap(items[i], items[j]))
                    faults << where + QStringLiteral("controls overlap: ") + label(items[i]) + ' '
                                  + rectText(items[i].visibleRect()) + QStringLiteral(" and ") + label(items[j]) + ' '
                                  + rectText(items[j].visibleRect());
    }
    return faults;
}

std::optional<Rgba> Rgba::parse(const QString& text)
{
    if (!text.startsWith('#') || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    Rgba c;
    // Six digits leave the top byte at 0, which would read as transparent, so alpha is set to 1
    // for them. "#80ff0000" gives alpha 128/255, about 0.5, and full red.
    c.a = text.size() == 9 ? ((value >> 24) & 0xff) / 255.0 : 1.0;
    c.r = ((value >> 16) & 0xff) / 255.0;
    c.g = ((value >> 8) & 0xff) / 255.0;
    c.b = (value & 0xff) / 255.0;
    return c;
}

QString Rgba::name() const
{
    const auto hex = [](double v) {
        // Rounding to the nearest step brings a parsed channel back to the digits it came from,
        // and the padding keeps two digits for small values: 5 becomes "05".
        return QStringLiteral("%1").arg(int(std::lround(std::clamp(v, 0.0, 1.0) * 255)), 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("#") + (a < 1.0 ? hex(a) : QString()) + hex(r) + hex(g) + hex(b);
}

Rgba composite(const Rgba& over, const Rgba& under)
{
    const double a = over.a + under.a * (1.0 - over.a);
    // Both colours are fully transparent here, and the division below would be by zero.
    if (a <= 0.0)
        return Rgba{0, 0, 0, 0};
    // Channels are not premultiplied, so each is weighted by its share of the alpha and divided by
    // the total. White at alpha 0.5 over opaque black gives alpha 1 and channels of 0.5.
    const auto mix = [&](double o, double u) { return (o * over.a + u * under.a * (1.0 - over.a)) / a; };
    return Rgba{mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b), a};
}

Rgba flatten(const QStringList& layers)
{
    Rgba result{0, 0, 0, 1};
    // The order decides the result, as each layer is drawn on all those before it. A layer that
    // does not parse is left out.
    for (const QString& layer : layers)
        if (const std::optional<Rgba> c = Rgba::parse(layer))
            result = composite(*c, result);
    // Blending on an opaque base keeps alpha at 1 apart from rounding; setting it outright makes
    // name() write six digits.
    result.a = 1.0;
    return result;
}

double contrastRatio(const Rgba& a, const Rgba& b)
{
    const auto luminance = [](const Rgba& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant. White on
    // black gives 1.05 / 0.05 = 21, and equal colours give 1. Alpha plays no part, so both colours
    // must be flattened first.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<TextContrast> textContrast(const ProbeItem& item)
{
    if (item.role != QLatin1String("text") && item.role != QLatin1String("input"))
        return std::nullopt;
    if (item.text.trimmed().isEmpty() || item.background.isEmpty() || !item.enabled || item.decorative)
        return std::nullopt;
    std::optional<Rgba> text = Rgba::parse(item.color);
    if (!text)
        return std::nullopt;
    // Letters wholly scrolled or clipped away are not on screen.
    const QRectF letters = item.painted && !item.painted->isEmpty() ? *item.painted : item.rect;
    if (item.view && letters.intersected(*item.view).isEmpty())
        return std::nullopt;
    // Opacity has to enter the alpha before the blending below. Opaque black at opacity 0.5 on
    // white becomes #808080, with a ratio of about 3.98: too low for normal text, enough for
    // large.
    text->a *= item.opacity;
    // A text drawn fully transparent shows nothing to read.
    if (text->a < 0.5 / 255.0)
        return std::nullopt;
    TextContrast c;
    c.background = flatten(item.background);
    c.text = composite(*text, c.background);
    c.ratio = contrastRatio(c.text, c.background);
    // The size is in whole pixels, so the bold limit of 18.66 becomes 19: bold text of 18 px still
    // needs 4.5.
    const bool large = item.fontPx >= 24 || (item.bold && item.fontPx >= 19);
    c.required = large ? 3.0 : 4.5;
    return c;
}

QStringList contrastFaults(const ScreenProbe& probe)
{
    QStringList faults;
    for (const ProbeWindow& window : probe.windows)
        for (const ProbeItem& item : probe.itemsOf(window.index)) {
            const std::optional<TextContrast> c = textContrast(item);
            // Unrounded, as WCAG judges them: 4.499 falls short of 4.5.
            if (!c || c->ratio >= c->required)
                continue;
            // The ratio is rounded for display only, so a text at 4.499 is listed as 4.50 against
            // a required 4.5.
            faults << QStringLiteral("window \"%1\": text at %2 : 1, needs %3 : 1: %4 -- %5 on %6 (%7 px%8, colour %9, "
                                     "opacity %10, under it %11 from %12)")
                          .arg(window.title, QString::number(c->ratio, 'f', 2))
                          .arg(c->required)
                          .arg(label(item), c->text.name(), c->background.name())
                          .arg(item.fontPx)
                          .arg(item.bold ? QStringLiteral(" bold") : QString(), item.color)
                          .arg(item.opacity)
                          .arg(item.background.join(QStringLiteral(" < ")), item.backgroundItem);
        }
    return faults;
}

} // namespace ovik::test
