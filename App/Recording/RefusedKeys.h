#pragma once

#include <QString>

#include <optional>

namespace ovik::RefusedKeys {

// The keys a service refused when a pass sent them ("OpenAI": the
// transcription and its notes; "Anthropic": the notes), one for each
// service, kept for the current account across launches. Only a digest of
// the key is kept (never the key), so a key that changes is a new key. The
// passes the program tries by itself do not send a refused key again; the
// user's own retry, a new key saved or a changed setting does, once.

// The keys one pass sends, by service, read when its pipeline is made: a
// refusal that comes back later belongs to the key that was sent, not to
// one saved while the pass ran.
struct SentKeys {
    std::optional<QString> openAI;
    std::optional<QString> anthropic;

    // The key sent to `service` ("OpenAI" or "Anthropic"); none for another.
    std::optional<QString> of(const QString& service) const;
};

// The key `service` refused: the one the pass sent it (`key`, none when
// none was sent: nothing to remember).
void remember(const QString& service, const std::optional<QString>& key);
// `key` is the one `service` refused.
bool isRefused(const QString& service, const std::optional<QString>& key);
// `service` took a request carrying `key` and answered it without refusing
// the key (busy, out of credit): that key is no longer taken as refused.
void answered(const QString& service, const std::optional<QString>& key);
// The user asked for the passes: every service is asked again.
void forgetAll();

// While one lives, the passes started are the program's own tries (the
// sweeps at launch and when the network returns, the timed tries).
class AutomaticTries {
public:
    AutomaticTries();
    ~AutomaticTries();
    AutomaticTries(const AutomaticTries&) = delete;
    AutomaticTries& operator=(const AutomaticTries&) = delete;
};
bool duringAutomaticTries();

} // namespace ovik::RefusedKeys
