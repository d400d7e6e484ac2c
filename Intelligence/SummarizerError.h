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

} // namespace ovik
