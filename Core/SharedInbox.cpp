/*
 * Keeps shared items as files in an inbox folder inside the app group's container: one JSON file
 * per item, named by its id, plus a .jpg file when there is image data. `write` adds these files,
 * `list` reads the JSON files back, and `fileURL` and `remove` find an item's picture through the
 * file name stored in it. The folder is looked up afresh by each of these calls, and without a
 * container they do nothing or return nothing.
 */
#include "Core/SharedInbox.h"

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"
#include "Core/SafePath.h"
#include "Core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ovik {

using namespace jsonfields;
using Kind = SharedInbox::Item::Kind;

QString toRaw(Kind kind)
{
    switch (kind) {
    case Kind::image: return QStringLiteral("image");
    case Kind::text: return QStringLiteral("text");
    case Kind::url: return QStringLiteral("url");
    }
    return QString();
}

template <>
std::optional<Kind> fromRaw<Kind>(const QString& raw)
{
    // Compares against `toRaw`, so the texts are spelled in one place. A new kind must be added to
    // this list as well, or it could be written but not read back.
    for (const Kind kind : {Kind::image, Kind::text, Kind::url}) {
        if (toRaw(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QJsonObject SharedInbox::Item::toJson() const
{
    // `fromJson` must read the date in this same form.
    QJsonObject object{
        {QStringLiteral("id"), CanonicalJson::uuidText(id)},
        {QStringLiteral("kind"), toRaw(kind)},
        {QStringLiteral("createdAt"), CanonicalJson::date(createdAt, CanonicalJson::DateForm::ReferenceSeconds)},
    };
    putOptional(object, QStringLiteral("fileName"), fileName);
    putOptional(object, QStringLiteral("text"), text);
    return object;
}

std::optional<SharedInbox::Item> SharedInbox::Item::fromJson(const QJsonObject& object)
{
    bool ok = true;
    Item item;
    item.id = requiredUuid(object, QStringLiteral("id"), ok);
    const auto kind = fromRaw<Kind>(requiredString(object, QStringLiteral("kind"), ok));
    item.fileName = optionalString(object, QStringLiteral("fileName"), ok);
    item.text = optionalString(object, QStringLiteral("text"), ok);
    item.createdAt = requiredDate(object, QStringLiteral("createdAt"), CanonicalJson::DateForm::ReferenceSeconds, ok);
    // `ok` gathers the outcome of the field reads and is tested once. The kind needs its own test,
    // because a string that is present but names no known kind still yields no value.
    if (!ok || !kind)
        return std::nullopt;
    item.kind = *kind;
    return item;
}

std::optional<QString> SharedInbox::containerURL()
{
    const QString container = UserDefaults::appGroupContainerPath(appGroupID());
    // A relative path is refused, as it would depend on the working directory. `mkpath` also
    // succeeds when the folder already exists.
    if (container.startsWith(QLatin1Char('/')) && QDir().mkpath(container))
        return container;
    return std::nullopt;
}

std::optional<QString> SharedInbox::inboxFolder()
{
    const auto container = containerURL();
    if (!container)
        return std::nullopt;
    const QString folder = *container + QStringLiteral("/inbox");
    QDir().mkpath(folder);
    return folder;
}

namespace {

QString itemFileName(const QUuid& id)
{
    return CanonicalJson::uuidText(id) + QStringLiteral(".json");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

} // namespace

void SharedInbox::write(Item::Kind kind, const std::optional<QByteArray>& imageData,
                        const std::optional<QString>& text, const QDateTime& createdAt)
{
    const auto folder = inboxFolder();
    if (!folder)
        return;
    Item item;
    // The picture depends on `imageData` alone, whatever the kind says. It is written before the
    // JSON that names it, because an item becomes visible to `list` through its JSON.
    if (imageData) {
        // The picture has a UUID of its own, so its name cannot be derived from the item's id.
        item.fileName = CanonicalJson::uuidText(QUuid::createUuid()) + QStringLiteral(".jpg");
        writeFile(*folder + QLatin1Char('/') + *item.fileName, *imageData);
    }
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.text = text;
    item.createdAt = createdAt;
    writeFile(*folder + QLatin1Char('/') + itemFileName(item.id), CanonicalJson::encode(item.toJson()));
}

QList<SharedInbox::Item> SharedInbox::list()
{
    const auto folder = inboxFolder();
    if (!folder)
        return {};
    QList<Item> items;
    const QDir dir(*folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        // Passes over the pictures, which share the folder.
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto object = CanonicalJson::parseObject(file.readAll());
        // A file that cannot be opened, parsed or read as an item is skipped and stays on disk, so
        // one bad file does not hide the others.
        if (!object)
            continue;
        if (const auto item = Item::fromJson(*object))
            items.append(*item);
    }
    // Newest first. Items with equal times keep the order in which the folder listed them, which
    // is unsorted.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.createdAt > b.createdAt; });
    return items;
}

std::optional<QString> SharedInbox::fileURL(const Item& item)
{
    if (!item.fileName)
        return std::nullopt;
    const auto folder = inboxFolder();
    if (!folder)
        return std::nullopt;
    // The name was read from a JSON file, so it is checked before use: "../a.jpg" gives no value.
    // Whether the picture exists is not tested.
    return safeChildPath(*folder, *item.fileName);
}

void SharedInbox::remove(const Item& item)
{
    const auto folder = inboxFolder();
    if (!folder)
        return;
    // The JSON goes first: if the work stops between the two removals, a picture that is no longer
    // listed remains, rather than a listed item without its picture.
    QFile::remove(*folder + QLatin1Char('/') + itemFileName(item.id));
    if (item.fileName) {
        if (const auto image = safeChildPath(*folder, *item.fileName))
            QFile::remove(*image);
    }
}

} // namespace ovik
