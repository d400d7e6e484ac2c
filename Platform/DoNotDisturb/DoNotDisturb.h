#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QProcess;

namespace ovik {

// The desktop's do-not-disturb switch, for focus periods.
//
// On GNOME (XDG_CURRENT_DESKTOP names it) the switch is the setting
// org.gnome.desktop.notifications show-banners, set with `gsettings`
// (false while on). Elsewhere, when the notification server offers
// Inhibit (Plasma), on calls Inhibit and off calls UnInhibit with the
// cookie it gave; a server that refuses Inhibit leaves the switch
// unavailable, which is reported in one trace line and otherwise ignored.
//
// Requests run one at a time in the order they were made, so a quick on
// followed by off always ends with do-not-disturb off; the caller never
// waits. Turning off puts back the GNOME setting found when it was turned
// on. Quitting while on leaves the GNOME setting as it is (an inhibition
// ends with the process).
class DoNotDisturb : public QObject {
    Q_OBJECT
public:
    explicit DoNotDisturb(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DoNotDisturb() override;

    // Queues one switch; returns at once.
    void setEnabled(bool on);

    // Whether requests are still queued or running.
    bool isBusy() const { return m_running || !m_queue.isEmpty(); }
    // The inhibition held now (tests).
    std::optional<uint> inhibitionCookie() const { return m_cookie; }

    // Whether XDG_CURRENT_DESKTOP names GNOME.
    static bool isGnome();

signals:
    // A request has been carried out (or found unavailable).
    void requestFinished(bool on);

private:
    void runNext();
    void finish(bool on);
    void runGsettings(bool on);
    void runGsettingsSet(bool showBanners, bool on);
    void runGsettingsStep(const QStringList& arguments, std::function<void(const QByteArray&)> then, bool on);
    void runInhibit(bool on);

    QDBusConnection m_bus;
    QList<bool> m_queue;
    bool m_running = false;
    std::optional<uint> m_cookie;
    // GNOME's show-banners as it was when do-not-disturb went on.
    std::optional<bool> m_bannersBefore;
    QProcess* m_process = nullptr;
};

} // namespace ovik
