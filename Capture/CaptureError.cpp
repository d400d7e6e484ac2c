#include "Capture/CaptureError.h"

#include "Core/OvikLanguageResolver.h"

namespace ovik {

namespace {

QString caseName(CaptureError::Code code)
{
    switch (code) {
    case CaptureError::tapCreationFailed: return QStringLiteral("tapCreationFailed");
    case CaptureError::aggregateDeviceCreationFailed: return QStringLiteral("aggregateDeviceCreationFailed");
    case CaptureError::ioProcFailed: return QStringLiteral("ioProcFailed");
    case CaptureError::deviceStartFailed: return QStringLiteral("deviceStartFailed");
    case CaptureError::fileCreationFailed: return QStringLiteral("fileCreationFailed");
    case CaptureError::microphonePermissionDenied: return QStringLiteral("microphonePermissionDenied");
    case CaptureError::formatUnavailable: return QStringLiteral("formatUnavailable");
    }
    return QStringLiteral("unknown");
}

bool hasStatus(CaptureError::Code code)
{
    return code == CaptureError::tapCreationFailed || code == CaptureError::aggregateDeviceCreationFailed
        || code == CaptureError::ioProcFailed || code == CaptureError::deviceStartFailed;
}

QString developerMessage(CaptureError::Code code, int32_t status, const QString& detail)
{
    if (hasStatus(code))
        return caseName(code) + QStringLiteral("(%1)").arg(status);
    if (code == CaptureError::fileCreationFailed)
        return caseName(code) + QLatin1Char('(') + detail + QLatin1Char(')');
    return caseName(code);
}

} // namespace

CaptureError::CaptureError(Code code, int32_t status, const QString& detail)
    : OvikError(domainName(), code, developerMessage(code, status, detail)), m_status(status), m_detail(detail)
{
}

CaptureError::CaptureError(Code code)
    : CaptureError(code, 0, QString())
{
}

CaptureError CaptureError::withStatus(Code code, int32_t status)
{
    return CaptureError(code, status, QString());
}

CaptureError CaptureError::fileCreation(const QString& detail)
{
    return CaptureError(fileCreationFailed, 0, detail);
}

QString CaptureError::describe() const
{
    return message();
}

QString CaptureError::errorDescription() const
{
    const QString status = QString::number(m_status);
    switch (kind()) {
    case tapCreationFailed:
        return OvikLanguageResolver::pick(
            QStringLiteral("상대방 소리(시스템 오디오)를 잡지 못했어요 (") + status
                + QStringLiteral("). 시스템 설정 › 개인정보 보호 및 보안 › 화면 및 시스템 오디오 녹음에서 OVIK를 켜주세요."),
            QStringLiteral("Couldn't capture system audio (") + status
                + QStringLiteral("). Turn on OVIK under System Settings › Privacy & Security › Screen & System Audio Recording."));
    case aggregateDeviceCreationFailed:
        return QStringLiteral("Couldn't configure the audio device (") + status + QLatin1Char(')');
    case ioProcFailed:
        return QStringLiteral("Couldn't start audio IO (") + status + QLatin1Char(')');
    case deviceStartFailed:
        return QStringLiteral("Couldn't start the audio device (") + status + QLatin1Char(')');
    case fileCreationFailed:
        return QStringLiteral("Couldn't create the recording file: ") + m_detail;
    case microphonePermissionDenied:
        return OvikLanguageResolver::pick(
            QStringLiteral("마이크 권한이 필요해요. 시스템 설정 › 개인정보 보호 및 보안 › 마이크에서 OVIK를 켜주세요."),
            QStringLiteral("Microphone access is required. Turn on OVIK under System Settings › Privacy & Security › Microphone."));
    case formatUnavailable:
        return QStringLiteral("Couldn't determine the audio format");
    }
    return QString();
}

} // namespace ovik
