#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace ovik {

// The one reduce-motion flag of the program. It is read once, from GNOME's
// "enable-animations" setting (org.gnome.desktop.interface) where that
// exists, in the background at start-up; until the desktop has answered, and
// on desktops without the setting, it is off. Views that move on their own
// (the companion's face) hold their repeating motions and idle acts while it
// is on. Tests set it directly.
class ReduceMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    static ReduceMotion& shared();
    static ReduceMotion* create(QQmlEngine*, QJSEngine*);

    explicit ReduceMotion(QObject* parent);

    bool enabled() const { return m_enabled; }
    Q_INVOKABLE void setEnabled(bool enabled);

    // Asks the desktop once (later calls do nothing). `program` is the
    // settings tool to run; tests point it elsewhere.
    void readFromDesktop(const QString& program = QStringLiteral("gsettings"));

    // How the tool's answer reads: "false" (animations off) turns the flag
    // on; anything else leaves it off.
    static bool reducesMotion(const QByteArray& gsettingsOutput);

signals:
    void enabledChanged();

private:
    bool m_enabled = false;
    bool m_asked = false;
};

} // namespace ovik
