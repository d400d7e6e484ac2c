#include "App/Library/PressElsewhere.h"

#include <QEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>

namespace ovik {

PressElsewhere::PressElsewhere(QObject* parent)
    : QObject(parent)
{
}

PressElsewhere::~PressElsewhere()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void PressElsewhere::setItem(QQuickItem* item)
{
    if (m_item == item)
        return;
    disconnect(m_windowConnection);
    m_item = item;
    if (item)
        m_windowConnection = connect(item, &QQuickItem::windowChanged, this, &PressElsewhere::watchWindow);
    watchWindow(item ? item->window() : nullptr);
    emit itemChanged();
}

void PressElsewhere::watchWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool PressElsewhere::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !m_item)
        return false;
    QPointF at;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        at = static_cast<QMouseEvent*>(event)->scenePosition();
    else if (event->type() == QEvent::TouchBegin && !static_cast<QTouchEvent*>(event)->points().isEmpty())
        at = static_cast<QTouchEvent*>(event)->points().first().scenePosition();
    else
        return false;
    const QPointF inItem = m_item->mapFromScene(at);
    if (!m_item->isVisible() || !m_item->contains(inItem))
        emit pressed();
    return false;
}

} // namespace ovik
