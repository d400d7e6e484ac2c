#pragma once

#include "Core/OvikError.h"

#include <QString>

namespace ovik {

// Failures of the cloud transcriber and of cutting a recording into slices.
// The description is English only.
class OpenAITranscriptionError : public OvikError {
public:
    enum Code { fileTooLarge = 0, transport = 1, api = 2, decoding = 3, chunking = 4, invalidResponse = 5 };
    static QString domainName() { return QStringLiteral("OpenAITranscriptionError"); }

    static OpenAITranscriptionError tooLarge(qint64 bytes, qint64 limit);
    // `underlying` is the localized description of the error behind it.
    static OpenAITranscriptionError transportError(const QString& underlying);
    static OpenAITranscriptionError apiError(int status, const QString& message);
    static OpenAITranscriptionError decodingError(const QString& underlying);
    static OpenAITranscriptionError chunkingError(const QString& text);
    static OpenAITranscriptionError invalid();

    Code kind() const { return Code(code()); }
    const QString& description() const { return message(); }
    int status() const { return m_status; }
    qint64 bytes() const { return m_bytes; }
    qint64 limit() const { return m_limit; }
    // The payload text (message of api, text of chunking, underlying description).
    const QString& detail() const { return m_detail; }

private:
    OpenAITranscriptionError(Code code, QString description) : OvikError(domainName(), code, std::move(description)) {}
    int m_status = 0;
    qint64 m_bytes = 0;
    qint64 m_limit = 0;
    QString m_detail;
};

} // namespace ovik
