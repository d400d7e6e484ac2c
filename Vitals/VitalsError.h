#pragma once

#include "Core/OvikError.h"

#include <QString>

namespace ovik {

// The errors of the vitals domain. The message is the user-facing text in
// the app's language at the moment the error was made.
class VitalsError : public OvikError {
public:
    enum class Case { healthUnavailable = 0, notAuthorized, nothingToWrite, measurementTooShort };

    explicit VitalsError(Case kind);

    Case kind() const noexcept { return Case(code()); }
    // The text of the case in the app's current language.
    QString errorDescription() const { return description(kind()); }
    static QString description(Case kind);
};

} // namespace ovik
