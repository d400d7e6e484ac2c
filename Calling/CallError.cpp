/*
 * Turns call errors into readable text. The constructor formats the text once for the OvikError
 * base, and textualForm() builds it again from the stored case and detail; one helper serves both,
 * so they agree. describeCallError() does the same for other exceptions.
 */
#include "Calling/CallError.h"

namespace ovik {

namespace {

bool hasDetail(CallError::Case c)
{
    return c == CallError::Case::codecUnavailable || c == CallError::Case::transportFailed
        || c == CallError::Case::signalingFailed;
}

// The detail goes in as it stands, without escaping; a case that takes a detail keeps its quotes
// and parentheses even when the detail is empty.
QString textualFormOf(CallError::Case c, const QString& detail)
{
    const QString name = CallError::caseName(c);
    if (!hasDetail(c))
        return name;
    return name + QStringLiteral("(\"") + detail + QStringLiteral("\")");
}

} // namespace

CallError::CallError(Case c, const QString& detail)
    : OvikError(QStringLiteral("CallError"), int(c), textualFormOf(c, detail)), m_case(c), m_detail(detail)
{
}

QString CallError::caseName(Case c)
{
    switch (c) {
    case Case::codecUnavailable: return QStringLiteral("codecUnavailable");
    case Case::transportFailed: return QStringLiteral("transportFailed");
    case Case::signalingFailed: return QStringLiteral("signalingFailed");
    case Case::audioFormatUnavailable: return QStringLiteral("audioFormatUnavailable");
    case Case::notConnected: return QStringLiteral("notConnected");
    }
    return QStringLiteral("unknown");
}

QString CallError::textualForm() const
{
    return textualFormOf(m_case, m_detail);
}

// A CallError is also an OvikError, so the narrower cast has to come first.
QString describeCallError(const std::exception& error)
{
    if (const auto* call = dynamic_cast<const CallError*>(&error))
        return call->textualForm();
    if (const auto* ovik = dynamic_cast<const OvikError*>(&error))
        return ovik->message().isEmpty() ? QString::fromUtf8(ovik->what()) : ovik->message();
    return QString::fromUtf8(error.what());
}

// A null pointer skips the rethrow, and a thrown object that is no std::exception ends in the
// empty handler; both reach the fixed text.
QString describeCallError(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeCallError(e);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace ovik
