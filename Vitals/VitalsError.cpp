/*
 * Builds the vitals errors and their user-facing texts, each in Korean and English with the
 * language picked when the text is asked for. An error fixes its message on construction, while
 * asking for the description again follows the current language.
 */
#include "Vitals/VitalsError.h"

#include "Core/OvikLanguageResolver.h"

namespace ovik {

// The case is stored as the integer code, from which kind() restores it.
VitalsError::VitalsError(Case kind)
    : OvikError(QStringLiteral("VitalsError"), int(kind), description(kind))
{
}

QString VitalsError::description(Case kind)
{
    switch (kind) {
    case Case::healthUnavailable:
        return OvikLanguageResolver::pick(
            QString::fromUtf8("이 기기에서는 Apple 건강 데이터를 쓸 수 없어요. 아이폰이나 애플워치에서 측정됩니다."),
            QStringLiteral("Apple Health data isn't available on this device. Measuring happens on your iPhone or "
                           "Apple Watch."));
    case Case::notAuthorized:
        return OvikLanguageResolver::pick(
            QString::fromUtf8("건강 데이터 접근 권한이 필요해요. 설정 → 바이탈에서 허용해 주세요."),
            QString::fromUtf8("OVIK needs access to your health data. Allow it in Settings → Vitals."));
    case Case::nothingToWrite:
        return OvikLanguageResolver::pick(QString::fromUtf8("기록할 칼로리나 영양 정보가 없었어요."),
                                          QStringLiteral("There were no calories or nutrition details to log."));
    case Case::measurementTooShort:
        return OvikLanguageResolver::pick(
            QString::fromUtf8("측정 시간이 너무 짧아 심박을 충분히 모으지 못했어요. 30초 이상 유지해 주세요."),
            QStringLiteral("That was too short to gather enough heartbeats. Hold it for at least 30 seconds."));
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn when a
    // new case has no text.
    return QString();
}

} // namespace ovik
