#pragma once

#include "Core/KeychainStore.h"
#include "Core/SecretBackend.h"
#include "Platform/SecretService.h"

#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>

namespace ovik::test {

// A temporary home with the Secret Service of the test session installed as
// the key store. Every test uses a service name of its own, so that its items
// never meet another test's or another process's; they are removed after it.
class KeyStoreTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        static std::atomic<int> counter{0};
        m_service = QStringLiteral("com.quillmere.ovik.voice.test-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++counter);
        KeychainStore::setServiceForTesting(m_service);
        installSecretServiceBackend();
    }
    void TearDown() override
    {
        installSecretServiceBackend();
        QStringList names{QStringLiteral("ovikInviteToken")};
        for (ApiKeyKind kind : allCases<ApiKeyKind>())
            names << toRaw(kind);
        for (const QString& name : names)
            for (const QString& id : m_accounts)
                KeychainStore::removeItem(name, id);
        KeychainStore::setServiceForTesting(std::nullopt);
        installSecretBackend(nullptr);
        TempHomeTest::TearDown();
    }
    // Accounts whose items are removed after the test.
    void useAccount(const QString& id) { m_accounts << id; }

    QString m_service;
    QStringList m_accounts{QStringLiteral("default"), QStringLiteral("3f9a0c1e")};
};

} // namespace ovik::test
