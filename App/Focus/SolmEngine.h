#pragma once

#include "Intelligence/SolmSources.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QJsonObject;
class QQmlEngine;

namespace ovik {

class Clock;
class ClockTimer;
class DoNotDisturb;
class ModelContainer;
class TodoTask;
class UserDefaults;
class VitalsEngine;

// The user's protected focus period (SOLM). Starting turns the desktop's
// do-not-disturb on and polls the inbound mail at once and 90 seconds after
// each poll; every new item is classified and either recorded as handled
// (the autonomy level allows its kind) or given next-step choices for the
// user. Stopping turns do-not-disturb off, records the period as a focus
// session of its start's day and raises the report. Approving a choice that
// has an execution plan makes a broad to-do for the task engine.
//
// One instance for the life of the process, owned by the service hub; on the
// main thread.
class SolmEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(QVariant startedAt READ startedAtValue NOTIFY startedAtChanged)
    Q_PROPERTY(QVariantList handled READ handledValue NOTIFY handledChanged)
    Q_PROPERTY(QVariantList attention READ attentionValue NOTIFY attentionChanged)
    Q_PROPERTY(int lastSessionMinutes READ lastSessionMinutes NOTIFY lastSessionMinutesChanged)
    Q_PROPERTY(bool showReport READ showReport WRITE setShowReport NOTIFY showReportChanged)
    // Why part of the period's sources was not read (say, mail without a
    // Composio key), for the report; empty when everything was read.
    Q_PROPERTY(QString sourceNote READ sourceNote NOTIFY sourceNoteChanged)

public:
    struct Choice {
        QUuid id;
        QString label;
        QString explanation;
        bool isRecommended = false;
        std::optional<QString> executionPlan;
    };
    struct HandledItem {
        QUuid id;
        QString summary;
        QString action;
    };
    struct AttentionItem {
        QUuid id;
        QString title;
        QString context;
        QList<Choice> choices;
    };

    static constexpr double pollSeconds = 90;
    static constexpr int maxItems = 8;

    static SolmEngine& shared();
    // The hub's engine becomes the shared one; nullptr goes back to a lazy one.
    static void setShared(SolmEngine* engine);
    static SolmEngine* create(QQmlEngine*, QJSEngine*);

    // No default argument: QML must build this singleton through create(),
    // which hands it the shared engine.
    explicit SolmEngine(QObject* parent);
    ~SolmEngine() override;

    // ---- what the engine is made of (defaults: the program's own) ---------
    void setClock(Clock* clock) { m_clock = clock; }
    Clock& clock() const;
    using InboundFetch = std::function<QCoro::Task<QList<SolmSources::Inbound>>(int maxResults)>;
    void setInboundFetch(InboundFetch fetch) { m_fetch = std::move(fetch); }
    void setDoNotDisturb(DoNotDisturb* dnd) { m_dnd = dnd; }
    DoNotDisturb& doNotDisturb();
    // Called after every start and stop to report this device's status.
    void setPresencePublisher(std::function<void()> publish) { m_publishPresence = std::move(publish); }
    void setVitals(VitalsEngine* vitals) { m_vitals = vitals; }
    // Hands an approved to-do to the task engine.
    void setTaskRunner(std::function<void(TodoTask*)> run) { m_runTask = std::move(run); }
    ModelContainer* container() const { return m_container; }
    void setContainer(ModelContainer* container);

    // ---- observed state ---------------------------------------------------------
    bool isActive() const { return m_isActive; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    const QList<HandledItem>& handled() const { return m_handled; }
    const QList<AttentionItem>& attention() const { return m_attention; }
    int lastSessionMinutes() const { return m_lastSessionMinutes; }
    bool showReport() const { return m_showReport; }
    void setShowReport(bool show);
    const QString& sourceNote() const { return m_sourceNote; }
    // Where the engine learns why its sources cannot be read (default: the
    // mail source's own check).
    void setSourceCheck(std::function<std::optional<QString>()> check) { m_sourceCheck = std::move(check); }
    const QSet<QString>& processedIDs() const { return m_processed; }
    bool isPolling() const { return m_pollRunning; }

    // ---- operations -------------------------------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // Removes the item; a choice with a plan becomes a broad to-do. Does
    // nothing for an item no longer waiting (a second tap).
    void approve(const AttentionItem& item, const Choice& choice);
    Q_INVOKABLE void approve(const QString& itemId, const QString& choiceId);
    Q_INVOKABLE void loadSampleReport();

    // ---- the choice generator ---------------------------------------------------------
    static Choice makeChoice(const QJsonObject& entry);
    static Choice fallbackChoice();
    static Choice deferralChoice();
    static QJsonObject choicesTool();
    static QJsonObject choicesRequestBody(const QString& model, const SolmSources::Inbound& item);
    // The choices of a reply body; throws the parser's error for a body that
    // is not JSON.
    static QList<Choice> parseChoices(const QByteArray& body);
    static QCoro::Task<QList<Choice>> generateChoices(SolmSources::Inbound item, QString apiKey, QString model);

    static QVariantMap toVariant(const Choice& choice);

signals:
    void sourceNoteChanged();
    void isActiveChanged();
    void startedAtChanged();
    void handledChanged();
    void attentionChanged();
    void lastSessionMinutesChanged();
    void showReportChanged();
    // One poll has ended (tests).
    void pollFinished();

private:
    void setSourceNote(const QString& note);
    QVariant startedAtValue() const;
    QVariantList handledValue() const;
    QVariantList attentionValue() const;
    void setActive(bool active);
    void setStartedAt(const std::optional<QDateTime>& at);
    void setLastSessionMinutes(int minutes);
    void setHandled(QList<HandledItem> items);
    void setAttention(QList<AttentionItem> items);
    void publishPresence();
    void recordSession();
    void schedulePoll(quint64 generation, double seconds);

    static QCoro::Task<> pollTask(QPointer<SolmEngine> self, quint64 generation);

    bool m_isActive = false;
    std::optional<QDateTime> m_startedAt;
    QList<HandledItem> m_handled;
    QList<AttentionItem> m_attention;
    int m_lastSessionMinutes = 0;
    bool m_showReport = false;
    QSet<QString> m_processed;
    ModelContainer* m_container = nullptr;

    Clock* m_clock = nullptr;
    InboundFetch m_fetch;
    std::function<std::optional<QString>()> m_sourceCheck;
    QString m_sourceNote;
    DoNotDisturb* m_dnd = nullptr;
    std::unique_ptr<DoNotDisturb> m_ownDnd;
    std::function<void()> m_publishPresence;
    VitalsEngine* m_vitals = nullptr;
    std::function<void(TodoTask*)> m_runTask;
    bool m_pollRunning = false;
    quint64 m_pollGeneration = 0;
    std::shared_ptr<ClockTimer> m_pollTimer;
};

} // namespace ovik
