#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace ovik {

// Status codes of key-store operations. They keep the numbers of the
// original key chain, which also appear in the key store's trace log.
namespace SecretStatus {
constexpr int success = 0;
constexpr int itemNotFound = -25300;
constexpr int duplicateItem = -25299;
constexpr int notAvailable = -25291; // no key store reachable
} // namespace SecretStatus

// Where the key store keeps its secrets: one item per (service, account)
// pair holding bytes. The application installs the system's Secret Service
// at start-up; with nothing installed every read finds nothing and every
// write fails with `SecretStatus::notAvailable`. Implementations must be safe
// to call from any thread.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    struct Lookup {
        int status = SecretStatus::itemNotFound;
        QByteArray data; // meaningful when status is success
    };

    virtual Lookup find(const QString& service, const QString& account) = 0;
    // Creates the item or replaces its data; success or a failure status.
    virtual int store(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Deletes every item of the pair; success, itemNotFound or a failure.
    virtual int remove(const QString& service, const QString& account) = 0;
    // The backend's text for a status it returned; empty when it has none.
    virtual QString statusMessage(int status) const = 0;
};

// Installs (or, with nullptr, removes) the process's key-store backend.
void installSecretBackend(std::shared_ptr<SecretBackend> backend);
std::shared_ptr<SecretBackend> installedSecretBackend();

} // namespace ovik
