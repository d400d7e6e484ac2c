/*
 * Builds the two texts of a capture failure: a fixed developer form for logs, and a sentence for
 * the user in Korean or English. The developer form is made once, in the private constructor that
 * withStatus(), fileCreation() and the public constructor all end in, and is passed to the base
 * class. The user text is put together on each errorDescription() call, so it follows the language
 * current at that moment.
 */
#include "Capture/CaptureError.h"

#include "Core/OvikLanguageResolver.h"

namespace ovik {

namespace {

// The names go into logs, so they match the enumerators letter for letter.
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
    // Reached only by a value outside the enum, since each enumerator returns above.
    return QStringLiteral("unknown");
}

// The four cases whose status becomes part of the developer text; a new code with a status must be
// added here.
bool hasStatus(CaptureError::Code code)
{
    return code == CaptureError::tapCreationFailed || code == CaptureError::aggregateDeviceCreationFailed
        || code == CaptureError::ioProcFailed || code == CaptureError::deviceStartFailed;
}

// Status -5 with ioProcFailed gives "ioProcFailed(-5)"; fileCreationFailed puts its detail in the
// brackets, and the others give the bare name.
QString developerMessage(CaptureError::Code code, int32_t status, const QString& detail)
{
    if (hasStatus(code))
        return caseName(code) + QStringLiteral("(%1)").arg(status);
    if (code == CaptureError::fileCreationFailed)
        return caseName(code) + QLatin1Char('(') + detail + QLatin1Char(')');
    return caseName(code);
}

} // namespace

// The message is built from the parameters because the base is initialised before m_status and
// m_detail.
CaptureError::CaptureError(Code code, int32_t status, const QString& detail)
    : OvikError(domainName(), code, developerMessage(code, status, detail)), m_status(status), m_detail(detail)
{
}

CaptureError::CaptureError(Code code)
    : CaptureError(code, 0, QString())
{
}

// The code is not checked: with formatUnavailable and 7, status() returns 7 but the developer text
// stays "formatUnavailable".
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
    // Both languages are built in full before one is picked, so status and detail must be put into
    // each.
    const auto pick = [](const QString& korean, const QString& english) {
        return OvikLanguageResolver::pick(korean, english);
    };
    // No default label, so a compiler that warns about unhandled enumerators can point out a
    // missing text.
    switch (kind()) {
    case tapCreationFailed:
        // The other side is the default output's monitor source of the
        // sound server (PulseAudio, or PipeWire serving its interface).
        return pick(QStringLiteral("상대방 소리(시스템 오디오)를 잡지 못했어요 (") + status
                        + QStringLiteral("). 사운드 서버(PulseAudio 또는 PipeWire)가 실행 중인지, 소리 설정의 기본 출력 "
                                         "장치에 모니터 소스가 있는지 확인해 주세요."),
                    QStringLiteral("Couldn't capture system audio (") + status
                        + QStringLiteral("). Check that the sound server (PulseAudio or PipeWire) is running and that "
                                         "the default output in the sound settings has a monitor source."));
    case aggregateDeviceCreationFailed:
        return pick(QStringLiteral("오디오 장치를 설정하지 못했어요 (") + status + QLatin1Char(')'),
                    QStringLiteral("Couldn't configure the audio device (") + status + QLatin1Char(')'));
    case ioProcFailed:
        return pick(QStringLiteral("오디오 입출력을 시작하지 못했어요 (") + status + QLatin1Char(')'),
                    QStringLiteral("Couldn't start audio IO (") + status + QLatin1Char(')'));
    case deviceStartFailed:
        return pick(QStringLiteral("오디오 장치를 시작하지 못했어요 (") + status + QLatin1Char(')'),
                    QStringLiteral("Couldn't start the audio device (") + status + QLatin1Char(')'));
    case fileCreationFailed:
        return pick(QStringLiteral("녹음 파일을 만들지 못했어요: ") + m_detail,
                    QStringLiteral("Couldn't create the recording file: ") + m_detail);
    case microphonePermissionDenied:
        // No prompt guards the microphone here: the sound server offers no
        // input source (none connected, or the server is not running).
        return pick(QStringLiteral("마이크가 필요해요. 사운드 서버가 실행 중인지, 마이크가 연결되어 소리 설정에서 켜져 "
                                   "있고 음소거되지 않았는지 확인해 주세요."),
                    QStringLiteral("A microphone is required. Check that the sound server is running and that a "
                                   "microphone is connected, switched on and not muted in the sound settings."));
    case formatUnavailable:
        return pick(QStringLiteral("오디오 형식을 알아내지 못했어요"), QStringLiteral("Couldn't determine the audio format"));
    }
    // A code outside the enum gets an empty text.
    return QString();
}

} // namespace ovik
