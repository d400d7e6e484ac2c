/*
 * Builds each kind of transcription failure through a named factory, which is the only way in
 * because the constructor is private. A factory writes the complete English description first and
 * then stores the raw values behind it, so a caller can show the text or inspect the numbers.
 * Values that do not belong to a kind keep their defaults of zero or empty.
 */
#include "Transcribe/OpenAITranscriptionError.h"

namespace ovik {

OpenAITranscriptionError OpenAITranscriptionError::tooLarge(qint64 bytes, qint64 limit)
{
    // MB means 1048576 bytes here. A 27262976-byte chunk against a limit of 26214400 reads "26.0
    // MB, over the 25 MB"; the limit is cut to whole megabytes.
    const QString text = QString::asprintf("An audio chunk is %.1f MB, over the %d MB OpenAI upload limit.",
                                           double(bytes) / 1048576.0, int(limit / 1048576));
    OpenAITranscriptionError e(fileTooLarge, text);
    e.m_bytes = bytes;
    e.m_limit = limit;
    return e;
}

OpenAITranscriptionError OpenAITranscriptionError::transportError(const QString& underlying)
{
    OpenAITranscriptionError e(transport, QStringLiteral("Network error contacting OpenAI: ") + underlying);
    e.m_detail = underlying;
    return e;
}

OpenAITranscriptionError OpenAITranscriptionError::apiError(int status, const QString& message)
{
    OpenAITranscriptionError e(api, QStringLiteral("OpenAI transcription failed (HTTP ") + QString::number(status)
                                        + QStringLiteral("): ") + message);
    // Stored apart from the text, so that callers can branch on the HTTP status without parsing
    // the description.
    e.m_status = status;
    e.m_detail = message;
    return e;
}

OpenAITranscriptionError OpenAITranscriptionError::decodingError(const QString& underlying)
{
    OpenAITranscriptionError e(decoding, QStringLiteral("Could not parse the OpenAI transcription response: ") + underlying);
    e.m_detail = underlying;
    return e;
}

OpenAITranscriptionError OpenAITranscriptionError::chunkingError(const QString& text)
{
    OpenAITranscriptionError e(chunking, QStringLiteral("Could not split the recording for transcription: ") + text);
    e.m_detail = text;
    return e;
}

OpenAITranscriptionError OpenAITranscriptionError::invalid()
{
    return OpenAITranscriptionError(invalidResponse, QStringLiteral("OpenAI returned a response that was not HTTP."));
}

} // namespace ovik
