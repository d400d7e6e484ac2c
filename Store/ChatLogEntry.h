#pragma once

#include "Store/StoredObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace ovik {

// One stored chat turn. A conversation is the set of entries with one
// `conversationId`, in `createdAt` order.
class ChatLogEntry : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QString roleRaw READ roleRaw WRITE setRoleRaw NOTIFY roleRawChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(QVariant projectName READ projectNameVariant NOTIFY projectNameChanged)
    Q_PROPERTY(QVariant imageData READ imageDataVariant NOTIFY imageDataChanged)
    Q_PROPERTY(bool isFailure READ isFailure WRITE setIsFailure NOTIFY isFailureChanged)
public:
    static constexpr int modelIndex = 6;
    // Attribute indexes, in schema order.
    struct Attr {
        enum : int { roleRaw, text, createdAt, conversationId, projectName, imageData, isFailure };
    };

    ChatLogEntry(const QString& roleRaw, const QString& text, const QString& conversationId,
                 const std::optional<QString>& projectName, const std::optional<QByteArray>& imageData,
                 const QDateTime& createdAt);

    static const ModelInfo& staticModelInfo();

    QString roleRaw() const;
    void setRoleRaw(const QString& value);
    QString text() const;
    void setText(const QString& value);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& value);
    QString conversationId() const;
    void setConversationId(const QString& value);
    std::optional<QString> projectName() const;
    void setProjectName(const std::optional<QString>& value);
    std::optional<QByteArray> imageData() const;
    void setImageData(const std::optional<QByteArray>& value);
    // An assistant turn that tells why no answer came (the chat offers no
    // "Save as note" under it). Added after the first six properties: a
    // store written before has the column added, false in its rows, and an
    // older program reads on without it.
    bool isFailure() const;
    void setIsFailure(bool value);

    // For the views (QML).
    QVariant projectNameVariant() const; // null when absent
    QVariant imageDataVariant() const; // null when absent

    // Every role other than "user" is the assistant.
    bool isUser() const { return roleRaw() == QLatin1String("user"); }

    // Files a conversation into a project: every entry with
    // `conversationId` takes the trimmed name; an empty name changes nothing.
    // The caller saves.
    static void fileConversation(ModelContext* context, const QString& conversationId, const QString& projectName);

signals:
    void roleRawChanged();
    void textChanged();
    void createdAtChanged();
    void conversationIdChanged();
    void projectNameChanged();
    void imageDataChanged();
    void isFailureChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    explicit ChatLogEntry(Materialize);

    QString m_roleRaw;
    QString m_text;
    QDateTime m_createdAt;
    QString m_conversationId;
    std::optional<QString> m_projectName;
    std::optional<QByteArray> m_imageData;
    bool m_isFailure = false;
};

} // namespace ovik
