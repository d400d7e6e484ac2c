// Files that other programs or the user write: the shared inbox's items, the
// key files and the account registry beside them.
#include "Targets.h"

#include "Core/AccountStore.h"
#include "Core/OvikConfig.h"
#include "Core/SharedInbox.h"
#include "Core/UserDefaults.h"
#include "Store/ModelContainer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ovik::fuzz {

// Puts exactly these bytes at the path, making missing parent folders and replacing older content.
// A failed open or a short write throws Broken, so no target goes on to read a missing or
// half-written file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Broken(QStringLiteral("cannot write %1").arg(path));
}

void checkInboxItem(const QByteArray& input)
{
    const auto folder = SharedInbox::inboxFolder();
    expect(folder.has_value(), "the inbox folder cannot be made");
    // The item file alone in the inbox; beside the inbox, a file that an
    // item naming "../x" would reach.
    QDir(*folder).removeRecursively();
    // Must come after the inbox is emptied, or items left by an earlier input would be listed too;
    // writeFile makes the folder again.
    writeFile(*folder + QStringLiteral("/6BA7B810-9DAD-11D1-80B4-00C04FD430C8.json"), input);
    const QString outside = *SharedInbox::containerURL() + QStringLiteral("/x");
    // The file stays from one input to the next and is written again just when it is gone, so the
    // check after each removal starts with it present.
    if (!QFile::exists(outside))
        writeFile(outside, "keep");

    for (const SharedInbox::Item& item : SharedInbox::list()) {
        if (const auto path = SharedInbox::fileURL(item))
            expectInside(*folder, *path);
        // Runs for items without a file path as well, since removal has to stay inside the inbox
        // for them too.
        SharedInbox::remove(item);
        expect(QFile::exists(outside), "removing an item deleted a file outside the inbox");
    }
}

// Expects nothing of the decoded values; the two readers just have to get through arbitrary bytes.
void checkKeyFiles(const QByteArray& input)
{
    OvikConfig::VoiceKeys::decode(input);
    OvikConfig::Connections::decode(input);
}

void checkAccountRegistry(const QByteArray& input)
{
    const QString configDir = AccountStore::configDirectory();
    const UserDefaults defaults(QDir::tempPath() + QStringLiteral("/fuzz-settings.conf"));
    // Clears what earlier inputs left, and has to precede the registry's writing, which would
    // otherwise be deleted with the folder.
    QDir(configDir).removeRecursively();
    writeFile(AccountStore::registryPath(configDir), input);

    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const OvikAccount& account : AccountStore::allAccounts(configDir, defaults)) {
        // An account's id names its folders.
        if (AccountStore::switchTo(account.id, configDir, defaults)) {
            // Reads the id back from the settings, so the paths checked are those of the id stored
            // there, not of the one passed in.
            const QString current = AccountStore::currentAccountId(defaults);
            expectInside(configDir, OvikConfig::connectionsURL(current));
            expectInside(dataHome, ModelContainer::storeFilePath(current));
        }
        // Checked even when the switch was refused; an empty path names no file and passes.
        const QString connections = OvikConfig::connectionsURL(account.id);
        if (!connections.isEmpty())
            expectInside(configDir, connections);
        const QString store = ModelContainer::storeFilePath(account.id);
        if (!store.isEmpty())
            expectInside(dataHome, store);
    }
}

} // namespace ovik::fuzz
