/*
 * Picks a settings program from the desktop's name and from what is installed, and leaves starting
 * it to open() as a separate step. The desktop name and the program lookup can both be passed in,
 * so the choice can be made without touching the real session. An empty list means that there is
 * nothing to open: command() returns it and open() turns it into false. The check for the
 * accessibility bus is independent of the rest.
 */
#include "Platform/Desktop/PermissionSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>

namespace ovik::PermissionSettings {

namespace {

bool desktopIs(const QString& currentDesktop, const QString& name)
{
    // "ubuntu:GNOME" gives the entries "ubuntu" and "GNOME", and the second matches. Entries are
    // compared whole, so "GNOME-Classic" alone is not GNOME.
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& n : names) {
        if (n.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QStringList command(Pane pane, const QString& currentDesktop, const ProgramFinder& find)
{
    const ProgramFinder finder = find ? find : [](const QString& program) {
        return QStandardPaths::findExecutable(program);
    };
    const auto first = [&](std::initializer_list<const char*> programs) -> QString {
        for (const char* program : programs) {
            const QString path = finder(QString::fromLatin1(program));
            if (!path.isEmpty())
                return path;
        }
        return QString();
    };

    // A list naming both desktops takes the GNOME branch, and KDE's programs are then not tried.
    // When the desktop's own program is missing, sound falls through to pavucontrol and
    // accessibility ends with the empty command.
    if (desktopIs(currentDesktop, QStringLiteral("GNOME"))) {
        const QString program = first({"gnome-control-center"});
        if (!program.isEmpty())
            return {program, pane == Pane::sound ? QStringLiteral("sound") : QStringLiteral("universal-access")};
    } else if (desktopIs(currentDesktop, QStringLiteral("KDE"))) {
        const QString program = first({"systemsettings", "systemsettings5"});
        if (!program.isEmpty())
            return {program, pane == Pane::sound ? QStringLiteral("kcm_pulseaudio") : QStringLiteral("kcm_access")};
    }
    if (pane == Pane::sound) {
        const QString program = first({"pavucontrol"});
        if (!program.isEmpty())
            return {program};
    }
    return {};
}

QStringList command(Pane pane)
{
    return command(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

bool open(const QStringList& command)
{
    if (command.isEmpty())
        return false;
    return QProcess::startDetached(command.first(), command.mid(1));
}

bool accessibilityBusAnswers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Asks the bus itself whether the name has an owner; a call to org.a11y.Bus could start it. An
    // error reply counts as absent.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus"));
    return registered.isValid() && registered.value();
}

} // namespace ovik::PermissionSettings
