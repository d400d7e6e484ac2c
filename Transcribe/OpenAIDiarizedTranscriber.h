#pragma once

#include "Transcribe/OpenAITranscriptionError.h"
#include "Transcribe/Transcriber.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace ovik {

// Sends one channel file to the OpenAI audio transcription service for
// speaker-separated JSON and maps the reply into a transcript whose segments
// carry the service's speaker labels. Recordings beyond the upload limits are
// cut into slices that are sent at once and joined.
//
// A value: every call works on its own copy, so a call goes on to its end
// when the transcriber it was made from is gone.
struct OpenAIDiarizedTranscriber : public FinalTranscriber {
    static constexpr qint64 uploadLimit = 26214400;        // bytes
    static constexpr double singleRequestSeconds = 1320;
    static constexpr double requestTimeout = 600;          // seconds
    static constexpr qint64 sliceTargetBytes = 20971520;   // aimed at per slice

    QString apiKey;
    QString model;
    QUrl endpoint;
    // The session handed to the upload function: the application's shared
    // session when null; one given here must outlive every call.
    QNetworkAccessManager* urlSession = nullptr;

    OpenAIDiarizedTranscriber(QString apiKey, QString model, QUrl endpoint,
                              QNetworkAccessManager* urlSession = nullptr);

    // The default endpoint: the host from the setting "openAIHost"
    // (the real service when absent) with the path /v1/audio/transcriptions.
    static QUrl defaultEndpoint();

    QCoro::Task<Transcript> transcribe(QString fileURL, CaptureChannel channel, TranscriptHints hints) const override;

    // One request for one file (the whole recording or one slice).
    QCoro::Task<Transcript> transcribeSingle(QString fileURL, CaptureChannel channel, TranscriptHints hints) const;
    // Slices a long or large recording, sends all slices at once and joins them.
    QCoro::Task<Transcript> transcribeChunked(QString fileURL, CaptureChannel channel, TranscriptHints hints,
                                              qint64 bytes, double seconds) const;

    struct SlicePlan {
        int count = 1;
        double length = 0;
    };
    static SlicePlan planSlices(qint64 bytes, double seconds);

    static QByteArray multipartBody(const QString& boundary, const QString& fileName, const QByteArray& fileData,
                                    const QString& model, const std::optional<QString>& language);
    static QString contentType(const QString& fileName);
    static QList<Transcript::Segment> collapseRepeatedSegments(QList<Transcript::Segment> segments);
    static QString collapseRepeatedSentences(const QString& text);
    static QString apiErrorMessage(const QByteArray& body);
    // Decodes a diarized reply; throws OpenAITranscriptionError(decoding).
    static Transcript mapResponse(const QByteArray& body, CaptureChannel channel);
};

} // namespace ovik
