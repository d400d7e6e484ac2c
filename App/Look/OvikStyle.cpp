#include "App/Look/OvikStyle.h"

#include <QColor>
#include <QEvent>
#include <QWindow>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QUrl>
#include <QQuickWindow>
#include <QTextDocument>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <memory>

namespace ovik {

namespace {

// Scrolls every scrolling view around `item` (innermost first) just far
// enough that the item is inside it, 12 points clear of the edge.
void scrollIntoView(QQuickItem* item)
{
    constexpr qreal margin = 12;
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        auto* content = p->property("contentItem").value<QQuickItem*>();
        if (!content || !content->isAncestorOf(item))
            continue;
        const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal viewHeight = p->height();
        const qreal contentY = p->property("contentY").toReal();
        qreal target = contentY;
        if (rect.top() - margin < contentY)
            target = rect.top() - margin;
        else if (rect.bottom() + margin > contentY + viewHeight)
            target = std::min(rect.bottom() + margin - viewHeight, rect.top() - margin);
        const qreal first = p->property("originY").toReal() - p->property("topMargin").toReal();
        const qreal last = p->property("originY").toReal() + p->property("contentHeight").toReal()
                         + p->property("bottomMargin").toReal() - viewHeight;
        target = std::max(first, std::min(target, last));
        if (!qFuzzyCompare(target + 1, contentY + 1))
            p->setProperty("contentY", target);
    }
}

// The palette roles by the names Qt Quick's palettes give them.
constexpr struct {
    QPalette::ColorRole role;
    const char* name;
} kRoles[] = {
    {QPalette::Window, "window"},
    {QPalette::WindowText, "windowText"},
    {QPalette::Base, "base"},
    {QPalette::AlternateBase, "alternateBase"},
    {QPalette::Text, "text"},
    {QPalette::PlaceholderText, "placeholderText"},
    {QPalette::Button, "button"},
    {QPalette::ButtonText, "buttonText"},
    {QPalette::BrightText, "brightText"},
    {QPalette::ToolTipBase, "toolTipBase"},
    {QPalette::ToolTipText, "toolTipText"},
    {QPalette::Highlight, "highlight"},
    {QPalette::HighlightedText, "highlightedText"},
    {QPalette::Link, "link"},
    {QPalette::LinkVisited, "linkVisited"},
    {QPalette::Light, "light"},
    {QPalette::Midlight, "midlight"},
    {QPalette::Mid, "mid"},
    {QPalette::Dark, "dark"},
    {QPalette::Shadow, "shadow"},
};

// Qt Quick's controls take their colours from their window's palette, and
// popups (menus, dialogs, tool tips, the lists of combo boxes) from their
// own; the application palette reaches neither. `target` is a window or a
// popup: its palette gets every role of `palette`, in every colour group.
void paintPalette(QObject* target, const QPalette& palette)
{
    auto* quickPalette = target->property("palette").value<QObject*>();
    if (!quickPalette)
        return;
    const struct {
        const char* name;
        QPalette::ColorGroup group;
    } groups[] = {{"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
    for (const auto& group : groups) {
        auto* colours = quickPalette->property(group.name).value<QObject*>();
        if (!colours)
            continue;
        for (const auto& role : kRoles)
            colours->setProperty(role.name, palette.color(group.group, role.role));
    }
}

// Marks `object` as done once; true the first time.
bool firstTime(QObject* object, const char* mark)
{
    if (object->property(mark).toBool())
        return false;
    object->setProperty(mark, true);
    return true;
}

// Calls a function when the popup it belongs to says it opened.
class PopupOpened : public QObject {
    Q_OBJECT
public:
    PopupOpened(QObject* popup, std::function<void()> action) : QObject(popup), m_action(std::move(action)) {}
public slots:
    void fire() { m_action(); }

private:
    std::function<void()> m_action;
};

// The popup item (the popup layer's child) that `item` lies in; null for
// an item outside every popup.
QQuickItem* popupItemOf(QQuickItem* item)
{
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->parentItem() && p->parentItem()->inherits("QQuickOverlay"))
            return p;
    return nullptr;
}

// The topmost modal popup open in `window` other than the one of
// `except`: its item, or null when there is none.
QQuickItem* openModalPopup(QQuickWindow* window, const QQuickItem* except)
{
    QQuickItem* content = window ? window->contentItem() : nullptr;
    if (!content)
        return nullptr;
    QQuickItem* top = nullptr;
    const QList<QQuickItem*> layers = content->childItems();
    for (QQuickItem* layer : layers) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        const QList<QQuickItem*> items = layer->childItems();
        for (QQuickItem* item : items) {
            QObject* popup = item->parent();
            if (item == except || !item->isVisible() || !popup || !popup->inherits("QQuickPopup")
                || !popup->property("modal").toBool())
                continue;
            if (!top || item->z() >= top->z())
                top = item;
        }
    }
    return top;
}

// Gives the keyboard back, when a popup (a menu, a sheet, a dialog, a
// combo box's list) closes, to the item that held it before the popup
// opened, rather than to the window's content or to the popup's opener: a
// menu opened by a click leaves the keyboard in the field that had it, or
// nowhere, and one opened from the keyboard gives it back to its opener.
// Only when the popup held the keyboard as it began to close: a choice in
// it that put the keyboard somewhere (a field to rename in, another popup)
// keeps it there. While a modal popup is still open (a menu of a sheet
// closed), nothing behind it gets the keyboard: it goes to the item in that
// popup that held it last, or to the popup itself.
class KeyboardReturn : public QObject {
    Q_OBJECT
public:
    // `outside` says which item last held the keyboard in a window outside
    // every popup, `inside` which one last held it in a popup (by its item).
    KeyboardReturn(QObject* popup, QQuickItem* popupItem, std::function<QQuickItem*(QQuickWindow*)> outside,
                   std::function<QQuickItem*(QQuickItem*)> inside)
        : QObject(popup), m_popupItem(popupItem), m_outside(std::move(outside)), m_inside(std::move(inside))
    {
    }

    // The item that last held the keyboard outside the popups, as the one to
    // give it back to, unless this opening has one.
    void remember()
    {
        if (m_before || !m_popupItem || !m_popupItem->window())
            return;
        m_before = m_outside(m_popupItem->window());
    }

public slots:
    void aboutToShow() { remember(); }
    // The popup lets go of the keyboard as it begins to close: it goes to
    // the window itself then, unless a choice in the popup put it
    // somewhere first.
    void aboutToHide()
    {
        QQuickWindow* window = m_popupItem ? m_popupItem->window() : nullptr;
        QQuickItem* holder = window ? window->activeFocusItem() : nullptr;
        m_window = window;
        m_heldKeyboard = window
                         && (!holder || holder == window->contentItem() || holder == m_popupItem
                             || m_popupItem->isAncestorOf(holder) || holder->inherits("QQuickOverlay")
                             || holder->inherits("QQuickContentItem"));
    }
    void closed()
    {
        const QPointer<QQuickItem> before = m_before;
        const bool held = m_heldKeyboard;
        m_before = nullptr;
        m_heldKeyboard = false;
        // The popup's item has left its window by now: the one it closed in.
        QQuickWindow* window = m_window;
        m_window = nullptr;
        if (!held || !window)
            return;
        // Another popup still open (the menu a submenu came from) keeps it.
        QQuickItem* holder = window->activeFocusItem();
        for (QQuickItem* p = holder; p; p = p->parentItem())
            if (p->parent() && p->parent()->inherits("QQuickPopup") && p != m_popupItem)
                return;
        if (QQuickItem* modal = openModalPopup(window, m_popupItem)) {
            QQuickItem* last = m_inside(modal);
            QQuickItem* target = last && modal->isAncestorOf(last) && last->isVisible() && last->isEnabled() ? last : modal;
            if (holder != target)
                target->forceActiveFocus(Qt::PopupFocusReason);
            return;
        }
        if (!before || before->window() != window || !before->isVisible() || !before->isEnabled())
            return;
        if (holder != before)
            before->forceActiveFocus(Qt::PopupFocusReason);
    }

private:
    QPointer<QQuickItem> m_popupItem;
    std::function<QQuickItem*(QQuickWindow*)> m_outside;
    std::function<QQuickItem*(QQuickItem*)> m_inside;
    QPointer<QQuickItem> m_before;
    QPointer<QQuickWindow> m_window;
    bool m_heldKeyboard = false;
};

// A combo box clicked holds the keyboard while its list is open (the list
// takes its keys through the box); as the list closes, however it closes
// (Escape, a choice, a click outside it or on the box), the keyboard goes
// back to the item that held it before the press, and the box no longer
// holds it at all, not even as the focus of its scope: a scope (a page, a
// sheet) given the keyboard again would hand it straight back to the box,
// where an arrow typed later would change its choice. A press that opens no
// list (the pointer let go off the box) gives it back as it is let go. A box
// that held the keyboard before the press (Tab reached it) keeps it.
class ComboKeyboard : public QObject {
    Q_OBJECT
public:
    ComboKeyboard(QQuickItem* combo, QObject* popup) : QObject(combo), m_combo(combo), m_popup(popup) {}
    void pressed()
    {
        QQuickItem* holder = m_combo && m_combo->window() ? m_combo->window()->activeFocusItem() : nullptr;
        // A press on the box while its list is open (which closes it) keeps
        // what the press that opened it lent.
        if (holder == m_combo)
            return;
        m_lent = true;
        m_hadFocus = m_combo->hasFocus();
        m_before = holder;
    }
    void released()
    {
        if (!m_lent)
            return;
        // The box opens its list as the press ends: after that, look.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_popup || !m_popup->property("visible").toBool())
                    closed();
            },
            Qt::QueuedConnection);
    }

public slots:
    void closed()
    {
        if (!m_lent || !m_combo)
            return;
        const QPointer<QQuickItem> before = m_before;
        m_lent = false;
        m_before = nullptr;
        if (!m_combo->hasActiveFocus()) {
            // The keyboard went on (a click outside landed in a field, a
            // choice put it somewhere): the box keeps no focus in its scope.
            if (!m_hadFocus && m_combo->hasFocus())
                m_combo->setFocus(false, Qt::PopupFocusReason);
            return;
        }
        if (!m_hadFocus)
            m_combo->setFocus(false, Qt::PopupFocusReason);
        QQuickWindow* window = m_combo->window();
        if (before && before != m_combo && window && before->window() == window && before->isVisible()
            && before->isEnabled() && window->activeFocusItem() != before)
            before->forceActiveFocus(Qt::PopupFocusReason);
        if (m_combo->hasActiveFocus())
            m_combo->setFocus(false, Qt::PopupFocusReason);
    }

private:
    QPointer<QQuickItem> m_combo;
    QPointer<QObject> m_popup;
    QPointer<QQuickItem> m_before;
    bool m_lent = false;
    bool m_hadFocus = false;
};

// The program's style at run time: the dark palette on every Qt Quick window
// as it first shows, and the keyboard focus ring. The item holding the
// keyboard focus (in any window) gets a ring of its own, made once per item
// from FocusRing.qml; the ring shows itself while its item has focus that
// came from the keyboard, or while an editable field has focus at all.
// Focus moved by Tab or Backtab also scrolls the item into view. Tab and
// Shift+Tab leave a multi-line field like any other control (Ctrl+Tab types
// a tab character there instead).
class ControlStyle : public QObject {
public:
    explicit ControlStyle(QObject* parent) : QObject(parent), m_palette(ovikPalette())
    {
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &ControlStyle::focusMoved);
        qGuiApp->installEventFilter(this);
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(window))
                paint(quick);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
             || event->type() == QEvent::TouchBegin)
            && watched->isQuickItemType())
            keepKeyboardFromPress(static_cast<QQuickItem*>(watched));
        if ((event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::TouchEnd)
            && watched->isQuickItemType() && watched->inherits("QQuickComboBox"))
            if (auto* giveBack = watched->findChild<ComboKeyboard*>(QString(), Qt::FindDirectChildrenOnly))
                giveBack->released();
        if ((event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove) && watched->isQuickItemType()
            && hoverWithoutMotionInList(static_cast<QQuickItem*>(watched), static_cast<QHoverEvent*>(event)))
            return true;
        if (event->type() == QEvent::KeyPress && watched->inherits("QQuickTextEdit"))
            return tabInMultiLineField(static_cast<QQuickItem*>(watched), static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::ChildAdded && watched->inherits("QQuickIconLabel"))
            labelJoins(static_cast<QChildEvent*>(event)->child(), watched);
        if (event->type() == QEvent::Show && watched->isWindowType())
            if (auto* quick = qobject_cast<QQuickWindow*>(watched))
                paint(quick);
        return QObject::eventFilter(watched, event);
    }

private:
    // A press of the pointer never gives a control the keyboard: a control
    // clicked would keep it unseen (no ring shows after a click), and a
    // blank or Return typed later would press it again. The control about
    // to take the press loses its click focus before it sees the press, so
    // the keyboard stays where it was; Tab and Shift+Tab still reach it.
    // Only what the user types into takes the keyboard from a click: text
    // fields, and combo and spin boxes with a field of their own.
    static void keepKeyboardFromPress(QQuickItem* item)
    {
        const QVariant policy = item->property("focusPolicy");
        if (!policy.isValid() || !(policy.toInt() & Qt::ClickFocus) || takesTyping(item))
            return;
        // A combo box's list takes its keys through the box: the box has the
        // keyboard while its list is open, and gives it back as it closes.
        if (item->inherits("QQuickComboBox")) {
            lendKeyboard(item);
            return;
        }
        item->setProperty("focusPolicy", int(policy.toInt() & Qt::TabFocus ? Qt::TabFocus : Qt::NoFocus));
    }

    static void lendKeyboard(QQuickItem* combo)
    {
        auto* giveBack = combo->findChild<ComboKeyboard*>(QString(), Qt::FindDirectChildrenOnly);
        if (!giveBack) {
            auto* popup = combo->property("popup").value<QObject*>();
            if (!popup)
                return;
            giveBack = new ComboKeyboard(combo, popup);
            QObject::connect(popup, SIGNAL(closed()), giveBack, SLOT(closed()));
        }
        giveBack->pressed();
    }

    // A combo box's list takes as its highlighted row the row the pointer
    // comes over, and a list opened from the keyboard (or one that scrolls)
    // comes up under a pointer left where it was: the row that happens to lie
    // there would take the highlight from the current choice, and the arrow
    // typed next would move from that row, so that Return picks another
    // choice than the one the arrow led to (or the current one again). Only
    // the pointer moving lets a row take the highlight: the hover Qt Quick
    // sends to the rows that come under a pointer standing still (the same
    // place as the last one) does not reach them.
    static bool hoverWithoutMotionInList(QQuickItem* item, const QHoverEvent* hover)
    {
        if (hover->position() != hover->oldPos())
            return false;
        QQuickItem* popupItem = popupItemOf(item);
        QObject* popup = popupItem ? popupItem->parent() : nullptr;
        if (!popup || !popup->inherits("QQuickPopup"))
            return false;
        for (QObject* owner = popup->parent(); owner; owner = owner->parent())
            if (owner->inherits("QQuickComboBox"))
                return owner->property("popup").value<QObject*>() == popup;
        return false;
    }

    static bool takesTyping(const QQuickItem* item)
    {
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            return true;
        return item->property("editable").toBool()
               && (item->inherits("QQuickComboBox") || item->inherits("QQuickSpinBox"));
    }

    // A multi-line text field would take Tab as a character: forward and
    // backward focus moves leave it instead, and Ctrl+Tab types the tab.
    static bool tabInMultiLineField(QQuickItem* field, QKeyEvent* key)
    {
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) {
            if (field->property("readOnly").toBool())
                return true;
            const int at = field->property("cursorPosition").toInt();
            QMetaObject::invokeMethod(field, "insert", Q_ARG(int, at), Q_ARG(QString, QStringLiteral("\t")));
            return true;
        }
        if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const bool forward = key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
        QQuickItem* next = field->nextItemInFocusChain(forward);
        if (next && next != field)
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    void paint(QQuickWindow* window)
    {
        if (!firstTime(window, "_ovikStylePainted"))
            return;
        paintPalette(window, m_palette);
        showSharedToolTipPlain(window);
        // The popup layer comes with the first popup: watch for it.
        QPointer<QQuickWindow> guarded(window);
        // The layer tells its window's content as it is being made, before
        // it is a popup layer: look once it is made.
        connect(
            window->contentItem(), &QQuickItem::childrenChanged, this,
            [this, guarded] {
                if (guarded)
                    watchOverlay(guarded);
            },
            Qt::QueuedConnection);
        watchOverlay(window);
    }

    void watchOverlay(QQuickWindow* window)
    {
        // A window on its way out has let go of its content already.
        QQuickItem* content = window->contentItem();
        if (!content)
            return;
        const QList<QQuickItem*> children = content->childItems();
        for (QQuickItem* child : children) {
            if (!child->inherits("QQuickOverlay") || !firstTime(child, "_ovikStyleWatched"))
                continue;
            connect(child, &QQuickItem::childrenChanged, this, [this, overlay = QPointer<QQuickItem>(child)] {
                if (overlay)
                    paintPopups(overlay);
            });
            paintPopups(child);
        }
    }

    // A popup's item joins the popup layer as it opens, before it is drawn.
    void paintPopups(QQuickItem* overlay)
    {
        const QList<QQuickItem*> children = overlay->childItems();
        for (QQuickItem* item : children) {
            QObject* popup = item->parent();
            if (!popup || !popup->inherits("QQuickPopup"))
                continue;
            if (firstTime(popup, "_ovikStylePainted")) {
                paintPalette(popup, m_palette);
                watchKeyboard(popup, item);
                // Lists inside (a combo box's choices) make their rows as
                // they lay out: once more when the popup is open.
                if (popup->metaObject()->indexOfSignal("opened()") >= 0)
                    connectOpened(popup, item);
            }
            showTextsPlain(item);
        }
    }

    // The popup's item joins the popup layer before the keyboard moves into
    // it: the item holding it now is the one to give it back to, for this
    // first opening; later openings say so as they begin.
    void watchKeyboard(QObject* popup, QQuickItem* item)
    {
        auto* giveBack = new KeyboardReturn(
            popup, item, [this](QQuickWindow* window) -> QQuickItem* { return m_outsidePopups.value(window); },
            [this](QQuickItem* popupItem) -> QQuickItem* { return m_insidePopups.value(popupItem); });
        giveBack->remember();
        QObject::connect(popup, SIGNAL(aboutToShow()), giveBack, SLOT(aboutToShow()));
        QObject::connect(popup, SIGNAL(aboutToHide()), giveBack, SLOT(aboutToHide()));
        QObject::connect(popup, SIGNAL(closed()), giveBack, SLOT(closed()));
    }

    void connectOpened(QObject* popup, QQuickItem* item)
    {
        // Qt Quick's popup type is private; its signal goes by name.
        auto* relay = new PopupOpened(popup, [popupItem = QPointer<QQuickItem>(item)] {
            if (popupItem)
                showTextsPlain(popupItem);
        });
        QObject::connect(popup, SIGNAL(opened()), relay, SLOT(fire()));
    }

    // The stock controls draw their texts through Text items that read a
    // text holding tags as markup (and load the images it names). A
    // popup's menu items, tool tip, dialog title and combo box choices show
    // names, titles and subjects from outside: every text there that still
    // guesses its format shows its text as itself, and so does every text
    // that joins it later (a list makes its rows as it scrolls, a control
    // its label as it completes), from the moment it joins, before it is
    // given its text. The program's own views state the format of each of
    // their texts.
    static void showTextsPlain(QQuickItem* item)
    {
        if (item->inherits("QQuickText") && item->property("textFormat").toInt() == Qt::AutoText)
            item->setProperty("textFormat", int(Qt::PlainText));
        if (firstTime(item, "_ovikTextsPlain"))
            connect(item, &QQuickItem::childrenChanged, item, [guarded = QPointer<QQuickItem>(item)] {
                if (guarded)
                    showTextsPlain(guarded);
            });
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children)
            showTextsPlain(child);
    }

    // A stock control (a button, a menu item, a list row) draws its text
    // through a label that its icon label makes in C++, without a QML
    // context. Such a label reads a text holding tags as markup, and would
    // lay out an <img> in it (a name the user typed, a project's or another
    // device's name): asking for the picture, or, without a context, ending
    // the program. The label is told here as it is being made: its maker
    // names it right after making it and before it gives it a font, a colour
    // or its text, and from that moment it shows its text as itself, so
    // that no text of it is ever laid out as markup.
    void labelJoins(QObject* child, QObject* iconLabel)
    {
        auto named = std::make_shared<QMetaObject::Connection>();
        *named = connect(child, &QObject::objectNameChanged, this, [child, named] {
            QObject::disconnect(*named);
            showLabelPlain(child);
        });
        // Should a label ever come unnamed, it is told once it is made, and
        // until then a text that may be read as markup is laid out against
        // the control's context (its picture gets its own from Qt).
        QQmlContext* context = qmlContext(iconLabel);
        if (context && !qmlContext(child) && Qt::mightBeRichText(iconLabel->property("text").toString()))
            QQmlEngine::setContextForObject(child, context);
        QMetaObject::invokeMethod(
            this,
            [label = QPointer<QObject>(child)] {
                if (label)
                    showLabelPlain(label);
            },
            Qt::QueuedConnection);
    }

    static void showLabelPlain(QObject* label)
    {
        if (label->inherits("QQuickText") && label->property("textFormat").toInt() == Qt::AutoText)
            label->setProperty("textFormat", int(Qt::PlainText));
    }

    // The tool tips of controls (ToolTip.text) are one popup per engine,
    // made when the first one shows and given its text before it opens, so
    // before the popup layer sees it: made here, before any tool tip shows,
    // so that its text shows as itself from the first.
    static void showSharedToolTipPlain(QQuickWindow* window)
    {
        QQmlEngine* engine = qmlEngine(window);
        if (!engine)
            if (auto* view = qobject_cast<QQuickView*>(window))
                engine = view->engine();
        if (!engine || !firstTime(engine, "_ovikToolTipPlain"))
            return;
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nItem { readonly property QtObject tip: ToolTip.toolTip }",
                          QUrl());
        const std::unique_ptr<QObject> asking(component.create());
        QObject* tip = asking ? asking->property("tip").value<QObject*>() : nullptr;
        auto* content = tip ? tip->property("contentItem").value<QQuickItem*>() : nullptr;
        if (content)
            showTextsPlain(content);
    }

    QPalette m_palette;

    static void followKeyboard(QQuickItem* item)
    {
        // The control records why it got the focus once its focus-in event
        // is through, and a form may still be laying itself out: look after
        // the event.
        QMetaObject::invokeMethod(
            item,
            [item = QPointer<QQuickItem>(item)] {
                if (!item || !item->hasActiveFocus())
                    return;
                const QVariant reason = item->property("focusReason");
                if (reason.isValid()
                    && (reason.toInt() == Qt::TabFocusReason || reason.toInt() == Qt::BacktabFocusReason))
                    scrollIntoView(item);
            },
            Qt::QueuedConnection);
    }

    static bool decorates(const QQuickItem* item)
    {
        // Controls say whether the focus came from the keyboard; editable
        // text takes input methods. Layouts, lists and scopes are left alone.
        if (item->metaObject()->indexOfProperty("visualFocus") >= 0)
            return true;
        return item->flags().testFlag(QQuickItem::ItemAcceptsInputMethod);
    }

    static bool hasRing(const QQuickItem* item)
    {
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), [](const QQuickItem* child) {
            return child->objectName() == QLatin1String("focusRing");
        });
    }

    static bool insidePopup(const QQuickItem* item)
    {
        for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem())
            if (p->inherits("QQuickOverlay"))
                return true;
        return false;
    }

    void focusMoved(QObject* object)
    {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item && item->window() && !insidePopup(item))
            m_outsidePopups[item->window()] = item;
        else if (item && item->window())
            if (QQuickItem* popupItem = popupItemOf(item))
                m_insidePopups[popupItem] = item;
        if (!item || !item->window() || item == item->window()->contentItem() || !decorates(item))
            return;
        followKeyboard(item);
        if (hasRing(item))
            return;
        QQmlEngine* engine = qmlEngine(item);
        if (!engine)
            return;
        QPointer<QQmlComponent>& component = m_components[engine];
        if (!component) {
            component = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Ovik/FocusRing.qml")),
                                          QQmlComponent::PreferSynchronous, engine);
        }
        if (!component->isReady()) {
            if (component->isError())
                qWarning("[OvikVoice] focus ring: %s", qPrintable(component->errorString()));
            return;
        }
        QObject* made = component->createWithInitialProperties({{QStringLiteral("target"), QVariant::fromValue(item)}});
        auto* ring = qobject_cast<QQuickItem*>(made);
        if (!ring) {
            delete made;
            return;
        }
        ring->setParent(item);
        ring->setParentItem(item);
    }

    QHash<QQmlEngine*, QPointer<QQmlComponent>> m_components;
    // Each window's item that last held the keyboard outside every popup.
    QHash<QQuickWindow*, QPointer<QQuickItem>> m_outsidePopups;
    // Each popup's item that last held the keyboard in it, by the popup's item.
    QHash<QQuickItem*, QPointer<QQuickItem>> m_insidePopups;
};

} // namespace

QPalette ovikPalette()
{
    // The theme's background and surface, white text, a deep orange as the
    // selection (white text on it reads at 5 : 1).
    const QColor window(0x10, 0x10, 0x14);
    const QColor surface(0x1a, 0x1a, 0x21);
    const QColor raised(0x2a, 0x2a, 0x34);
    const QColor text(0xff, 0xff, 0xff);
    const QColor accent(0xc2, 0x41, 0x0c);
    const QColor disabledText(0x8a, 0x8a, 0x93);

    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, QColor(0x22, 0x22, 0x2b));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0xa8, 0xa8, 0xb0));
        p.setColor(group, QPalette::Button, raised);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, text);
        p.setColor(group, QPalette::ToolTipBase, raised);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::Link, QColor(0x6c, 0xb4, 0xff));
        p.setColor(group, QPalette::LinkVisited, QColor(0xb9, 0x9b, 0xff));
        // The bevels Fusion draws its outlines and grooves from.
        p.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x56));
        p.setColor(group, QPalette::Midlight, QColor(0x3a, 0x3a, 0x45));
        p.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x3a));
        p.setColor(group, QPalette::Dark, QColor(0x08, 0x08, 0x0b));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::BrightText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, surface);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x55, 0x55, 0x60));
    return p;
}

void installOvikStyle()
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QGuiApplication::setPalette(ovikPalette());
    static QPointer<QObject> style;
    if (!style)
        style = new ControlStyle(qGuiApp);
}

} // namespace ovik

#include "OvikStyle.moc"
