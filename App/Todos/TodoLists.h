#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class ModelContext;
class QueryModel;
class TodoTask;

// The lists of a to-do view over live queries of the store's main context:
//
//  - the rail (`column` false): `mine` are the open to-dos (neither done,
//    failed nor trashed) that need the user, in the to-do order;
//    `suggestions` the companion's other open to-dos, newest created first;
//    `handled` the 8 to-dos the program ran to their end (failed, or done
//    with a result: one the user ticked off is done without one) updated
//    last;
//  - the column (`column` true): `mine` and `suggestions` split the same way
//    from every to-do that is neither done nor trashed; `completed` the 3
//    done to-dos updated last;
//  - both: `proposals`, the drafted replies waiting for approval, newest
//    first; `levelRaw` the level in force as the lists draw it.
//
// Everything is worked out again whenever the store changes, so a to-do
// moves between the lists as its kind, state or source changes; the level
// is read again also whenever Settings writes it.
class TodoLists : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool column READ column WRITE setColumn NOTIFY columnChanged)
    Q_PROPERTY(QVariantList mine READ mine NOTIFY listsChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY listsChanged)
    Q_PROPERTY(QVariantList handled READ handled NOTIFY listsChanged)
    Q_PROPERTY(QVariantList completed READ completed NOTIFY listsChanged)
    Q_PROPERTY(QVariantList proposals READ proposals NOTIFY listsChanged)
    Q_PROPERTY(int levelRaw READ levelRaw NOTIFY levelChanged)

public:
    explicit TodoLists(QObject* parent = nullptr);
    ~TodoLists() override;

    // The context to list; by default the main context of the hub's store.
    void setContext(ModelContext* context);

    bool column() const { return m_column; }
    void setColumn(bool column);

    QVariantList mine() const { return m_mine; }
    QVariantList suggestions() const { return m_suggestions; }
    QVariantList handled() const { return m_handled; }
    QVariantList completed() const { return m_completed; }
    QVariantList proposals() const { return m_proposals; }
    int levelRaw() const { return m_levelRaw; }

    QList<TodoTask*> mineTasks() const;
    QList<TodoTask*> suggestionTasks() const;
    QList<TodoTask*> handledTasks() const;
    QList<TodoTask*> completedTasks() const;

    // Quick add: a new open to-do of the user with the trimmed text as its
    // title, saved and handed to the task engine for classification. A text
    // of white space only adds nothing and gives false.
    Q_INVOKABLE bool add(const QString& draft);

    // Works the lists out now (also re-reads the level setting).
    Q_INVOKABLE void refresh();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void columnChanged();
    void listsChanged();
    void levelChanged();

private:
    void rebuild();
    // Splits what the queries hold now.
    void recompute();
    void readLevel();

    ModelContext* m_context = nullptr;
    bool m_column = false;
    bool m_complete = false;
    bool m_refreshing = false;
    std::unique_ptr<QueryModel> m_tasks;      // rail: open; column: not done nor trashed
    std::unique_ptr<QueryModel> m_finished;   // rail: every to-do; column: done
    std::unique_ptr<QueryModel> m_replies;
    QVariantList m_mine;
    QVariantList m_suggestions;
    QVariantList m_handled;
    QVariantList m_completed;
    QVariantList m_proposals;
    int m_levelRaw = 1;
};

// What a to-do row and the lists' headers need, for the views: the row's
// actions on one to-do and the texts and rules of what it shows.
class TodoActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("Store/TodoTask.h")

public:
    static TodoActions* create(QQmlEngine*, QJSEngine*);
    explicit TodoActions(QObject* parent = nullptr);

    // Complete: state done (also when it already is), touch, save, push.
    Q_INVOKABLE void complete(ovik::TodoTask* task) const;
    // Delete: state trashed, touch, save, push. The to-do stays stored.
    Q_INVOKABLE void trash(ovik::TodoTask* task) const;
    // Toss: hands the to-do to the task engine, which checks the level again.
    Q_INVOKABLE void toss(ovik::TodoTask* task) const;

    // The level a list draws its rows under: the stored `autonomyLevel`
    // when it is 0 to 4, else 1 (readOnly).
    Q_INVOKABLE static int storedLevelRaw();
    Q_INVOKABLE static QString levelTitle(int levelRaw);
    // Whether Toss is offered: the kind may run at the level and the state is open.
    Q_INVOKABLE static bool offersToss(const QString& actionKindRaw, const QString& stateRaw, int levelRaw);
    // Whether the needs-you marker shows: no Toss, kind manual, state open,
    // a rationale.
    Q_INVOKABLE static bool showsNeedsYou(const QString& actionKindRaw, const QString& stateRaw,
                                          const QString& rationale, int levelRaw);
    // {text, color} of a due date (null: no label), counted from the day of
    // `now` (the current time when not valid).
    Q_INVOKABLE static QVariantMap dueLabel(const QVariant& dueAt, const QVariant& now = QVariant());
    Q_INVOKABLE static QString urgencyTag(const QString& urgencyRaw);
    // "OVIK 제안 N" / "1 OVIK suggestion" / "N OVIK suggestions".
    Q_INVOKABLE static QString suggestionsLabel(int count);
    // How long ago a moment was at `reference` (now when not valid), in the
    // current language.
    Q_INVOKABLE static QString ago(const QDateTime& moment, const QDateTime& reference = QDateTime());
    // The typed state of a raw text (unknown texts read as open).
    Q_INVOKABLE static QString stateOf(const QString& stateRaw);
};

} // namespace ovik
