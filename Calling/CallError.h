#pragma once

#include "Core/OvikError.h"

#include <QString>

#include <exception>

namespace ovik {

// The one error type of the call code. It carries no user text of its own:
// the session turns it into the reason of an ended call through
// textualForm(), which reads like the case name with its quoted detail, for
// example transportFailed("bad relay port").
class CallError : public OvikError {
public:
    enum class Case {
        codecUnavailable = 1,
        transportFailed = 2,
        signalingFailed = 3,
        audioFormatUnavailable = 4,
        notConnected = 5,
    };

    static CallError codecUnavailable(const QString& detail) { return CallError(Case::codecUnavailable, detail); }
    static CallError transportFailed(const QString& detail) { return CallError(Case::transportFailed, detail); }
    static CallError signalingFailed(const QString& detail) { return CallError(Case::signalingFailed, detail); }
    static CallError audioFormatUnavailable() { return CallError(Case::audioFormatUnavailable, QString()); }
    static CallError notConnected() { return CallError(Case::notConnected, QString()); }

    Case kind() const noexcept { return m_case; }
    // The case's text; empty for the cases without one.
    const QString& detail() const noexcept { return m_detail; }
    // The case name, and for a case with a text the text in double quotes
    // inside parentheses.
    QString textualForm() const;

    static QString caseName(Case c);

private:
    CallError(Case c, const QString& detail);

    Case m_case;
    QString m_detail;
};

// The textual form of any error the call code meets: a CallError's own, and
// for every other error what it says of itself.
QString describeCallError(const std::exception& error);
QString describeCallError(std::exception_ptr error);

} // namespace ovik
