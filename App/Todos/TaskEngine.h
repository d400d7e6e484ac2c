#pragma once

#include "Core/OvikError.h"
#include "Store/TaskTypes.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class ModelContext;
class TodoTask;

// Carries out to-dos within the autonomy level the user chose: classifies a
// to-do with the language model, runs one whose action kind the level
// allows (research and draft answered by the model, send and broad handed
// to the outside agent `codex`), and at start-up classifies again the open
// to-dos whose classification failed.
//
// The engine never decides when a to-do runs: run() refuses what the level
// forbids and classify() never runs what it classified. One shared
// instance, on the main thread; `runningCount` counts the runs whose work is
// under way.
class TaskEngine : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Store/TodoTask.h")
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int runningCount READ runningCount NOTIFY runningCountChanged)

public:
    // A research or draft to-do was run while the account has no Anthropic
    // credential.
    class TaskError : public OvikError {
    public:
        enum class Case { noKey = 1 };
        static TaskError noKey();
        Case kind() const noexcept { return Case(code()); }

    private:
        explicit TaskError(Case kind);
    };

    static TaskEngine& shared();
    // Replaces the shared engine (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(TaskEngine* engine);
    static TaskEngine* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance from
    // create() instead of making one of its own.
    explicit TaskEngine(QObject* parent);
    ~TaskEngine() override;

    int runningCount() const { return m_runningCount; }

    // Starts the to-do when the autonomy level in force allows its kind and
    // no run of the same to-do (by uid) is in flight; otherwise nothing
    // changes. Returns at once.
    Q_INVOKABLE void run(ovik::TodoTask* task);
    bool isRunning(const QUuid& uid) const { return m_inFlight.contains(uid); }

    // Classifies the to-do; every outcome is written onto it. Never throws.
    QCoro::Task<> classify(TodoTask* task);
    // The same, started from the event loop for callers that do not wait
    // (the views' quick add).
    Q_INVOKABLE void classifyLater(ovik::TodoTask* task);

    // Classifies again, one after another, the open to-dos whose rationale
    // says that an earlier classification failed. Returns at once.
    void retryFailedClassifications(ModelContext* context);

    // Asks the relay for its debounced push (3 seconds) through the hook
    // the relay installs; nothing without one.
    using PushScheduler = std::function<void(double seconds)>;
    void setPushScheduler(PushScheduler scheduler);
    void requestPush() const;

    // The rationale prefixes of a failed classification.
    static const QStringList& failedClassificationPrefixes();
    // The prompt of a research or draft run, in English.
    static QString modelPrompt(TaskActionKind kind, const QString& title, const QString& detail);
    // The language-model answer of a research or draft to-do. Throws
    // TaskError::noKey without a credential, else what the chat client throws.
    static QCoro::Task<QString> modelResult(TaskActionKind kind, QString title, QString detail);
    // How a failure is shown on a to-do: the credit message for an empty
    // credit balance, else the first 140 characters of the description.
    static QString errorText(const std::exception_ptr& error);
    // The model name of classification and runs: `chatModel`, default
    // "claude-sonnet-5".
    static QString chatModel();
    static QString noKeyText();
    static QString startingText();

    // Saves the context the to-do belongs to; a failed save is ignored.
    static void save(TodoTask& task);

signals:
    void runningCountChanged();
    // A run ended with the to-do done; the notch celebrates with the title.
    void runDone(const QString& title);

private:
    friend struct TaskEngineWork;
    void raiseRunning();
    void lowerRunning();
    void endRun(const QUuid& uid) { m_inFlight.remove(uid); }

    int m_runningCount = 0;
    QSet<QUuid> m_inFlight;
    PushScheduler m_push;
};

} // namespace ovik
