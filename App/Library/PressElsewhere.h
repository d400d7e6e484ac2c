#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>


namespace ovik {

// Tells of every press of the pointer (or a touch) in the program that lands
// outside `item`: in its window elsewhere, or in another window of the
// program (the notch, the chat window), before the window hands the press
// to whatever lies under it. The recordings' list lets go of the keyboard by
// it: a click elsewhere is the user turning to something else, and a key
// typed later must not act on the list. GUI thread only.
class PressElsewhere : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)

public:
    explicit PressElsewhere(QObject* parent = nullptr);
    ~PressElsewhere() override;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);

signals:
    void itemChanged();
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> m_item;
};

} // namespace ovik
