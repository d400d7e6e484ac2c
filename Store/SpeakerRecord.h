/*
 * Declares a stored speaker whose name and colour are plain strings and whose email and embedding
 * may be absent. C++ callers get the last two as std::optional, while QML reads them as QVariant
 * and can write only name and colorHex through the properties. The accessors and
 * emitPropertyChanged share the indexes in Attr.
 */
#pragma once

#include "Store/StoredObject.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace ovik {

// A named speaker that transcript segments of any session may point to.
class SpeakerRecord : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString colorHex READ colorHex WRITE setColorHex NOTIFY colorHexChanged)
    Q_PROPERTY(QVariant email READ emailVariant NOTIFY emailChanged)
    Q_PROPERTY(QVariant embeddingData READ embeddingDataVariant NOTIFY embeddingDataChanged)
public:
    static constexpr int modelIndex = 3;
    // Attribute indexes, in schema order.
    struct Attr {
        // Counted from 0, so email is 2; inserting an entry before it moves it to 3, and the
        // property list in staticModelInfo has to move with it.
        enum : int { name, colorHex, email, embeddingData };
    };

    SpeakerRecord(const QString& name, const QString& colorHex, const std::optional<QString>& email = std::nullopt,
                  const std::optional<QByteArray>& embeddingData = std::nullopt);

    static const ModelInfo& staticModelInfo();

    QString name() const;
    void setName(const QString& value);
    QString colorHex() const;
    void setColorHex(const QString& value);
    std::optional<QString> email() const;
    void setEmail(const std::optional<QString>& value);
    std::optional<QByteArray> embeddingData() const;
    void setEmbeddingData(const std::optional<QByteArray>& value);

    // For the views (QML).
    QVariant emailVariant() const; // null when absent
    QVariant embeddingDataVariant() const; // null when absent

signals:
    void nameChanged();
    void colorHexChanged();
    void emailChanged();
    void embeddingDataChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    // Called by the materialize function in staticModelInfo, with both strings empty and both
    // optionals absent at first; private, so outside code has to supply a name and a colour.
    explicit SpeakerRecord(Materialize);

    QString m_name;
    QString m_colorHex;
    std::optional<QString> m_email;
    std::optional<QByteArray> m_embeddingData;
};

} // namespace ovik
