#pragma once

#include "Core/OvikError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class ActionProposal;
class ModelContext;

// Reads inbound messages with the language model and keeps the dated things
// in them as action proposals (a calendar event, a deadline) that the user
// answers with yes, no or a revision. One instance for the process, on the
// main thread; nothing here sends or creates anything before the user says
// yes.
class ProposalEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("Store/ActionProposal.h")
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(int acceptingCount READ acceptingCount NOTIFY acceptingChanged)

public:
    struct Inbound {
        QString source;
        QString sender;
        QString subject;
        QString body;
    };
    struct Extracted {
        QString summary;
        std::optional<QJsonObject> calendar;
        std::optional<QJsonObject> deadline;
        QString calendarQuestion;
        QString deadlineQuestion;
    };
    using Items = QList<QPair<qint64, Extracted>>;

    class ProposalError : public OvikError {
    public:
        enum Code { api = 1, noKey = 2, badResponse = 3, badPayload = 4 };
        static QString domainName() { return QStringLiteral("ProposalEngine.ProposalError"); }
        static ProposalError makeApi(const QString& text);
        static ProposalError makeNoKey();
        static ProposalError makeBadResponse();
        static ProposalError makeBadPayload();

    private:
        ProposalError(Code code, const QString& text) : OvikError(domainName(), code, text) {}
    };

    static ProposalEngine& shared();
    static void setSharedForTesting(ProposalEngine* instance);
    static ProposalEngine* create(QQmlEngine*, QJSEngine*);

    // No default: QML reaches the shared instance through create().
    explicit ProposalEngine(QObject* parent);
    ~ProposalEngine() override;

    bool isWorking() const { return m_isWorking; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    int acceptingCount() const { return int(m_accepting.size()); }
    void setIsWorking(bool value);
    void setLastError(const std::optional<QString>& value);

    // Returns the number of proposals made; failures end in `lastError`.
    QCoro::Task<int> extract(QList<Inbound> messages, ModelContext* context);
    QCoro::Task<int> extractFromPaste(QString text, ModelContext* context);
    QCoro::Task<Items> requestProposals(QList<Inbound> messages);

    // Carries a proposal out once: one already accepted, or whose acceptance
    // is running, is left alone.
    QCoro::Task<> accept(ActionProposal* proposal, ModelContext* context);
    void decline(ActionProposal* proposal, ModelContext* context);
    QCoro::Task<> revise(ActionProposal* proposal, QString instruction, ModelContext* context);

    // For the views, on the hub's main context.
    Q_INVOKABLE void acceptNow(ovik::ActionProposal* proposal);
    Q_INVOKABLE void declineNow(ovik::ActionProposal* proposal);
    Q_INVOKABLE void reviseNow(ovik::ActionProposal* proposal, const QString& instruction);
    Q_INVOKABLE void pasteNow(const QString& text);
    Q_INVOKABLE bool isAccepting(ovik::ActionProposal* proposal) const;

    // A date text of a payload: "yyyy-MM-dd'T'HH:mm", "…:ss", "yyyy-MM-dd
    // HH:mm" local; "yyyy-MM-dd" at 18:00 local; else an ISO 8601 moment or
    // a day at midnight.
    static std::optional<QDateTime> parseDate(const std::optional<QString>& text);
    Q_INVOKABLE static QVariant parseDateValue(const QString& text);

    // The extraction prompt at `now` in `zone`.
    static QString prompt(const QList<Inbound>& messages, const QDateTime& now, const QTimeZone& zone);
    // "&", "<", ">" and '"' as XML entities.
    static QString escaped(const QString& text);
    static QJsonObject proposeTool();
    static QJsonObject reviseTool(const QString& kindRaw);
    static QString revisePrompt(const ActionProposal& proposal, const QString& instruction);
    static Items parseItems(const QJsonObject& input);
    // The short date-time form of the cards and the accept note.
    Q_INVOKABLE static QString shortDateTime(const QDateTime& moment);

signals:
    void isWorkingChanged();
    void lastErrorChanged();
    void acceptingChanged();
    // For the notch: an announcement shown for `seconds`, and a celebration.
    void notice(const QString& text, double seconds);
    void celebration(const QString& text);

private:
    friend struct ProposalEngineWork;
    bool m_isWorking = false;
    std::optional<QString> m_lastError;
    QSet<QUuid> m_accepting;
};

} // namespace ovik
