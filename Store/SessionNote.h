#pragma once

#include "Store/StoredObject.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace ovik {

// The notes of one recording session: the rough notes typed while recording
// and what the final pass made (summary, enhanced notes, decisions and action
// items as JSON).
class SessionNote : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QString roughMarkdown READ roughMarkdown WRITE setRoughMarkdown NOTIFY roughMarkdownChanged)
    Q_PROPERTY(QVariant enhancedMarkdown READ enhancedMarkdownVariant NOTIFY enhancedMarkdownChanged)
    Q_PROPERTY(QVariant summaryMarkdown READ summaryMarkdownVariant NOTIFY summaryMarkdownChanged)
    Q_PROPERTY(QVariant decisionsJSON READ decisionsJSONVariant NOTIFY decisionsJSONChanged)
    Q_PROPERTY(QVariant actionItemsJSON READ actionItemsJSONVariant NOTIFY actionItemsJSONChanged)
public:
    static constexpr int modelIndex = 4;
    // Attribute indexes, in schema order.
    struct Attr {
        enum : int { roughMarkdown, enhancedMarkdown, summaryMarkdown, decisionsJSON, actionItemsJSON };
    };

    explicit SessionNote(const QString& roughMarkdown);

    static const ModelInfo& staticModelInfo();

    QString roughMarkdown() const;
    void setRoughMarkdown(const QString& value);
    std::optional<QString> enhancedMarkdown() const;
    void setEnhancedMarkdown(const std::optional<QString>& value);
    std::optional<QString> summaryMarkdown() const;
    void setSummaryMarkdown(const std::optional<QString>& value);
    std::optional<QByteArray> decisionsJSON() const;
    void setDecisionsJSON(const std::optional<QByteArray>& value);
    std::optional<QByteArray> actionItemsJSON() const;
    void setActionItemsJSON(const std::optional<QByteArray>& value);

    // For the views (QML).
    QVariant enhancedMarkdownVariant() const; // null when absent
    QVariant summaryMarkdownVariant() const; // null when absent
    QVariant decisionsJSONVariant() const; // null when absent
    QVariant actionItemsJSONVariant() const; // null when absent

signals:
    void roughMarkdownChanged();
    void enhancedMarkdownChanged();
    void summaryMarkdownChanged();
    void decisionsJSONChanged();
    void actionItemsJSONChanged();

protected:
    void emitPropertyChanged(int property) override;

private:
    explicit SessionNote(Materialize);

    QString m_roughMarkdown;
    std::optional<QString> m_enhancedMarkdown;
    std::optional<QString> m_summaryMarkdown;
    std::optional<QByteArray> m_decisionsJSON;
    std::optional<QByteArray> m_actionItemsJSON;
};

} // namespace ovik
