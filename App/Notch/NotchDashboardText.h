#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

// The dashboard's worded figures: the vitals pill's tooltip and liveness,
// and the relay line ("Synced 2 min, 5 sec ago", or the failure).
class NotchDashboardText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NotchDashboardText(QObject* parent = nullptr) : QObject(parent) {}

    // Whether today's ring score is the live focus score.
    Q_INVOKABLE static bool ringIsLive();
    // The no-reading text, else the ring label with the next focus window.
    static QString vitalsTooltip(const std::optional<qint64>& score, const QString& ringLabel,
                                 const std::optional<QString>& nextWindow);
    Q_INVOKABLE static QString vitalsTooltip();

    // The relay line: the failure when there is one, else the time since the
    // last sync, else nothing.
    static QString relayText(const std::optional<QString>& error, const std::optional<QDateTime>& lastSyncAt,
                             const QDateTime& now);
    Q_INVOKABLE static QString relayText(const QVariant& error, const QVariant& lastSyncAt);
};

} // namespace ovik
