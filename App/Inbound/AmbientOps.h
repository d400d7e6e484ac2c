#pragma once

#include "Core/OvikError.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class ModelContext;
class ReplyProposal;

// The program's background work on the user's connected accounts: the
// inbound harvest (Gmail → proposals and triaged to-dos), the sending of
// approved replies, and the daily briefing. One instance for the process,
// on the main thread; the jobs never fail towards their callers and report
// through `lastError`.
class AmbientOps : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("Store/ReplyProposal.h")
    Q_PROPERTY(QVariant briefing READ briefingValue NOTIFY briefingChanged)
    Q_PROPERTY(bool isBriefing READ isBriefing NOTIFY isBriefingChanged)
    Q_PROPERTY(bool isHarvesting READ isHarvesting NOTIFY isHarvestingChanged)
    Q_PROPERTY(QVariant lastHarvestAt READ lastHarvestAtValue NOTIFY lastHarvestAtChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(int sendingCount READ sendingCount NOTIFY sendingChanged)

public:
    // Settings (global).
    static constexpr const char* harvestSwitchKey = "ambientHarvest";
    static constexpr const char* seenKey_ = "harvestSeen";
    static constexpr const char* morningBriefHourKey = "morningBriefHour";
    static constexpr const char* lastAutoBriefDayKey = "lastAutoBriefDay";
    static constexpr int seenLimit = 500;
    static constexpr double harvestSpacingSeconds = 600;

    struct Briefing {
        QStringList today;
        QStringList asks;
        QStringList done;
        QDateTime generatedAt;
        friend bool operator==(const Briefing&, const Briefing&) = default;
    };

    struct Verdict {
        bool actionable = false;
        QString taskTitle;
        QString taskDetail;
        bool wantsReply = false;
        QString replyDraft;
    };
    using Verdicts = QList<QPair<qint64, Verdict>>;
    // One inbound message: source, author, title, body, channel, ts.
    using Item = QHash<QString, QString>;

    class OpsError : public OvikError {
    public:
        enum Code { notConnected = 1, api = 2, noKey = 3, badTriage = 4 };
        static QString domainName() { return QStringLiteral("AmbientOps.OpsError"); }
        static OpsError makeNotConnected(const QString& toolkit);
        static OpsError makeApi(const QString& tool, int status);
        static OpsError makeNoKey();
        static OpsError makeBadTriage();
        int status() const { return m_status; }

    private:
        OpsError(Code code, const QString& text, int status = 0)
            : OvikError(domainName(), code, text), m_status(status) {}
        int m_status = 0;
    };

    class ProposalError : public OvikError {
    public:
        enum Code { gmailNotConnected = 1 };
        ProposalError()
            : OvikError(QStringLiteral("AmbientOps.ProposalError"), gmailNotConnected,
                        QStringLiteral("Gmail이 연결돼 있지 않아요 — 커넥터에서 연결해 주세요."))
        {
        }
    };

    static AmbientOps& shared();
    // Replaces the shared instance (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(AmbientOps* instance);
    static AmbientOps* create(QQmlEngine*, QJSEngine*);

    // No default: QML reaches the shared instance through create().
    explicit AmbientOps(QObject* parent);
    ~AmbientOps() override;

    // ---- observed state ------------------------------------------------------
    const std::optional<Briefing>& briefing() const { return m_briefing; }
    QVariant briefingValue() const;
    bool isBriefing() const { return m_isBriefing; }
    bool isHarvesting() const { return m_isHarvesting; }
    std::optional<QDateTime> lastHarvestAt() const { return m_lastHarvestAt; }
    QVariant lastHarvestAtValue() const;
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    int sendingCount() const { return int(m_sending.size()); }
    // Observers hear of a write only when the value differs.
    void setBriefing(const std::optional<Briefing>& value);
    void setIsBriefing(bool value);
    void setIsHarvesting(bool value);
    void setLastHarvestAt(const std::optional<QDateTime>& value);
    void setLastError(const std::optional<QString>& value);

    // ---- Composio ------------------------------------------------------------
    // The connected account of a lower-case toolkit slug: the cache, else
    // the saved connections, else the service's list of ACTIVE accounts
    // (cached by lower-cased toolkit slug). Never fails.
    QCoro::Task<std::optional<QString>> accountId(QString toolkit);
    // Runs one Composio tool for the toolkit's account and returns the
    // reply's "data" object. Throws OpsError notConnected / api, a JSON
    // error, the transport's error, and ConnectorError for a 2xx reply that
    // says the tool failed ("successful" false), with the tool and the
    // service's message.
    QCoro::Task<QJsonObject> execute(QString tool, QString toolkit, QJsonObject arguments);

    // ---- harvest and triage ------------------------------------------------
    // The unforced harvest waits 600 s after the previous start; the switch,
    // the credentials and re-entry stop every harvest.
    QCoro::Task<> harvest(ModelContext* context, bool force);
    // The forced harvest of the bell, with the hub's main context.
    Q_INVOKABLE void harvestNow();
    QCoro::Task<Verdicts> triage(QList<Item> batch);
    // Marks every verdict's item seen (in `seen`, newest last) and inserts its
    // to-do and Slack reply draft; the to-dos are handed to the task
    // engine's classification. Does not save.
    void applyVerdicts(const QList<Item>& batch, const Verdicts& verdicts, QStringList& seen, ModelContext& context);

    static QString seenKey(const Item& item);
    static Item itemFromGmail(const QJsonObject& message);
    static QString triageText(const QList<Item>& batch);
    static QJsonObject triageTool();
    static Verdicts parseVerdicts(const QJsonObject& input);
    // The stored seen list, and the write that keeps its newest 500.
    static QStringList loadSeen();
    static void storeSeen(const QStringList& seen);

    // ---- replies ----------------------------------------------------------------
    // Sends an approved reply once: only a "proposed" one whose send is not
    // already running. Records "sent" (with sentAt) or "failed" and saves.
    QCoro::Task<> send(ReplyProposal* proposal, ModelContext* context);
    Q_INVOKABLE void approve(ovik::ReplyProposal* proposal);
    Q_INVOKABLE void skip(ovik::ReplyProposal* proposal);
    Q_INVOKABLE bool isSending(ovik::ReplyProposal* proposal) const;
    static QJsonObject slackArguments(const ReplyProposal& proposal);
    // How long ago a moment was, in the current language.
    Q_INVOKABLE static QString ago(const QDateTime& moment);

    // ---- briefing ------------------------------------------------------------
    QCoro::Task<> brief(ModelContext* context);
    // The daily run from "morningBriefHour" on, once per local day.
    QCoro::Task<> autoBriefIfDue(ModelContext* context, QDateTime now);
    Q_INVOKABLE void briefNow();
    static QString briefingText(const QStringList& facts);
    static QJsonObject briefingTool();
    // The facts of the store at `now` (calendar facts come first, from the caller).
    static QStringList storeFacts(ModelContext& context, const QDateTime& now);
    static QStringList calendarFacts(const QJsonObject& data);
    static Briefing parseBriefing(const QJsonObject& input, const QDateTime& generatedAt);

    // The model of every request: "chatModel", default "claude-sonnet-5".
    static QString chatModel();

signals:
    void briefingChanged();
    void isBriefingChanged();
    void isHarvestingChanged();
    void lastHarvestAtChanged();
    void lastErrorChanged();
    void sendingChanged();
    // For the notch: an announcement shown for `seconds`, and a celebration.
    void notice(const QString& text, double seconds);
    void celebration(const QString& text);

private:
    friend struct AmbientOpsWork;
    std::optional<Briefing> m_briefing;
    bool m_isBriefing = false;
    bool m_isHarvesting = false;
    std::optional<QDateTime> m_lastHarvestAt;
    std::optional<QString> m_lastError;
    QHash<QString, QString> m_accountByToolkit;
    QSet<QUuid> m_sending;
};

} // namespace ovik
