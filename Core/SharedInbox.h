#pragma once

#include "Core/RawEnum.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovik {

// A folder of items (an image, a text or a link) that programs of the app
// group drop in and pick up: the folder "inbox" in the group's shared
// container. Each item is a file "<ID>.json"; an image item also has an image
// file "<other UUID>.jpg" named by its `fileName`. Every operation absorbs its
// failures and works directly on the folder; nothing is kept in memory.
//
// Item files come from other programs, so an item's `fileName` is only ever
// used when it is a plain file name (no folders, no ".."): fileURL() gives
// nothing and remove() deletes no image for any other name.
class SharedInbox {
public:
    SharedInbox() = delete;

    static QString appGroupID() { return QStringLiteral("group.com.quillmere.ovik.voice"); }

    struct Item {
        enum class Kind { image, text, url };

        QUuid id;
        Kind kind = Kind::text;
        std::optional<QString> fileName;
        std::optional<QString> text;
        QDateTime createdAt;

        // {"id", "kind", "fileName"?, "text"?, "createdAt": seconds since 2001}.
        QJsonObject toJson() const;
        static std::optional<Item> fromJson(const QJsonObject& object);
    };

    // The group's shared container; absent when it cannot be had.
    static std::optional<QString> containerURL();
    // The inbox folder, created when missing; absent without a container.
    static std::optional<QString> inboxFolder();

    static void write(Item::Kind kind, const std::optional<QByteArray>& imageData, const std::optional<QString>& text,
                      const QDateTime& createdAt);
    // Every readable item, newest first.
    static QList<Item> list();
    static std::optional<QString> fileURL(const Item& item);
    static void remove(const Item& item);
};

QString toRaw(SharedInbox::Item::Kind kind);
template <>
std::optional<SharedInbox::Item::Kind> fromRaw<SharedInbox::Item::Kind>(const QString& raw);
inline size_t qHash(SharedInbox::Item::Kind kind, size_t seed = 0) { return ::qHash(toRaw(kind), seed); }

} // namespace ovik
