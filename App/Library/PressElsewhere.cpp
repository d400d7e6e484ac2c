/*
 * Watches the whole application's events and turns a window's press into at most one signal,
 * judged against the tracked item, without consuming the event.
 */
#include "App/Library/PressElsewhere.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>

namespace ovik {

PressElsewhere::PressElsewhere(QObject* parent)
    : QObject(parent)
{
    // Every window's presses, those of windows made later too.
    qGuiApp->installEventFilter(this);
}

PressElsewhere::~PressElsewhere() = default;

void PressElsewhere::setItem(QQuickItem* item)
{
    if (m_item == item)
        return;
    m_item = item;
    emit itemChanged();
}

bool PressElsewhere::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Items may be sent the same press after their window, so only the window's copy counts; a
    // destroyed item leaves m_item null, which silences the signal.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::TouchBegin)
        || !watched->isWindowType() || !m_item)
        return false;
    // An item in no window has a null window(), so a press in any window lands here.
    if (watched != m_item->window()) {
        emit pressed();
        return false;
    }
    QPointF at;
    if (type == QEvent::TouchBegin) {
        const auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty())
            return false;
        at = touch->points().first().scenePosition();
    } else {
        at = static_cast<QMouseEvent*>(event)->scenePosition();
    }
    // A hidden item keeps its geometry, so a press where it would be still counts as outside.
    if (!m_item->isVisible() || !m_item->contains(m_item->mapFromScene(at)))
        emit pressed();
    return false;
}

} // namespace ovik
