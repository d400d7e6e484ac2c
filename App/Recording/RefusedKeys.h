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

// The key `service` refused: the one a pass sends it now (`key`, none when
// none is kept: nothing to remember).
void remember(const QString& service, const std::optional<QString>& key);
// `key` is the one `service` refused.
bool isRefused(const QString& service, const std::optional<QString>& key);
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
