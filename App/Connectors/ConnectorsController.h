#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ovik {

class ConnectorHub;
class ModelContext;
struct ConnectorsScreenState;

// The state behind one connectors screen: its own connector hub, the
// selection, the busy marks and the result lines, and the operations its
// buttons start. The state and the hub are shared with the tasks the screen
// starts: those run to their end after the screen has gone (links keep
// opening, the waiting keeps refreshing), and what they write is then seen
// by nobody. A new screen starts afresh with a new hub.
class ConnectorsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList connectors READ connectors CONSTANT)
    Q_PROPERTY(QVariantMap accounts READ accounts NOTIFY changed)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY changed)
    Q_PROPERTY(QString lastPullSummary READ lastPullSummary NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(bool batchConnecting READ batchConnecting NOTIFY changed)
    Q_PROPERTY(QString connectingSlug READ connectingSlug NOTIFY changed)
    Q_PROPERTY(QString pullingSlug READ pullingSlug NOTIFY changed)
    Q_PROPERTY(QStringList selectedSlugs READ selectedSlugs NOTIFY changed)
    Q_PROPERTY(QStringList pendingSlugs READ pendingSlugs NOTIFY changed)
    Q_PROPERTY(QStringList connectTargets READ connectTargets NOTIFY changed)
    Q_PROPERTY(bool hasUnconnected READ hasUnconnected NOTIFY changed)
    Q_PROPERTY(bool allUnconnectedSelected READ allUnconnectedSelected NOTIFY changed)
    Q_PROPERTY(QString vaultPath READ vaultPath NOTIFY changed)
    Q_PROPERTY(bool vaultUsable READ vaultUsable NOTIFY changed)
    Q_PROPERTY(QString obsidianResult READ obsidianResult NOTIFY changed)
    Q_PROPERTY(bool exportingObsidian READ exportingObsidian NOTIFY changed)
    Q_PROPERTY(bool importingObsidian READ importingObsidian NOTIFY changed)
    Q_PROPERTY(QString membaseResult READ membaseResult NOTIFY changed)
    Q_PROPERTY(bool importingMembase READ importingMembase NOTIFY changed)
    Q_PROPERTY(QString membaseEndpoint READ membaseEndpoint NOTIFY changed)

public:
    explicit ConnectorsController(QObject* parent = nullptr);
    ~ConnectorsController() override;

    ConnectorHub& hub() const;

    // The catalogue as maps (slug, displayName, shortName, symbol).
    QVariantList connectors() const;
    QVariantMap accounts() const;
    int connectedCount() const;
    QString lastPullSummary() const;
    // The link error when there is one, else the hub's last error.
    QString errorLine() const;
    bool syncing() const;
    bool batchConnecting() const;
    QString connectingSlug() const;
    QString pullingSlug() const;
    QStringList selectedSlugs() const;  // catalogue order
    QStringList pendingSlugs() const;   // catalogue order
    // The ticked slugs not connected, in catalogue order.
    QStringList connectTargets() const;
    bool hasUnconnected() const;
    bool allUnconnectedSelected() const;
    QString vaultPath() const;
    // The path names an existing folder, taken as written.
    bool vaultUsable() const;
    QString obsidianResult() const;
    bool exportingObsidian() const;
    bool importingObsidian() const;
    QString membaseResult() const;
    bool importingMembase() const;
    // The membase server's address (the global setting), as written.
    QString membaseEndpoint() const;

    // The display name of a catalogue slug; any other slug as it is.
    Q_INVOKABLE static QString displayName(const QString& slug);
    Q_INVOKABLE bool isConnected(const QString& slug) const;

    // Each time the screen is shown: the vault path, the local notes folder
    // while no vault is chosen, then the connections.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void reloadConnections();
    Q_INVOKABLE void toggleSelection(const QString& slug);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void connect(const QString& slug);
    Q_INVOKABLE void connectSelected();
    Q_INVOKABLE void pull(const QString& slug);
    Q_INVOKABLE void syncContext();

    Q_INVOKABLE void loadVaultPath();
    Q_INVOKABLE void ensureLocalNotesFolder();
    // The folder chooser's outcome: a folder, or the chooser's error text.
    Q_INVOKABLE void handleVaultSelection(const QUrl& folder);
    Q_INVOKABLE void handleVaultError(const QString& description);
    Q_INVOKABLE void exportObsidian();
    // Reads the vault's notes into memories; the counts or the error go to
    // the Obsidian result line.
    Q_INVOKABLE void importObsidian();
    Q_INVOKABLE void importMembase();
    // Keeps the address trimmed in the global setting (blank removes it);
    // an address the import would refuse is not kept, and the result line
    // says what is wrong with it and that it was not saved.
    Q_INVOKABLE void setMembaseEndpoint(const QString& text);

    // The store the pulls and imports write to (the hub's store when none is
    // set).
    void setModelContext(ModelContext* context);
    // Waiting intervals in seconds: the pause between the links of a batch,
    // the refresh interval and the limit of a waiting (1, 3 and 180).
    void setIntervalsForTesting(double pause, double poll, double limit);

signals:
    void changed();

private:
    std::shared_ptr<ConnectorsScreenState> d;
};

} // namespace ovik
