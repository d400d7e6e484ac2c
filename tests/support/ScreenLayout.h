#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace ovik::test {

// One window of the program's screen self-test (OVIK_SCREEN_PROBE=1,
// "ovik://probe"): its place on the screen and the screen's.
struct ProbeWindow {
    int index = -1;
    QString title;
    QString objectName;
    QString type;
    QRect geometry;        // the window's client area on the screen
    QSize minimum;
    QRect screenGeometry;  // the screen it is on
    QRect available;       // that screen's available area
    bool active = false;
};

// One visible item of a window. Rectangles are in window coordinates unless
// named otherwise.
struct ProbeItem {
    // The number of the probe that recorded it (ScreenProbe::number): its
    // window, id and ancestors are numbers of that probe, meaningless in
    // another one.
    int probe = 0;
    int window = -1;
    int id = -1;
    QList<int> ancestors;  // ids of the recorded items it lies inside
    QString objectName;
    QString type;
    QString role;          // button, input, control, text, mouse, item
    bool interactive = false;
    QString layer;         // the popup it lies in; empty for the window's own content
    QRectF rect;
    QRectF screenRect;     // rect on the screen
    std::optional<QRectF> view;   // what the clipping items above it let show
    std::optional<QRectF> frame;  // the same without scrolling views (what would cut it for good)
    std::optional<QRectF> scroll;  // the scrolling views it lies in
    std::optional<QRectF> painted;  // where a text item draws its text
    QString text;
    // How the text is drawn: "plain" (the text as it is), "styled" or
    // "rich" (read as markup), "markdown"; empty for items that show none.
    // A control (button, menu item) tells its label's way.
    QString format;
    QString accessibleName;  // what a screen reader says for it
    QString elide;         // none, left, right, middle (text items)
    bool truncated = false;
    // What a text item puts on screen: its text, or the part of one line
    // that fits with its ellipsis when it gives way.
    QString drawn;
    QString color;         // #aarrggbb (text items and fields)
    // Text items and fields: the colours under the middle of the letters,
    // bottom first (from the last opaque one, or the window's colour), each
    // with its item's opacity in its alpha; the item of the top one; the
    // text's size in pixels and whether it is bold.
    QStringList background;
    QString backgroundItem;
    int fontPx = 0;
    bool bold = false;
    bool decorative = false;  // declared part of a drawing (Accessible.ignored)
    bool enabled = true;
    bool focus = false;
    bool activeFocusOnTab = false;
    double opacity = 1.0;

    // The part of the item that is drawn, before the window's edges.
    QRectF visibleRect() const { return view ? rect.intersected(*view) : rect; }
};

// Everything one probe saw. Its windows and items are numbered afresh by
// each probe: a window's index and an item's id (and the ids of its
// ancestors) hold within the probe that recorded them only. The lookups
// that take an item from outside check that it is this probe's, and fail
// the running test loudly when it is not.
struct ScreenProbe {
    QList<ProbeWindow> windows;
    QList<ProbeItem> items;
    QString error;  // why the lines could not be read; empty when they could
    int number = 0;  // this probe's own, different for every probe read (a copy keeps it)

    static ScreenProbe fromJsonLines(const QByteArray& lines);

    // The first visible item named `objectName` (in the window `window`
    // when that is not negative).
    std::optional<ProbeItem> item(const QString& objectName, int window = -1) const;
    // Every visible item named `objectName` (in the window `window` when
    // that is not negative), in the order they were found.
    QList<ProbeItem> itemsNamed(const QString& objectName, int window = -1) const;
    // The first visible item named `objectName` (any item when empty) whose
    // text contains `text`.
    std::optional<ProbeItem> itemWithText(const QString& objectName, const QString& text, int window = -1) const;
    // The first item named `objectName` (any item when empty) that lies
    // inside `ancestor` in the item tree and whose text contains `text` (any
    // text when empty). `ancestor` must come from this probe: one from
    // another fails the test and finds nothing.
    std::optional<ProbeItem> itemInside(const ProbeItem& ancestor, const QString& objectName,
                                        const QString& text = QString()) const;
    // Whether `item` lies inside `ancestor` in the item tree. Both must come
    // from this probe: one from another fails the test and gives false.
    bool liesInside(const ProbeItem& item, const ProbeItem& ancestor) const;
    // The window `item` lies in; null when there is none. `item` must come
    // from this probe: one from another fails the test and gives null.
    const ProbeWindow* windowOf(const ProbeItem& item) const;
    // Whether `item` was recorded by this probe; when not, fails the running
    // test with a message naming `use` and returns false.
    bool recorded(const ProbeItem& item, const char* use) const;
    // Whether the visible part of `item` lies inside its window.
    bool insideWindow(const ProbeItem& item) const;
    // Every item of `window`.
    QList<ProbeItem> itemsOf(int window) const;
    const ProbeWindow* window(int index) const;
    // The first window whose title is `title`.
    const ProbeWindow* windowTitled(const QString& title) const;
    // Each item's name (or type and text), one per line, for failure messages.
    QString describe() const;
};

// The layout checks, each about what a user would see.
//
// A visible control or text lies (partly) outside its window.
bool liesOutside(const ProbeItem& item, const ProbeWindow& window, qreal tolerance = 1.0);
// Two interactive controls of the same layer overlap, neither inside the
// other: one is drawn under the other.
bool overlap(const ProbeItem& a, const ProbeItem& b, qreal tolerance = 2.0);
// A button or field of the same layer lies over a text that is not inside
// it: the control covers some of the letters.
bool coversText(const ProbeItem& control, const ProbeItem& text, qreal tolerance = 2.0);
// A text is cut: it draws beyond what clips it (an item that is not a
// scrolling view, or the window), or it drops lines, with no elision mark.
// A text partly scrolled out of a scrolling view is not cut: the user
// scrolls to it.
bool textCut(const ProbeItem& item, const ProbeWindow& window, qreal tolerance = 1.0);

// A window reaches past its screen's available area.
bool windowOffScreen(const ProbeWindow& window);

// Every fault the checks above find in a probe, one readable line each.
QStringList layoutFaults(const ScreenProbe& probe);

// Readable texts, measured as WCAG 2 measures them.
//
// A colour with channels from 0 to 1 (not premultiplied).
struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
    // "#rrggbb" or "#aarrggbb"; nothing for anything else.
    static std::optional<Rgba> parse(const QString& text);
    QString name() const;  // "#rrggbb", or "#aarrggbb" when not opaque
};
// `over` drawn on `under` with source-over blending.
Rgba composite(const Rgba& over, const Rgba& under);
// Layers ("#aarrggbb") composited bottom first; what is still see-through
// at the end lies on black (a window the X server shows without a
// compositor).
Rgba flatten(const QStringList& layers);
// The contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const Rgba& a, const Rgba& b);

// How a visible text compares with what it is drawn on.
struct TextContrast {
    Rgba text;        // the text's colour with its opacity, on its background
    Rgba background;  // the flattened layers under it
    double ratio = 1.0;
    double required = 4.5;  // 3 for large text (at least 24 px, or 18.66 px bold)
};
// Nothing for items that are not texts or fields with letters on screen,
// carry no colours, are disabled or are declared part of a drawing (WCAG
// leaves inactive controls and pure decoration out).
std::optional<TextContrast> textContrast(const ProbeItem& item);
// Every visible text below its required ratio, one readable line each
// (name, text, colours, ratio and the item it is drawn on).
QStringList contrastFaults(const ScreenProbe& probe);

} // namespace ovik::test
