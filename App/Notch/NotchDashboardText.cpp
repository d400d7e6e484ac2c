/*
 * Words the figures of a dashboard in Korean or English, with OvikLanguageResolver picking between
 * the two finished strings. Each worded line has a core that takes plain optionals and an
 * invokable overload that collects the live values or unpacks QVariants and hands them to that
 * core.
 */
#include "App/Notch/NotchDashboardText.h"

#include "App/Focus/VitalsEngine.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/RelativeTime.h"

namespace ovik {

bool NotchDashboardText::ringIsLive()
{
    const std::optional<DailyVitals>& today = VitalsEngine::shared().today();
    return today && today->scores.liveFocus.has_value();
}

QString NotchDashboardText::vitalsTooltip(const std::optional<qint64>& score, const QString& ringLabel,
                                          const std::optional<QString>& nextWindow)
{
    // Only the presence of a score counts: 0 is a reading and gets the ring label.
    if (!score)
        return OvikLanguageResolver::pick(
            QStringLiteral("아직 측정된 컨디션이 없어요 — 아이폰 OVIK에서 건강 권한을 허용하면 여기에 들어옵니다."),
            QStringLiteral("No reading yet — allow Health access in OVIK on your iPhone and it shows up here."));
    if (!nextWindow)
        return ringLabel;
    return OvikLanguageResolver::pick(ringLabel + QStringLiteral(" · 다음 골든타임 ") + *nextWindow,
                                      ringLabel + QStringLiteral(" · Next focus window ") + *nextWindow);
}

QString NotchDashboardText::vitalsTooltip()
{
    const VitalsEngine& vitals = VitalsEngine::shared();
    const QVariant next = vitals.nextWindowLabel();
    // An invalid or null QVariant means no window; converting it regardless would give an empty
    // string and a tooltip that announces a window without naming one.
    return vitalsTooltip(vitals.ringScore(), vitals.ringLabel(),
                         next.isValid() && !next.isNull() ? std::optional<QString>(next.toString()) : std::nullopt);
}

QString NotchDashboardText::relayText(const std::optional<QString>& error, const std::optional<QDateTime>& lastSyncAt,
                                      const QDateTime& now)
{
    // A failure hides the last sync time, even a recent one.
    if (error)
        return OvikLanguageResolver::pick(QStringLiteral("동기화 실패 — ") + *error,
                                          QStringLiteral("Sync failing — ") + *error);
    if (!lastSyncAt)
        return QString();
    // A sync 125 seconds before now gives secsTo the value 125, which is then worded as a
    // duration.
    const QString since = relativeDurationText(lastSyncAt->secsTo(now));
    return OvikLanguageResolver::pick(QStringLiteral("동기화 ") + since + QStringLiteral(" 전"),
                                      QStringLiteral("Synced ") + since + QStringLiteral(" ago"));
}

QString NotchDashboardText::relayText(const QVariant& error, const QVariant& lastSyncAt)
{
    const bool hasError = error.isValid() && !error.isNull();
    const bool hasSync = lastSyncAt.isValid() && !lastSyncAt.isNull();
    return relayText(hasError ? std::optional<QString>(error.toString()) : std::nullopt,
                     hasSync ? std::optional<QDateTime>(lastSyncAt.toDateTime()) : std::nullopt,
                     QDateTime::currentDateTimeUtc());
}

} // namespace ovik
