#include "App/AppServices.h"
#include "App/Settings/StorageJanitor.h"
#include "App/Shared/OrderlyQuit.h"
#include "Core/AccountStore.h"

#include <QPointer>

namespace ovik {

void installSettingsFeature(AppServices& hub)
{
    // The janitor works on the store opened at launch, which is the store of
    // the account current now (a switch takes effect at the next launch).
    StorageJanitor& janitor = StorageJanitor::shared();
    janitor.setAccountId(AccountStore::currentAccountId());
    QObject::connect(&hub, &AppServices::homeWindowAppeared, &janitor, [hub = QPointer<AppServices>(&hub)] {
        if (!hub || !hub->container())
            return;
        StorageJanitor& shared = StorageJanitor::shared();
        shared.setContainer(hub->container());
        shared.runIfDue(hub->container());
    });
    // A quit while the janitor removes recordings waits for the slice it is
    // on (its files, rows and save), so that no recording is left with its
    // rows but without its files.
    OrderlyQuit::shared().add({QStringLiteral("the storage janitor's slice"),
                               [] { return StorageJanitor::shared().isRemoving(); },
                               [](std::function<void()> done) { StorageJanitor::shared().stopPurge(std::move(done)); }});
}

} // namespace ovik
