#pragma once

#include "Intelligence/Summarizer.h"
#include "Intelligence/SummarizerError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace ovik {

// Meeting notes from the OpenAI Responses API in JSON-object mode, with the
// Anthropic summarizer's prompts, decoder and renderer.
class OpenAISummarizer : public Summarizer {
public:
    // The shared session when `urlSession` is null.
    OpenAISummarizer(QString apiKey, QString model, QUrl endpoint, int maxOutputTokens = 8192,
                     QNetworkAccessManager* urlSession = nullptr);

    QString apiKey;
    QString model;
    QUrl endpoint;
    int maxOutputTokens;
    QNetworkAccessManager* urlSession;
    double timeoutSeconds = 60;

    QCoro::Task<MeetingNotes> summarize(AttributedTranscript transcript,
                                        std::optional<QString> roughNotes,
                                        NoteStyle style) const override;

    // The JSON contract appended to the user text.
    static QString jsonContract();
    static QJsonObject requestBody(const QString& model, int maxOutputTokens,
                                   const AttributedTranscript& transcript,
                                   const std::optional<QString>& roughNotes, NoteStyle style,
                                   const QDateTime& now);
};

// Asks `primary`, and when that fails for any reason, `fallback` with the
// same arguments. Notes the fallback made carry the primary's failure
// (`firstServiceFailure`), so that a refused key behind them can be told.
// When both fail, a SummarizersFailedError with both, whatever the primary
// met (a refused key or used-up credit too): what each service met is told,
// and the fallback's trouble decides whether waiting can mend it.
class FallbackSummarizer : public Summarizer {
public:
    FallbackSummarizer(std::shared_ptr<const Summarizer> primary,
                       std::shared_ptr<const Summarizer> fallback);

    std::shared_ptr<const Summarizer> primary;
    std::shared_ptr<const Summarizer> fallback;

    QCoro::Task<MeetingNotes> summarize(AttributedTranscript transcript,
                                        std::optional<QString> roughNotes,
                                        NoteStyle style) const override;
};

} // namespace ovik
