#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ovik {

struct QuickConnectState;

// The first-run story's one-press connection of several apps: its own
// connector hub, the ticked and the waiting apps, and the batch that opens
// the sign-in pages one after another and then watches until the accounts
// show up. The state is shared with the batch, which runs to its end after
// the view has gone.
class QuickConnectController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The catalogue as maps (slug, displayName, symbol).
    Q_PROPERTY(QVariantList connectors READ connectors CONSTANT)
    Q_PROPERTY(QStringList selected READ selected NOTIFY changed)
    Q_PROPERTY(QStringList pending READ pending NOTIFY changed)
    Q_PROPERTY(QStringList toConnect READ toConnect NOTIFY changed)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY changed)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY changed)
    // An Anthropic key (or invite code) is kept, so the Brain step shows no
    // field to type an invite code in.
    Q_PROPERTY(bool brainKeyKept READ brainKeyKept NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString obsidianPath READ obsidianPath NOTIFY changed)
    // The last component of the vault path; empty without one.
    Q_PROPERTY(QString obsidianName READ obsidianName NOTIFY changed)

public:
    static constexpr const char* vaultKey = "obsidianVaultPath";

    explicit QuickConnectController(QObject* parent = nullptr);
    ~QuickConnectController() override;

    QVariantList connectors() const;
    QStringList selected() const;
    QStringList pending() const;
    QStringList toConnect() const;
    bool isConnecting() const;
    bool isConfigured() const;
    bool brainKeyKept() const;
    QString error() const;
    QString obsidianPath() const;
    QString obsidianName() const;

    // "connected", "pending", "selected" or "idle".
    Q_INVOKABLE QString tileState(const QString& slug) const;
    // When the view is shown: a Composio user id when there is none, then
    // the connections.
    Q_INVOKABLE void prepare();
    Q_INVOKABLE void toggle(const QString& slug);
    Q_INVOKABLE void connectSelected();
    // The folder chooser's answer.
    Q_INVOKABLE void pickVault(const QUrl& folder);

    // The pause between links, the refresh interval and the watch's limit,
    // in seconds (1, 3 and 180).
    void setIntervalsForTesting(double pause, double poll, double limit);

signals:
    void changed();

private:
    std::shared_ptr<QuickConnectState> d;
};

} // namespace ovik
