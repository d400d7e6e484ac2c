/*
 * Declares the stored reply proposal as a Qt object whose properties views can bind to. Accessors
 * for the reply's own fields are declared here, while those for uid, source, state and creation
 * time come from ProposalRecord, though the properties and signals for them are repeated in this
 * class. The optional fields appear twice: as std::optional for C++ code and as a read-only
 * QVariant property for QML, so a view cannot set them through the property.
 */
#pragma once

#include "Store/ProposalRecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace ovik {

// A drafted reply (a Slack thread reply or an e-mail) waiting for the user's
// approval. `sourceRaw` and `stateRaw` are plain texts.
class ReplyProposal : public ProposalRecord {
    Q_OBJECT
    Q_PROPERTY(QUuid uid READ uid WRITE setUid NOTIFY uidChanged)
    Q_PROPERTY(QString sourceRaw READ sourceRaw WRITE setSourceRaw NOTIFY sourceRawChanged)
    Q_PROPERTY(QString channel READ channel WRITE setChannel NOTIFY channelChanged)
    Q_PROPERTY(QString threadTs READ threadTs WRITE setThreadTs NOTIFY threadTsChanged)
    Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY authorChanged)
    Q_PROPERTY(QString original READ original WRITE setOriginal NOTIFY originalChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QVariant subject READ subjectVariant NOTIFY subjectChanged)
    Q_PROPERTY(QString stateRaw READ stateRaw WRITE setStateRaw NOTIFY stateRawChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QVariant sentAt READ sentAtVariant NOTIFY sentAtChanged)
public:
    // Copied into the index of the model description; RecordingSession uses 0, and two models must
    // not share a number.
    static constexpr int modelIndex = 8;
    // Attribute indexes, in schema order.
    struct Attr {
        // These numbers are positions in the property list of staticModelInfo, so reordering one
        // without the other would tie an accessor to the wrong column.
        enum : int { uid, sourceRaw, channel, threadTs, author, original, draft, subject, stateRaw, createdAt, sentAt };
    };

    // A new proposal: fresh uid, state "proposed", created now, no subject
    // and not sent. Not inserted.
    ReplyProposal(const QString& sourceRaw, const QString& channel, const QString& threadTs, const QString& author,
                  const QString& original, const QString& draft);

    static const ModelInfo& staticModelInfo();

    QString channel() const;
    void setChannel(const QString& value);
    QString threadTs() const;
    void setThreadTs(const QString& value);
    QString author() const;
    void setAuthor(const QString& value);
    QString original() const;
    void setOriginal(const QString& value);
    QString draft() const;
    void setDraft(const QString& value);
    std::optional<QString> subject() const;
    void setSubject(const std::optional<QString>& value);
    std::optional<QDateTime> sentAt() const;
    void setSentAt(const std::optional<QDateTime>& value);

    // For the views (QML).
    QVariant subjectVariant() const; // null when absent
    QVariant sentAtVariant() const; // null when absent

signals:
    void uidChanged();
    void sourceRawChanged();
    void channelChanged();
    void threadTsChanged();
    void authorChanged();
    void originalChanged();
    void draftChanged();
    void subjectChanged();
    void stateRawChanged();
    void createdAtChanged();
    void sentAtChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    // Used by the materialize function in staticModelInfo, which may call it although it is
    // private because it is defined inside a member function. It fills in none of the fields
    // below.
    explicit ReplyProposal(Materialize);

    QString m_channel;
    QString m_threadTs;
    QString m_author;
    QString m_original;
    QString m_draft;
    // Absent and empty are different values here: no subject at all is std::nullopt, not an empty
    // text.
    std::optional<QString> m_subject;
    std::optional<QDateTime> m_sentAt;
};

} // namespace ovik
