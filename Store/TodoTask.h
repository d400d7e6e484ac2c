#pragma once

#include "Store/StoredObject.h"
#include "Store/TaskTypes.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace ovik {

// One to-do. Its state, action kind and urgency are kept as raw texts and
// read through typed views with the fallbacks open, manual and soon.
class TodoTask : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QUuid uid READ uid WRITE setUid NOTIFY uidChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString detail READ detail WRITE setDetail NOTIFY detailChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt NOTIFY updatedAtChanged)
    Q_PROPERTY(QString stateRaw READ stateRaw WRITE setStateRaw NOTIFY stateRawChanged)
    Q_PROPERTY(QString actionKindRaw READ actionKindRaw WRITE setActionKindRaw NOTIFY actionKindRawChanged)
    Q_PROPERTY(QString urgencyRaw READ urgencyRaw WRITE setUrgencyRaw NOTIFY urgencyRawChanged)
    Q_PROPERTY(QString autonomyRationale READ autonomyRationale WRITE setAutonomyRationale NOTIFY autonomyRationaleChanged)
    Q_PROPERTY(QVariant resultMarkdown READ resultMarkdownVariant NOTIFY resultMarkdownChanged)
    Q_PROPERTY(QString sourceRaw READ sourceRaw WRITE setSourceRaw NOTIFY sourceRawChanged)
    Q_PROPERTY(QVariant dueAt READ dueAtVariant NOTIFY dueAtChanged)
public:
    static constexpr int modelIndex = 5;
    // Attribute indexes, in schema order.
    struct Attr {
        enum : int { uid, title, detail, createdAt, updatedAt, stateRaw, actionKindRaw, urgencyRaw, autonomyRationale, resultMarkdown, sourceRaw, dueAt };
    };

    // A new open to-do with a fresh uid, urgency soon and no due date;
    // `createdAt` and `updatedAt` both take `createdAt`. Not inserted.
    TodoTask(const QString& title, const QString& detail, TaskActionKind actionKind,
             const QString& autonomyRationale, const QString& sourceRaw, const QDateTime& createdAt);

    static const ModelInfo& staticModelInfo();

    QUuid uid() const;
    void setUid(const QUuid& value);
    QString title() const;
    void setTitle(const QString& value);
    QString detail() const;
    void setDetail(const QString& value);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& value);
    QDateTime updatedAt() const;
    void setUpdatedAt(const QDateTime& value);
    QString stateRaw() const;
    void setStateRaw(const QString& value);
    QString actionKindRaw() const;
    void setActionKindRaw(const QString& value);
    QString urgencyRaw() const;
    void setUrgencyRaw(const QString& value);
    QString autonomyRationale() const;
    void setAutonomyRationale(const QString& value);
    std::optional<QString> resultMarkdown() const;
    void setResultMarkdown(const std::optional<QString>& value);
    QString sourceRaw() const;
    void setSourceRaw(const QString& value);
    std::optional<QDateTime> dueAt() const;
    void setDueAt(const std::optional<QDateTime>& value);

    // For the views (QML).
    QVariant resultMarkdownVariant() const; // null when absent
    QVariant dueAtVariant() const; // null when absent

    // Typed views; writing one changes only its raw text (not `updatedAt`).
    TaskState state() const;
    void setState(TaskState value);
    TaskActionKind actionKind() const;
    void setActionKind(TaskActionKind value);
    TaskUrgency urgency() const;
    void setUrgency(TaskUrgency value);

    // Whether the to-do may be carried out without the user at `level`.
    bool canRunAutonomously(AutonomyLevel level) const;
    // Moves `updatedAt` to now; saves nothing.
    void touch();

signals:
    void uidChanged();
    void titleChanged();
    void detailChanged();
    void createdAtChanged();
    void updatedAtChanged();
    void stateRawChanged();
    void actionKindRawChanged();
    void urgencyRawChanged();
    void autonomyRationaleChanged();
    void resultMarkdownChanged();
    void sourceRawChanged();
    void dueAtChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    explicit TodoTask(Materialize);

    QUuid m_uid;
    QString m_title;
    QString m_detail;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    QString m_stateRaw;
    QString m_actionKindRaw;
    QString m_urgencyRaw;
    QString m_autonomyRationale;
    std::optional<QString> m_resultMarkdown;
    QString m_sourceRaw;
    std::optional<QDateTime> m_dueAt;
};

} // namespace ovik
