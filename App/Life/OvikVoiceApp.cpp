/*
 * Ties the running time of the shared service hub to the lifetime of one object. Construction
 * settles the key store and the object store first, leaves word of any fallback in the hub, and
 * starts the hub last. Destruction shuts it down.
 */
#include "App/Life/OvikVoiceApp.h"

#include "App/AppServices.h"
#include "App/Shared/OvikLanguage.h"
#include "Core/AccountStore.h"
#include "Core/HttpUpload.h"
#include "Capture/CaptureTrace.h"
#include "Core/OvikConfig.h"
#include "Core/TraceLog.h"
#include "Platform/SecretService.h"
#include "Store/ModelContainer.h"
#include "Store/StoreError.h"

namespace ovik {

OvikVoiceApp::OvikVoiceApp(const FeatureInstaller& installFeatures)
    : OvikVoiceApp(installFeatures, installSecretServiceBackendIfAvailable)
{
}

OvikVoiceApp::OvikVoiceApp(const FeatureInstaller& installFeatures, const KeyStoreInstaller& installKeyStore)
    : m_language(OvikLanguage::shared())
{
    const QString keyStoreMissing = installKeyStore ? installKeyStore() : QStringLiteral("no key store");
    if (!keyStoreMissing.isEmpty()) {
        qWarning("[OvikVoice] no Secret Service on the session bus, so no API keys are kept in this launch: %s",
                 qPrintable(keyStoreMissing));
        AppServices::shared().setKeysKept(false);
    }

    QString failure;
    int failureCode = 0;
    m_container = ModelContainer::openForAccount(AccountStore::currentAccountId(), &failure, &failureCode);
    // The failure text, not a null container, tells that the fallback store is in use.
    if (!failure.isEmpty()) {
        qWarning("[OvikVoice] persistent store failed, falling back to in-memory store: %s", qPrintable(failure));
        // The path is captured now, so a later change of account cannot alter it; the wording is
        // built when the function is called.
        if (failureCode == StoreError::readOnly)
            AppServices::shared().setStartupNotice(
                [path = ModelContainer::storeFilePath(AccountStore::currentAccountId())] {
                    return AppServices::readOnlyStoreNotice(path);
                });
        else
            AppServices::shared().setStartupNotice(&AppServices::storeFailureNotice);
    } else if (!m_container->setAsideLog().isEmpty()) {
        AppServices::shared().setStartupNotice(
            [path = m_container->setAsideLog()] { return AppServices::setAsideLogNotice(path); });
    }
    // Captures nothing, so the sink does not depend on this object's lifetime.
    CaptureTrace::sink = [](const QString& line) { trace(QStringLiteral("capture: ") + line); };
    HttpUpload::removeStaleBodyFiles();
    if (keyStoreMissing.isEmpty())
        OvikConfig::importVoiceKeys();
    if (installFeatures)
        installFeatures(AppServices::shared());
    // The hub gets a plain pointer; m_container keeps ownership.
    AppServices::shared().start(m_container.get());
}

OvikVoiceApp::~OvikVoiceApp()
{
    // Runs before the members are destroyed, so the container still exists during the shutdown.
    AppServices::shared().shutDown();
}

} // namespace ovik
