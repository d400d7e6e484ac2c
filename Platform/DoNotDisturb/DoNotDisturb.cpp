/*
 * Works through a queue of on/off requests one at a time, each carried out by a chain of
 * callbacks. setEnabled starts the chain when it is idle, runNext picks the GNOME or the D-Bus
 * way, and whichever step ends the request calls finish, which reports it and starts the next.
 * Every path has to reach finish exactly once, or the queue stalls with m_running still set. The
 * banner value and the cookie carry over from an on to the off that follows.
 */
#include "Platform/DoNotDisturb/DoNotDisturb.h"

#include "Core/TraceLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QVariantMap>

namespace ovik {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DoNotDisturb::DoNotDisturb(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

DoNotDisturb::~DoNotDisturb()
{
    // Disconnecting comes first: waitForFinished can emit finished, and the handler would then
    // start the next step on an object being destroyed. The wait is capped at one second.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool DoNotDisturb::isGnome()
{
    // The variable is a colon-separated list, so "ubuntu:GNOME" matches on its second entry.
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (const QString& name : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (name.trimmed().compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void DoNotDisturb::setEnabled(bool on)
{
    m_queue.append(on);
    // While a request runs, the new one is only appended; finish gets to it later. This also holds
    // for a slot that calls setEnabled from requestFinished, since m_running is still true there.
    if (!m_running)
        runNext();
}

void DoNotDisturb::runNext()
{
    if (m_queue.isEmpty()) {
        m_running = false;
        return;
    }
    m_running = true;
    const bool on = m_queue.takeFirst();
    if (isGnome())
        runGsettings(on);
    else
        runInhibit(on);
}

void DoNotDisturb::finish(bool on)
{
    emit requestFinished(on);
    runNext();
}

void DoNotDisturb::runGsettings(bool on)
{
    // Turning on first reads what the user had, so that turning off puts it
    // back: a user who keeps banners off keeps them off. A second "on" keeps
    // the value read by the first.
    if (on && !m_bannersBefore) {
        // If the user already had banners off, this reads "false", and the later off writes
        // "false" back.
        runGsettingsStep({QStringLiteral("get"), QStringLiteral("org.gnome.desktop.notifications"),
                          QStringLiteral("show-banners")},
                         [this](const QByteArray& output) {
                             const QByteArray value = output.trimmed();
                             // Unreadable: banners were on, the desktop's default.
                             m_bannersBefore = value != "false";
                             runGsettingsSet(false, true);
                         },
                         on);
        return;
    }
    if (on) {
        runGsettingsSet(false, true);
        return;
    }
    const bool restore = m_bannersBefore.value_or(true);
    // Emptied before the write, so that the next on reads the setting afresh instead of reusing an
    // old value.
    m_bannersBefore.reset();
    runGsettingsSet(restore, false);
}

void DoNotDisturb::runGsettingsSet(bool showBanners, bool on)
{
    runGsettingsStep({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.notifications"),
                      QStringLiteral("show-banners"), showBanners ? QStringLiteral("true") : QStringLiteral("false")},
                     [this, on](const QByteArray&) { finish(on); }, on);
}

// Runs one gsettings command and passes its output to `then`, which continues or ends the request.
// `on` is needed here only to finish the request when the program cannot be started.
void DoNotDisturb::runGsettingsStep(const QStringList& arguments, std::function<void(const QByteArray&)> then,
                                    bool on)
{
    m_process = new QProcess(this);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, [this, then] {
        const QByteArray output = m_process->readAllStandardOutput();
        m_process->deleteLater();
        // Cleared before `then` runs, because `then` may start another step that stores its own
        // process here. deleteLater is used since the process is still emitting its signal.
        m_process = nullptr;
        then(output);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this, on](QProcess::ProcessError error) {
        // Other errors, such as a crash, are still followed by finished, which ends the step. A
        // failed start never emits finished, so the request has to end here.
        if (error != QProcess::FailedToStart)
            return;
        trace(QStringLiteral("solm: do-not-disturb unavailable (gsettings could not be started)"));
        m_process->deleteLater();
        m_process = nullptr;
        finish(on);
    });
    m_process->start(QStringLiteral("gsettings"), arguments);
}

void DoNotDisturb::runInhibit(bool on)
{
    // The finish is queued so that requestFinished is not emitted from inside setEnabled; until it
    // runs, m_running stays true and further requests wait.
    if (!on && !m_cookie) {
        // Nothing is inhibited by us: nothing to lift.
        QMetaObject::invokeMethod(this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call;
    if (on) {
        call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("ovik") << QStringLiteral("SOLM focus") << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *m_cookie;
    }
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, on](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (on) {
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                trace(QStringLiteral("solm: do-not-disturb unavailable on this desktop"));
            } else {
                // With cookie 7 held and 8 just received, 7 is lifted and 8 kept. The new
                // inhibition exists before the old one goes, so there is no gap between them.
                if (m_cookie) {
                    // A second on while on: keep one inhibition.
                    QDBusMessage lift = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                       QStringLiteral("UnInhibit"));
                    lift << *m_cookie;
                    m_bus.asyncCall(lift);
                }
                m_cookie = reply.value();
            }
        } else {
            m_cookie.reset();
        }
        finish(on);
    });
}

} // namespace ovik
