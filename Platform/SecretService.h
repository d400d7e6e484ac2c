#pragma once

#include "Core/SecretBackend.h"

namespace ovik {

// The key store's backend on the desktop's Secret Service (libsecret over
// D-Bus). Items carry the attributes "service" and "account" under this
// program's own schema, are stored in the default collection, and hold the
// secret bytes as given. When the Secret Service cannot be reached every
// operation returns `SecretStatus::notAvailable`.
class SecretServiceBackend : public SecretBackend {
public:
    static constexpr const char* schemaName = "com.quillmere.ovik.voice.Key";

    Lookup find(const QString& service, const QString& account) override;
    int store(const QString& service, const QString& account, const QByteArray& data) override;
    int remove(const QString& service, const QString& account) override;
    QString statusMessage(int status) const override;
};

// Installs the Secret Service as the process's key-store backend.
void installSecretServiceBackend();

// Opens a session with the Secret Service on the session bus (a desktop that
// starts it on demand starts it now) and, when that works, installs it as the
// key-store backend. Returns an empty text then; otherwise installs nothing
// and returns why the Secret Service cannot be used.
QString installSecretServiceBackendIfAvailable();

} // namespace ovik
