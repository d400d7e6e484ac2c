#pragma once

#include "Core/OvikError.h"

#include <QString>

#include <exception>

namespace ovik {

// The error of a meeting-note summarizer. `underlying()` holds the error an
// encoding, transport or decoding failure was caused by.
class SummarizerErrorBase : public OvikError {
public:
    enum class Case { encoding = 0, transport, api, decoding, invalidResponse, missingResult };

    Case kind() const noexcept { return Case(code()); }
    int status() const noexcept { return m_status; }
    const QString& apiMessage() const noexcept { return m_apiMessage; }
    const std::exception_ptr& underlying() const noexcept { return m_underlying; }

protected:
    SummarizerErrorBase(const QString& domain, Case kind, const QString& description,
                        std::exception_ptr underlying = nullptr, int status = 0,
                        QString apiMessage = QString())
        : OvikError(domain, int(kind), description),
          m_status(status), m_apiMessage(std::move(apiMessage)), m_underlying(std::move(underlying))
    {
    }

private:
    int m_status = 0;
    QString m_apiMessage;
    std::exception_ptr m_underlying;
};

// ClaudeSummarizerError; its last case is missingToolUse.
class ClaudeSummarizerError : public SummarizerErrorBase {
public:
    static ClaudeSummarizerError encoding(std::exception_ptr underlying);
    static ClaudeSummarizerError transport(std::exception_ptr underlying);
    static ClaudeSummarizerError api(int status, const QString& message);
    static ClaudeSummarizerError decoding(std::exception_ptr underlying);
    static ClaudeSummarizerError invalidResponse();
    static ClaudeSummarizerError missingToolUse();

private:
    using SummarizerErrorBase::SummarizerErrorBase;
};

// OpenAISummarizerError; its last case is missingJSON.
class OpenAISummarizerError : public SummarizerErrorBase {
public:
    static OpenAISummarizerError encoding(std::exception_ptr underlying);
    static OpenAISummarizerError transport(std::exception_ptr underlying);
    static OpenAISummarizerError api(int status, const QString& message);
    static OpenAISummarizerError decoding(std::exception_ptr underlying);
    static OpenAISummarizerError invalidResponse();
    static OpenAISummarizerError missingJSON();

private:
    using SummarizerErrorBase::SummarizerErrorBase;
};

// Both summarizers of a fallback pair failed: the error of the one asked
// first and of the one asked instead, in that order. Its description holds
// both.
class SummarizersFailedError : public OvikError {
public:
    SummarizersFailedError(std::exception_ptr first, std::exception_ptr second);

    static QString domainName() { return QStringLiteral("FallbackSummarizer.BothFailed"); }

    const std::exception_ptr& first() const noexcept { return m_first; }
    const std::exception_ptr& second() const noexcept { return m_second; }

private:
    std::exception_ptr m_first;
    std::exception_ptr m_second;
};

} // namespace ovik
