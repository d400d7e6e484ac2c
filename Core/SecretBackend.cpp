/*
 * Holds the process's one key-store backend in a slot that is read and replaced under a mutex.
 */
#include "Core/SecretBackend.h"

#include <QMutex>
#include <QMutexLocker>

namespace ovik {

namespace {

QMutex& backendMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<SecretBackend>& backendSlot()
{
    static std::shared_ptr<SecretBackend> backend;
    return backend;
}

} // namespace

void installSecretBackend(std::shared_ptr<SecretBackend> backend)
{
    QMutexLocker lock(&backendMutex());
    backendSlot() = std::move(backend);
}

std::shared_ptr<SecretBackend> installedSecretBackend()
{
    QMutexLocker lock(&backendMutex());
    // The copy is made under the lock and keeps the backend alive for its caller even if another
    // is installed meanwhile.
    return backendSlot();
}

} // namespace ovik
