#pragma once

#include "Core/KeychainStore.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ovik {

// One provider's line of figures in the AI usage meter; texts already in
// the user's language.
struct AIUsageItem {
    QString id;
    QString name;
    QString connectionLabel;
    QString weeklyLabel;
    QString remainingLabel;
    QColor tint;
    friend bool operator==(const AIUsageItem&, const AIUsageItem&) = default;
};

// The meter's figures at one time: tokens of the last seven days per
// provider, read from local files only (the program's own usage log and the
// Codex session logs) and whether each provider is connected.
struct AIUsageSnapshot {
    QList<AIUsageItem> items;
    std::optional<QDateTime> updatedAt;  // absent in the placeholder

    // The placeholder the dashboard shows until the first load ends.
    static const AIUsageSnapshot& loading();
    // Builds a snapshot off the GUI thread; never fails.
    static QCoro::Task<AIUsageSnapshot> load();
    // The same, blocking, on the calling thread (the loader's work).
    static AIUsageSnapshot loadNow();

    QVariantList itemsForView() const;
};

namespace AIUsage {

constexpr qint64 windowSeconds = 604800;

// Where the meter reads; replaceable in tests.
struct Sources {
    QString home;       // the home folder
    QString usageLog;   // the program's ai-usage.jsonl
    std::function<std::optional<QString>(ApiKeyKind)> storedKey;
    std::function<QByteArray(const char*)> environment;
    std::function<QDateTime()> now;
    static Sources system();
};
void setSourcesForTesting(const Sources* sources);

struct CodexUsage {
    bool signedIn = false;
    qint64 tokens = 0;
};
struct OvikUsage {
    bool anthropicKey = false;
    bool openAIKey = false;
    qint64 anthropicTokens = 0;
    qint64 openAITokens = 0;
};

CodexUsage readCodexUsage(const QDateTime& now);
// Tokens of the .jsonl files below `folder` (hidden ones skipped) modified
// at or after `since`.
qint64 sumSessionTokens(const QString& folder, const QDateTime& since);
// Tokens of every usage object in one JSON text (a line); nothing when the
// text is not a JSON object or array.
std::optional<qint64> tokenCount(const QByteArray& json);
OvikUsage readOvikUsage(const QDateTime& now);
// Input plus output tokens per provider of the usage-log lines at or after
// `since`.
QHash<QString, qint64> readUsageLog(const QString& path, const QDateTime& since);
bool hasApiKey(ApiKeyKind kind, const char* environmentVariable);
QString formatTokens(qint64 count);
// The internet date-time form without fractional seconds, "Z" or an offset.
std::optional<qint64> parseTimestamp(const QByteArray& text);

} // namespace AIUsage

// The dashboard's meter: the placeholder first, then the loaded figures.
// QML: `AIUsageModel { id: usage }` and `usage.refresh()` when shown.
class AIUsageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    explicit AIUsageModel(QObject* parent = nullptr);
    QVariantList items() const { return m_snapshot.itemsForView(); }
    QString status() const;
    bool loaded() const { return m_snapshot.updatedAt.has_value(); }
    void setSnapshot(AIUsageSnapshot snapshot);
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    AIUsageSnapshot m_snapshot;
};

} // namespace ovik
