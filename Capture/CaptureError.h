#pragma once

#include "Core/OvikError.h"

#include <QString>

#include <cstdint>

namespace ovik {

// The one error type of the capture code: the engines, the microphone
// capture and channel writer, the system-audio tap and the microphone-user
// listing. Status values are the sound server's error numbers.
class CaptureError : public OvikError {
public:
    enum Code {
        tapCreationFailed = 0,
        aggregateDeviceCreationFailed = 1,
        ioProcFailed = 2,
        deviceStartFailed = 3,
        fileCreationFailed = 4,
        microphonePermissionDenied = 5,
        formatUnavailable = 6,
    };

    static QString domainName() { return QStringLiteral("CaptureError"); }

    // For the cases that carry a status (the first four).
    static CaptureError withStatus(Code code, int32_t status);
    // fileCreationFailed with its detail.
    static CaptureError fileCreation(const QString& detail);
    // For the cases without payload.
    explicit CaptureError(Code code);

    Code kind() const { return Code(code()); }
    int32_t status() const { return m_status; }
    const QString& detail() const { return m_detail; }

    // The text shown to the user, in the current language where the case
    // has two.
    QString errorDescription() const;

    // A stable developer form naming the case and its payload, for logs:
    // "tapCreationFailed(-1)", "fileCreationFailed(…)", "formatUnavailable".
    QString describe() const;

private:
    CaptureError(Code code, int32_t status, const QString& detail);

    int32_t m_status = 0;
    QString m_detail;
};

} // namespace ovik
