/*
 * Converts the engine choice to its stored text and back, reads it from the settings and labels
 * it. toRaw() is the one place that spells the texts: fromRaw() searches allCases() through it and
 * current() compares with it. A new engine therefore has to be added to both toRaw() and
 * allCases(), or its stored text is not recognized.
 */
#include "App/Recording/TranscriptionEngine.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

namespace ovik {

QString toRaw(TranscriptionEngine engine)
{
    switch (engine) {
    case TranscriptionEngine::localFree:
        return QStringLiteral("localFree");
    case TranscriptionEngine::cloudDiarized:
        return QStringLiteral("cloudDiarized");
    }
    return QString();
}

template <>
std::optional<TranscriptionEngine> fromRaw<TranscriptionEngine>(const QString& raw)
{
    for (TranscriptionEngine engine : allCases<TranscriptionEngine>())
        if (toRaw(engine) == raw)
            return engine;
    return std::nullopt;
}

template <>
QList<TranscriptionEngine> allCases<TranscriptionEngine>()
{
    return {TranscriptionEngine::localFree, TranscriptionEngine::cloudDiarized};
}

namespace TranscriptionEngines {

TranscriptionEngine current()
{
    const std::optional<QString> raw = UserDefaults::standard().string(QString::fromLatin1(settingKey));
    // Only the exact cloud text selects the cloud engine, so a damaged or unknown setting can't
    // switch on the paid one.
    return raw && *raw == toRaw(TranscriptionEngine::cloudDiarized) ? TranscriptionEngine::cloudDiarized
                                                                     : TranscriptionEngine::localFree;
}

QString label(TranscriptionEngine engine)
{
    switch (engine) {
    case TranscriptionEngine::localFree:
        return OvikLanguageResolver::pick(QStringLiteral("기기에서 (무료)"), QStringLiteral("On this device (free)"));
    case TranscriptionEngine::cloudDiarized:
        return OvikLanguageResolver::pick(QStringLiteral("클라우드 화자분리 (유료)"),
                                          QStringLiteral("Cloud with speaker separation (paid)"));
    }
    return QString();
}

} // namespace TranscriptionEngines

} // namespace ovik
