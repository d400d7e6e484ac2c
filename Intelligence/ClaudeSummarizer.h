#pragma once

#include "Intelligence/Summarizer.h"
#include "Intelligence/SummarizerError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace ovik {

// Meeting notes from the Anthropic Messages API through one forced tool
// call, record_meeting_notes. Its prompts, notes decoder and summary renderer
// are shared with OpenAISummarizer.
class ClaudeSummarizer : public Summarizer {
public:
    // The tool input as the model sends it.
    struct NotesToolInput {
        struct Section {
            QString heading;
            QList<QString> bullets;
        };
        struct ActionItem {
            QString text;
            std::optional<QString> assigneeName;
            std::optional<QString> due;
        };

        QString title;
        std::optional<QString> tldr;
        std::optional<QList<Section>> sections;
        std::optional<QString> summaryMarkdown;
        std::optional<QList<QString>> decisions;
        std::optional<QList<ActionItem>> actionItems;
        std::optional<QList<QString>> openQuestions;
        std::optional<QString> enhancedNotesMarkdown;

        // Throws llm::JsonDecodingError when a required key is missing or a
        // key holds another type; JSON null counts as absent.
        static NotesToolInput decode(const QJsonObject& object);
        static NotesToolInput decode(const QByteArray& json);
    };

    // The shared session when `urlSession` is null.
    ClaudeSummarizer(QString apiKey, QString model, QUrl endpoint,
                     QString anthropicVersion = QStringLiteral("2023-06-01"), int maxTokens = 8192,
                     QNetworkAccessManager* urlSession = nullptr);

    QString apiKey;
    QString model;
    QUrl endpoint;
    QString anthropicVersion;
    int maxTokens;
    QNetworkAccessManager* urlSession;
    double timeoutSeconds = 60;

    QCoro::Task<MeetingNotes> summarize(AttributedTranscript transcript,
                                        std::optional<QString> roughNotes,
                                        NoteStyle style) const override;

    // A due-date text as an internet date-time (2026-03-06T09:00:00Z, with
    // its offset), else a "yyyy-MM-dd" day at local midnight; nothing for an
    // absent, empty or unreadable text.
    static std::optional<QDateTime> parseDue(const std::optional<QString>& text);

    static QString systemPrompt(NoteStyle style);
    static QString userText(const AttributedTranscript& transcript,
                            const std::optional<QString>& roughNotes, NoteStyle style,
                            const QDateTime& now);
    static QJsonObject tool(NoteStyle style);
    static QJsonObject requestBody(const QString& model, int maxTokens,
                                   const AttributedTranscript& transcript,
                                   const std::optional<QString>& roughNotes, NoteStyle style,
                                   const QDateTime& now);

    static MeetingNotes buildNotes(const NotesToolInput& input, NoteStyle style,
                                   const std::optional<QString>& roughNotes);
    static QString renderSummary(const NotesToolInput& input);
};

} // namespace ovik
