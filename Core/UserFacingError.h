#pragma once

#include <QString>

#include <exception>

namespace ovik {

// Turns any error into the one sentence shown to the user, in the current
// language: network failures, missing file permissions and the typical error
// replies of the language-model and connector services (a refused key, used-up
// credit, which a 429 may mean too, rate limits, overload) get fixed messages;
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

    // What kind of trouble an error is, by what the user can do about it:
    // the service refused the key; the account's credit or quota is used
    // up; the service is busy or failing (rate limits, overload, server
    // errors: HTTP 429, 500, 502, 503, 504, 529); nothing answered at the
    // service's address (the connection was refused, while the way there
    // works); the service could not be reached (offline, timed out, no
    // secure connection); anything else. The text rules are tried in that
    // order, the first match winning: credit comes before rate limits, as a
    // used-up quota comes back as HTTP 429 too.
    // `cutOff`: the service was reached and its reply began, but the
    // connection closed before the reply ended.
    enum class Trouble { keyRefused, billing, busy, notAnswering, offline, cutOff, other };
    static Trouble trouble(const std::exception& error);
    static Trouble troubleForErrorText(const QString& text);
    // The trouble's name for logs ("key refused", "billing", "service busy",
    // "service not answering", "no network", "connection cut", "other").
    static QString troubleName(Trouble trouble);

    // What happened at `service` ("OpenAI", "Anthropic"), one sentence in
    // the interface language by its trouble, saying nothing of what comes
    // next: for the service asked first when another was asked instead.
    static QString troubleSentence(Trouble trouble, const QString& service);
    // The same for `service` asked instead of another that failed, whose
    // trouble was `firstTrouble` ("… too" when it is the same).
    static QString insteadSentence(Trouble trouble, const QString& service, Trouble firstTrouble);
    // The service answered, and its whole reply could not be read (a chat
    // client's unreadable reply, or a body that is not the JSON asked for):
    // not a network fault, nor a cut reply.
    static bool isUnreadableReply(const std::exception& error);
    // "The reply from <service> couldn't be read." and, for `service` asked
    // instead, the same with "asked instead" ("… either" when the first
    // reply could not be read either).
    static QString unreadableSentence(const QString& service);
    static QString unreadableInsteadSentence(const QString& service, bool firstUnreadable);
    // What to do about a refused key of `service`, one sentence.
    static QString checkKeySentence(const QString& service);

    // The text with every API key in it ("sk-…", "sk-ant-…") cut to its
    // first three characters and its last four ("sk-…1234"), for logs and
    // the details a screen shows under its own sentence.
    static QString withoutKeys(const QString& text);

    // Settings naming the billing pages shown in the credit messages.
    static constexpr const char* anthropicConsoleKey = "anthropicConsoleURL";
    static constexpr const char* openAIPlatformKey = "openAIPlatformURL";
    static QString anthropicConsoleAddress();  // default https://console.anthropic.com
    static QString openAIPlatformAddress();    // default https://platform.openai.com
};

} // namespace ovik
