#pragma once

#include "Store/ProposalRecord.h"
#include <QJsonObject>

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace ovik {

// An action offered after reading an inbound message: a calendar event or a
// dated to-do, with its parameters as one JSON object text.
class ActionProposal : public ProposalRecord {
    Q_OBJECT
    Q_PROPERTY(QUuid uid READ uid WRITE setUid NOTIFY uidChanged)
    Q_PROPERTY(QString kindRaw READ kindRaw WRITE setKindRaw NOTIFY kindRawChanged)
    Q_PROPERTY(QString sourceRaw READ sourceRaw WRITE setSourceRaw NOTIFY sourceRawChanged)
    Q_PROPERTY(QString sender READ sender WRITE setSender NOTIFY senderChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY subjectChanged)
    Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY summaryChanged)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(QString payloadJSON READ payloadJSON WRITE setPayloadJSON NOTIFY payloadJSONChanged)
    Q_PROPERTY(QString stateRaw READ stateRaw WRITE setStateRaw NOTIFY stateRawChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QVariant resolvedAt READ resolvedAtVariant NOTIFY resolvedAtChanged)
    Q_PROPERTY(QVariant note READ noteVariant NOTIFY noteChanged)
public:
    static constexpr int modelIndex = 9;
    // Attribute indexes, in schema order.
    struct Attr {
        enum : int { uid, kindRaw, sourceRaw, sender, subject, summary, question, payloadJSON, stateRaw, createdAt, resolvedAt, note };
    };

    // A new proposal: fresh uid, state "proposed", created now, unresolved.
    // Not inserted.
    ActionProposal(const QString& kindRaw, const QString& sourceRaw, const QString& sender, const QString& subject,
                   const QString& summary, const QString& question, const QString& payloadJSON);

    static const ModelInfo& staticModelInfo();

    QString kindRaw() const;
    void setKindRaw(const QString& value);
    QString sender() const;
    void setSender(const QString& value);
    QString subject() const;
    void setSubject(const QString& value);
    QString summary() const;
    void setSummary(const QString& value);
    QString question() const;
    void setQuestion(const QString& value);
    QString payloadJSON() const;
    void setPayloadJSON(const QString& value);
    std::optional<QDateTime> resolvedAt() const;
    void setResolvedAt(const std::optional<QDateTime>& value);
    std::optional<QString> note() const;
    void setNote(const std::optional<QString>& value);

    // For the views (QML).
    QVariant resolvedAtVariant() const; // null when absent
    QVariant noteVariant() const; // null when absent

    // The parameters decoded from `payloadJSON`; empty when it is not a
    // JSON object. Computed on every read.
    QJsonObject payload() const;
    // A member of `payload` that is a number without fractional part
    // (30 and 30.0, not 30.5 or "30").
    std::optional<qint64> payloadInteger(const QString& member) const;

signals:
    void uidChanged();
    void kindRawChanged();
    void sourceRawChanged();
    void senderChanged();
    void subjectChanged();
    void summaryChanged();
    void questionChanged();
    void payloadJSONChanged();
    void stateRawChanged();
    void createdAtChanged();
    void resolvedAtChanged();
    void noteChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    explicit ActionProposal(Materialize);

    QString m_kindRaw;
    QString m_sender;
    QString m_subject;
    QString m_summary;
    QString m_question;
    QString m_payloadJSON;
    std::optional<QDateTime> m_resolvedAt;
    std::optional<QString> m_note;
};

} // namespace ovik
