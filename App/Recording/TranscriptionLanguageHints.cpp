/*
 * Reads one stored locale setting in two ways, afresh on each call: as language hints, where
 * "auto" gives none, and as the locale to run in, where "auto" becomes "ko-KR".
 */
#include "App/Recording/TranscriptionLanguageHints.h"

#include "Core/UserDefaults.h"

namespace ovik {

QList<QString> transcriptionLanguageHints()
{
    const QString value = UserDefaults::standard().stringOr(QString::fromLatin1(transcribeLocaleKey),
                                                            QStringLiteral("auto"));
    if (value == QLatin1String("ko-KR"))
        return {QStringLiteral("ko")};
    if (value == QLatin1String("en-US"))
        return {QStringLiteral("en")};
    return {};
}

QString transcriptionLocaleIdentifier()
{
    const QString value = UserDefaults::standard().stringOr(QString::fromLatin1(transcribeLocaleKey),
                                                            QStringLiteral("auto"));
    if (value == QLatin1String("auto") || value == QLatin1String("ko-KR"))
        return QStringLiteral("ko-KR");
    // A value such as "ja-JP" gives no hint above but is passed on unchanged here.
    return value;
}

} // namespace ovik
