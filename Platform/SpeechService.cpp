#include "Platform/SpeechService.h"

#include "Platform/SpeechPocketSphinx.h"

#include <mutex>

namespace ovik {

QString SpeechLocale::bcp47() const
{
    QString id = identifier;
    id.replace(QLatin1Char('_'), QLatin1Char('-'));
    return id;
}

QString SpeechLocale::languageCode() const
{
    const QString id = bcp47();
    const qsizetype dash = id.indexOf(QLatin1Char('-'));
    return dash < 0 ? id : id.left(dash);
}

SpeechLocale SpeechLocale::current()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(name);
        const qsizetype dot = value.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            value.truncate(dot);
        const qsizetype at = value.indexOf(QLatin1Char('@'));
        if (at >= 0)
            value.truncate(at);
        if (!value.isEmpty() && value != QLatin1String("C") && value != QLatin1String("POSIX"))
            return SpeechLocale{value};
    }
    return SpeechLocale{QStringLiteral("en_US")};
}

QString SpeechResult::text() const
{
    QStringList parts;
    parts.reserve(words.size());
    for (const SpeechWord& word : words)
        parts.append(word.text);
    return parts.join(QLatin1Char(' '));
}

SpeechLocale speechLocaleForModelFolder(const QString& folderName)
{
    QString name = folderName;
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return SpeechLocale{name.toLower()};
    return SpeechLocale{name.left(dash).toLower() + QLatin1Char('-') + name.mid(dash + 1).toUpper()};
}

namespace {
std::mutex g_sharedMutex;
std::shared_ptr<SpeechService> g_shared;
} // namespace

std::shared_ptr<SpeechService> SpeechService::shared()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared)
        g_shared = std::make_shared<PocketSphinxSpeechService>();
    return g_shared;
}

void SpeechService::setShared(std::shared_ptr<SpeechService> service)
{
    std::lock_guard lock(g_sharedMutex);
    g_shared = std::move(service);
}

} // namespace ovik
