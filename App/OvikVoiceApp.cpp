/*
 * Runs start-up in a fixed order: the account's store opens first, the voice keys are imported
 * next, and the services start last, on that store's container.
 */
#include "App/OvikVoiceApp.h"

#include "App/AppServices.h"
#include "App/OvikLanguage.h"
#include "Core/AccountStore.h"
#include "Core/OvikConfig.h"
#include "Store/ModelContainer.h"

namespace ovik {

OvikVoiceApp::OvikVoiceApp()
    : m_language(OvikLanguage::shared())
{
    QString failure;
    m_container = ModelContainer::openForAccount(AccountStore::currentAccountId(), &failure);
    // A store failure does not stop start-up; the notice is set before the services start.
    if (!failure.isEmpty()) {
        qWarning("[OvikVoice] persistent store failed, falling back to in-memory store: %s", qPrintable(failure));
        AppServices::shared().setStartupNotice(AppServices::storeFailureNotice());
    }
    OvikConfig::importVoiceKeys();
    AppServices::shared().start(m_container.get());
}

OvikVoiceApp::~OvikVoiceApp() = default;

} // namespace ovik
