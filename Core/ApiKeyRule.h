#pragma once

#include "Core/KeychainStore.h"
#include "Core/OvikError.h"

#include <QString>

#include <optional>

namespace ovik {

// What a key for a kind is, wherever it comes from (a settings field, the
// first-run story, the key file, the key ring) and again before a request
// carries it: the text trimmed of blanks, tabs and line ends around it, with
// no blank or line break inside, and not of a shape another service gives
// its keys (the table in ApiKeyRule.cpp: OpenAI "sk-…", Anthropic
// "sk-ant-…", GitHub "ghp_…" and its other token prefixes or a classic
// token of 40 hexadecimal digits, Composio "ak_…"),
// nor an invite code, which belongs to the hosted proxy. A text of no known
// shape is left to the field's own service. The Composio field takes an
// invite code, which then goes to the hosted proxy only.
struct KeyVerdict {
    enum class Problem { none, blankInside, otherService, inviteCode };

    ApiKeyKind kind = ApiKeyKind::openAI;
    // The text without the blanks around it; what is kept when accepted.
    QString key;
    Problem problem = Problem::none;
    // The service whose shape the key has, for `otherService`.
    std::optional<ApiKeyKind> belongsTo;

    bool accepted() const { return problem == Problem::none; }
};

// Where a key was met, for the line that refuses it.
enum class KeyPlace {
    // A key field of the settings sheet.
    settings,
    // A key card of the first-run story.
    story,
    // An entry of ~/.ovik/voice-keys.json at the start-up import.
    keyFile,
    // A kept key, before a request would carry it.
    request,
    // A kept key shown in its settings field: it stays kept, unused, until
    // a new key replaces it.
    kept,
};

class ApiKeyRule {
public:
    ApiKeyRule() = delete;

    static KeyVerdict check(const QString& text, ApiKeyKind kind);
    // The service whose key `key` is by its shape (blanks around it aside);
    // absent for an invite code and for a text of no known shape.
    static std::optional<ApiKeyKind> issuerOf(const QString& key);
    // Whether `key` (blanks around it aside) has the invite code's shape,
    // which no service's key has.
    static bool isInviteCode(const QString& key);
    // The text without blanks, tabs and line ends at either end.
    static QString trimmed(const QString& text);
    // One line in the interface language: what the refused key is and
    // where it belongs. Empty for an accepted key.
    static QString refusal(const KeyVerdict& verdict, KeyPlace place);
    // A few English words for the trace log ("an Anthropic key in the
    // OpenAI field"); never the key.
    static QString traceWords(const KeyVerdict& verdict);
    // Throws KeyRuleError unless `key` may go to its service exactly as it
    // is; `toProxy`: an Anthropic or Composio request goes to the hosted
    // proxy, which takes an invite code in place of the key. An invite code
    // never goes anywhere else.
    static void requireSendable(const QString& key, ApiKeyKind kind, bool toProxy = false);
    // Whether a kept key counts as kept: a request would carry it. One the
    // rule refuses (a key file's entry of another service's shape, a key an
    // earlier version kept) is never sent; the redeemed invite code goes to
    // the hosted proxy, which takes it.
    static bool sendable(const std::optional<QString>& key, ApiKeyKind kind);
};

// A request not made because of its key: nothing left the machine.
class KeyRuleError : public OvikError {
public:
    explicit KeyRuleError(const KeyVerdict& verdict);

    static QString domainName() { return QStringLiteral("KeyRuleError"); }

    ApiKeyKind kind() const { return m_verdict.kind; }
    KeyVerdict::Problem problem() const { return m_verdict.problem; }
    // "OpenAI", "Anthropic", "GitHub" or "Composio".
    QString service() const;
    // The line of `ApiKeyRule::refusal` for a kept key.
    QString line() const;
    // The error's own description found in a text that carries it (an
    // error that wrapped this one into its message).
    static std::optional<KeyRuleError> foundIn(const QString& text);

private:
    KeyVerdict m_verdict;
};

} // namespace ovik
