#pragma once

#include "Store/StoredObject.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ovik {

// The notes of one recording session: the rough notes typed while recording
// and what the final pass made (summary, enhanced notes, decisions and action
// items as JSON).
class SessionNote : public StoredObject {
    Q_OBJECT
    Q_PROPERTY(QString roughMarkdown READ roughMarkdown WRITE setRoughMarkdown NOTIFY roughMarkdownChanged)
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
