#pragma once

#include <QString>

#include <exception>

namespace ovik {

// Turns any error into the one sentence shown to the user, in the current
// language: network failures, missing file permissions and the typical error
// replies of the language-model and connector services get fixed messages;
// anything else is shown as its own description, reduced to the "message" of
// a JSON error reply where there is one and cut to 220 characters.
//
// The description of an OvikError is its message() (its what() when the
// message is empty); of any other exception its what().
class UserFacingError {
public:
    UserFacingError() = delete;

    static QString message(const std::exception& error);
    static QString messageForErrorText(const QString& text);

    // Settings naming the billing pages shown in the credit messages.
    static constexpr const char* anthropicConsoleKey = "anthropicConsoleURL";
    static constexpr const char* openAIPlatformKey = "openAIPlatformURL";
    static QString anthropicConsoleAddress();  // default https://console.anthropic.com
    static QString openAIPlatformAddress();    // default https://platform.openai.com
};

} // namespace ovik
