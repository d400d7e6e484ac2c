/*
 * Declares the segment model with its schema indexes, typed accessors and QML properties. Reads
 * through the getters are observed and writes through the setters notify, while startValue()
 * bypasses observation. The values live in plain fields, and the speaker lives in a relationship
 * slot of the base class.
 */
#pragma once

#include "Store/StoredObject.h"
#include "Core/CaptureTypes.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace ovik {

// A forward declaration is enough here because the header handles speakers by pointer.
class SpeakerRecord;

// One transcript segment of a recording session, with an optional named
// speaker (left in place when the segment is deleted).
class StoredSegment : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double start READ start WRITE setStart NOTIFY startChanged)
    Q_PROPERTY(double end READ end WRITE setEnd NOTIFY endChanged)
    Q_PROPERTY(QString channelRaw READ channelRaw WRITE setChannelRaw NOTIFY channelRawChanged)
    Q_PROPERTY(QVariant speakerKey READ speakerKeyVariant NOTIFY speakerKeyChanged)
    Q_PROPERTY(bool isFinal READ isFinal WRITE setIsFinal NOTIFY isFinalChanged)
    Q_PROPERTY(QObject* speaker READ speakerObject NOTIFY speakerChanged)
public:
    // Relationships of other models refer to this model by this number, so it must stay unique
    // among the models.
    static constexpr int modelIndex = 2;
    // Attribute indexes, in schema order.
    struct Attr {
        // The order must match the property list in staticModelInfo(), and the count must match
        // the offset used in emitPropertyChanged().
        enum : int { text, start, end, channelRaw, speakerKey, isFinal };
    };
    // Relationship indexes.
    struct Rel {
        enum : int { speaker };
    };

    StoredSegment(const QString& text, double start, double end, CaptureChannel channel,
                  const std::optional<QString>& speakerKey, bool isFinal);

    static const ModelInfo& staticModelInfo();

    QString text() const;
    void setText(const QString& value);
    double start() const;
    void setStart(double value);
    double end() const;
    // Neither this nor setStart() compares the two ends, so keeping them in order is up to the
    // caller.
    void setEnd(double value);
    QString channelRaw() const;
    // Takes any text; it is not checked against the channels' raw names.
    void setChannelRaw(const QString& value);
    std::optional<QString> speakerKey() const;
    void setSpeakerKey(const std::optional<QString>& value);
    bool isFinal() const;
    void setIsFinal(bool value);
    SpeakerRecord* speaker() const;
    void setSpeaker(SpeakerRecord* value);

    // For the views (QML).
    QVariant speakerKeyVariant() const; // null when absent
    // Typed as QObject so that QML can use it without knowing the model class.
    QObject* speakerObject() const;

    // `start` without registering the read (for sorting).
    double startValue() const { return m_start; }

signals:
    void textChanged();
    void startChanged();
    void endChanged();
    void channelRawChanged();
    void speakerKeyChanged();
    void isFinalChanged();
    void speakerChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    // Private, so loading goes through the materialize function in staticModelInfo().
    explicit StoredSegment(Materialize);

    QString m_text;
    double m_start = 0;
    double m_end = 0;
    QString m_channelRaw;
    // No key and an empty key are different values.
    std::optional<QString> m_speakerKey;
    bool m_isFinal = false;
};

} // namespace ovik
