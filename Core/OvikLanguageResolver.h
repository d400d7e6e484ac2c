#pragma once

#include "Core/RawEnum.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ovik {

// The stored language setting, in the order the settings picker lists it.
enum class OvikLanguageChoice { system, korean, english };

QString toRaw(OvikLanguageChoice choice);
template <>
std::optional<OvikLanguageChoice> fromRaw<OvikLanguageChoice>(const QString& raw);
template <>
QList<OvikLanguageChoice> allCases<OvikLanguageChoice>();

// The choice's identity is its raw text.
inline QString id(OvikLanguageChoice choice) { return toRaw(choice); }

// The label shown in the settings picker ("Follow device setting" follows the
// current language; the two languages are named in their own script).
QString displayName(OvikLanguageChoice choice);

// Decides whether texts are shown in Korean and picks between the two texts
// written at every call site (Korean first, English second).
//
// The answer is computed once per process, on the first use of `isKorean()`,
// `pick()`, `locale()` or `setChoice()`, from the setting "appLanguage"; only
// `setChoice()` changes it afterwards. Every operation is safe from any
// thread; after the first call `pick()` costs one atomic read.
class OvikLanguageResolver {
public:
    OvikLanguageResolver() = delete;

    static constexpr const char* storageKey = "appLanguage";

    // The stored choice, read afresh: "system" and "english" as stored;
    // "korean", anything else and an absent value give korean.
    static OvikLanguageChoice choice();

    // Stores the choice and sets the cached answer from it at once.
    static void setChoice(OvikLanguageChoice choice);

    // Resolves a choice afresh: system follows the first preferred language
    // of the user ("en" when there is none) by a plain "ko" prefix test.
    static bool isKorean(OvikLanguageChoice choice);

    // The cached answer.
    static bool isKorean();

    static QString pick(const QString& korean, const QString& english);

    // ko_KR while Korean is in use, else en_US.
    static QLocale locale();

    // The user's preferred languages, most preferred first, as identifiers
    // such as "ko-KR" (from LANGUAGE, LC_ALL, LC_MESSAGES and LANG).
    static QStringList preferredLanguages();

    // Test hooks: forget the cached answer so that the next use computes it
    // again, and replace the source of the preferred languages (an empty
    // function restores the system's).
    static void resetForTesting();
    static void setPreferredLanguagesProviderForTesting(std::function<QStringList()> provider);
};

} // namespace ovik
