#pragma once

#include "Core/SecretBackend.h"

#include <QHash>

namespace ovik::test {

// A key store that keeps its items in memory for the length of one test,
// and counts its reads.
class MemorySecretBackend : public SecretBackend {
public:
    Lookup find(const QString& service, const QString& account) override
    {
        ++reads;
        const auto it = items.constFind(service + QLatin1Char('/') + account);
        return it == items.cend() ? Lookup{} : Lookup{SecretStatus::success, *it};
    }
    int store(const QString& service, const QString& account, const QByteArray& data) override
    {
        items.insert(service + QLatin1Char('/') + account, data);
        return SecretStatus::success;
    }
    int remove(const QString& service, const QString& account) override
    {
        return items.remove(service + QLatin1Char('/') + account) ? SecretStatus::success
                                                                  : SecretStatus::itemNotFound;
    }
    QString statusMessage(int) const override { return {}; }

    // Items by "<service>/<account>".
    QHash<QString, QByteArray> items;
    int reads = 0;
};

} // namespace ovik::test
