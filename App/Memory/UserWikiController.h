#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

class MemoryFact;
class RecordingSession;

// The user wiki page: the biography the language model writes from the
// user's memories and meetings, kept per account in the settings and as
// Wiki.md in the notes folder's Wiki subfolder. GUI thread only.
class UserWikiController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ownerName READ ownerName NOTIFY changed)
    Q_PROPERTY(QString markdown READ markdown NOTIFY changed)
    Q_PROPERTY(bool hasPage READ hasPage NOTIFY changed)
    Q_PROPERTY(QString richText READ richText NOTIFY changed)
    Q_PROPERTY(QString generatedLine READ generatedLine NOTIFY changed)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static constexpr const char* markdownKey = "userWikiMarkdown";
    static constexpr const char* generatedAtKey = "userWikiGeneratedAt";

    explicit UserWikiController(QObject* parent = nullptr);
    ~UserWikiController() override;

    QString ownerName() const;
    QString markdown() const { return m_markdown; }
    bool hasPage() const { return !m_markdown.trimmed().isEmpty(); }
    QString richText() const { return inlineMarkdownToHtml(m_markdown); }
    QString generatedLine() const;
    // A generation runs for the program: a view made while one runs shows
    // it, and its page is kept when it arrives even if the view that asked
    // for it is gone.
    bool isGenerating() const;
    QString errorText() const { return m_errorText.value_or(QString()); }

    // Restores the kept page of the current account.
    Q_INVOKABLE void loadKept();
    // Asks the model for a new page from the hub's store.
    Q_INVOKABLE void generate();
    void generate(const QString& ownerName, const QList<MemoryFact*>& facts, const QList<RecordingSession*>& sessions);
    // Keeps a generated page: shown, stored for the account, written to Wiki.md.
    void keepResult(const QString& markdown);
    // Stores a page for `accountId` and writes Wiki.md, with no view.
    static void storePage(const QString& markdown, const QString& accountId);
    void fail(const QString& message);

    // Inline Markdown (strong, emphasis, inline code, links) as rich text;
    // everything else escaped and shown as written, every line break kept.
    static QString inlineMarkdownToHtml(const QString& markdown);

signals:
    void changed();

private:
    QString m_markdown;
    double m_generatedAt = 0;
    std::optional<QString> m_errorText;
};

} // namespace ovik
