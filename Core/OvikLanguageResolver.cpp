/*
 * Resolves the language setting to a single Korean-or-not flag and caches it for the text lookups.
 * The first use computes the flag under a mutex from the stored choice and, for the system choice,
 * from the locale variables of the environment. Later reads touch only atomics. Changing the
 * choice updates both the setting and the flag, whereas a later change of the environment does not
 * reach the cached flag.
 */
#include "Core/OvikLanguageResolver.h"

#include "Core/UserDefaults.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace ovik {

namespace {

// Set with release order after g_korean is stored, so a thread that sees true here with acquire
// order also sees the computed flag.
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_korean{false};

QMutex& initMutex()
{
    static QMutex mutex;
    return mutex;
}

// Separate from initMutex() because ensureInitialised() holds that one while preferredLanguages()
// takes this one. A QMutex is not recursive by default, so sharing one would deadlock. When both
// are held, initMutex() is taken first.
QMutex& providerMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<QStringList()>& provider()
{
    static std::function<QStringList()> fn;
    return fn;
}

// Runs the one-time computation of the flag unless it already happened.
void ensureInitialised()
{
    if (g_initialised.load(std::memory_order_acquire))
        return;
    QMutexLocker lock(&initMutex());
    // Another thread may have finished the computation while this one waited for the lock. Relaxed
    // order is enough here because the mutex already orders the two threads.
    if (g_initialised.load(std::memory_order_relaxed))
        return;
    // Must resolve through the overload that takes a choice: the one without arguments would come
    // back here and block on the held mutex.
    g_korean.store(OvikLanguageResolver::isKorean(OvikLanguageResolver::choice()), std::memory_order_relaxed);
    g_initialised.store(true, std::memory_order_release);
}

} // namespace

QString toRaw(OvikLanguageChoice choice)
{
    switch (choice) {
    case OvikLanguageChoice::system:
        return QStringLiteral("system");
    case OvikLanguageChoice::korean:
        return QStringLiteral("korean");
    case OvikLanguageChoice::english:
        return QStringLiteral("english");
    }
    // Reached only by a value outside the enumerators; it matches the default that choice() uses.
    return QStringLiteral("korean");
}

// Exact, case-sensitive inverse of toRaw(). Unknown text gives nothing here, while choice() turns
// it into korean.
template <>
std::optional<OvikLanguageChoice> fromRaw<OvikLanguageChoice>(const QString& raw)
{
    for (OvikLanguageChoice c : allCases<OvikLanguageChoice>()) {
        if (toRaw(c) == raw)
            return c;
    }
    return std::nullopt;
}

// fromRaw() searches this list, so a new enumerator has to be added here to be recognised.
template <>
QList<OvikLanguageChoice> allCases<OvikLanguageChoice>()
{
    return {OvikLanguageChoice::system, OvikLanguageChoice::korean, OvikLanguageChoice::english};
}

QString displayName(OvikLanguageChoice choice)
{
    switch (choice) {
    case OvikLanguageChoice::system:
        return OvikLanguageResolver::pick(QStringLiteral("기기 설정 따라가기"),
                                          QStringLiteral("Follow device setting"));
    case OvikLanguageChoice::korean:
        return QStringLiteral("한국어");
    case OvikLanguageChoice::english:
        return QStringLiteral("English");
    }
    return QString();
}

OvikLanguageChoice OvikLanguageResolver::choice()
{
    const auto stored = UserDefaults::standard().string(QString::fromLatin1(storageKey));
    if (stored == QLatin1String("system"))
        return OvikLanguageChoice::system;
    if (stored == QLatin1String("english"))
        return OvikLanguageChoice::english;
    return OvikLanguageChoice::korean;
}

void OvikLanguageResolver::setChoice(OvikLanguageChoice choice)
{
    UserDefaults::standard().setString(QString::fromLatin1(storageKey), toRaw(choice));
    // Completes the one-time computation, or waits for one in progress, before the flag is set.
    // Otherwise a first use running at the same time could overwrite the new answer with one from
    // the old setting.
    ensureInitialised();
    g_korean.store(isKorean(choice), std::memory_order_relaxed);
}

bool OvikLanguageResolver::isKorean(OvikLanguageChoice choice)
{
    switch (choice) {
    case OvikLanguageChoice::korean:
        return true;
    case OvikLanguageChoice::english:
        return false;
    case OvikLanguageChoice::system:
        break;
    }
    const QStringList languages = preferredLanguages();
    const QString first = languages.isEmpty() ? QStringLiteral("en") : languages.first();
    return first.startsWith(QLatin1String("ko"));
}

bool OvikLanguageResolver::isKorean()
{
    ensureInitialised();
    return g_korean.load(std::memory_order_relaxed);
}

QString OvikLanguageResolver::pick(const QString& korean, const QString& english)
{
    return isKorean() ? korean : english;
}

QLocale OvikLanguageResolver::locale()
{
    return isKorean() ? QLocale(QStringLiteral("ko_KR")) : QLocale(QStringLiteral("en_US"));
}

QStringList OvikLanguageResolver::preferredLanguages()
{
    {
        // The lock is held while the provider runs, so the provider must not call
        // preferredLanguages() or replace itself.
        QMutexLocker lock(&providerMutex());
        if (provider())
            return provider()();
    }
    const auto toIdentifier = [](QString posix) {
        // "ko_KR.UTF-8@variant" -> "ko-KR"
        const qsizetype dot = posix.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            posix.truncate(dot);
        const qsizetype at = posix.indexOf(QLatin1Char('@'));
        if (at >= 0)
            posix.truncate(at);
        posix.replace(QLatin1Char('_'), QLatin1Char('-'));
        return posix;
    };
    const auto isPortable = [](const QString& id) {
        return id.isEmpty() || id == QLatin1String("C") || id == QLatin1String("POSIX");
    };
    QStringList result;
    // The first variable that is not empty decides alone. With LANG=ko_KR.UTF-8 and LANGUAGE=en:ko
    // the result is "en", "ko", "ko-KR", so the system choice resolves to English.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(var);
        if (value.isEmpty())
            continue;
        const QString id = toIdentifier(value);
        // Ends the search without looking at the remaining variables: LC_ALL=C.UTF-8 gives an
        // empty list even when LANG names Korean, and isKorean() then falls back to "en".
        if (isPortable(id))
            return {};
        // LANGUAGE lists the preferred languages in order, unless the locale
        // is the portable one.
        const QStringList listed = qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString& entry : listed) {
            const QString lang = toIdentifier(entry);
            if (!isPortable(lang) && !result.contains(lang))
                result.append(lang);
        }
        // The locale itself comes last, as a fallback behind the LANGUAGE entries, unless it is
        // already listed.
        if (!result.contains(id))
            result.append(id);
        return result;
    }
    return result;
}

void OvikLanguageResolver::resetForTesting()
{
    QMutexLocker lock(&initMutex());
    g_initialised.store(false, std::memory_order_release);
    g_korean.store(false, std::memory_order_relaxed);
}

// Leaves the cached flag alone; resetForTesting() has to follow for pick() and locale() to reflect
// the new source.
void OvikLanguageResolver::setPreferredLanguagesProviderForTesting(std::function<QStringList()> fn)
{
    QMutexLocker lock(&providerMutex());
    provider() = std::move(fn);
}

} // namespace ovik
