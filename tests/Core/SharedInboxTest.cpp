/*
 * Exercises an inbox kept as plain files: writing an item puts down a JSON file, and for an image
 * a second file with its bytes, and listing reads the folder back into items. The tests look at
 * the files directly as well as through the inbox, and plant files of their own to see what
 * listing, lookup and removal make of them. They count files exactly, which works because each
 * test starts with an empty inbox in a temporary home.
 */
#include "Core/SharedInbox.h"

#include "Core/CanonicalJson.h"
#include "Core/UserDefaults.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ovik;
using Item = SharedInbox::Item;
using Kind = Item::Kind;

namespace {

class SharedInboxTest : public ovik::test::TempHomeTest {
protected:
    // Dereferences without a look, so it may be used only while the group has a container. The
    // test that takes the container away does without it.
    static QString folder() { return *SharedInbox::inboxFolder(); }
    static QStringList files() { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    // Whole hours in UTC, so that times compare equal after the trip through JSON whatever the
    // time zone of the machine.
    static QDateTime at(int h) { return QDateTime(QDate(2025, 3, 7), QTime(h, 0), Qt::UTC); }
    // ASSERT_TRUE returns from this helper only: after a failed open the calling test runs on,
    // already marked as failed.
    static void put(const QString& name, const QByteArray& data)
    {
        QFile file(folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

} // namespace

TEST_F(SharedInboxTest, FolderIsInTheGroupContainer)
{
    EXPECT_EQ(SharedInbox::appGroupID(), "group.com.quillmere.ovik.voice");
    EXPECT_EQ(SharedInbox::inboxFolder(), UserDefaults::appGroupContainerPath(SharedInbox::appGroupID()) + "/inbox");
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

TEST_F(SharedInboxTest, TextItemHasNoImage)
{
    SharedInbox::write(Kind::text, std::nullopt, QStringLiteral("hello / world"), at(10));
    const QStringList names = files();
    ASSERT_EQ(names.size(), 1);
    QFile file(folder() + "/" + names.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_FALSE(json.contains("fileName"));
    EXPECT_EQ(json["kind"].toString(), "text");
    // The file is named after the id stored inside it. The check below compares that id with its
    // own upper-case form, so a lower-case one would fail.
    EXPECT_EQ(names.first(), json["id"].toString() + ".json");
    EXPECT_EQ(json["id"].toString(), json["id"].toString().toUpper());

    const auto items = SharedInbox::list();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].text, QStringLiteral("hello / world"));
    EXPECT_EQ(items[0].createdAt, at(10));
    // The item carries no fileName, so there is no file to point at and the result is empty.
    EXPECT_FALSE(SharedInbox::fileURL(items[0]));
}

TEST_F(SharedInboxTest, ImageItemWritesTwoFiles)
{
    // These bytes are no real picture. They have to come back unchanged, and the name ends in .jpg
    // whatever they begin with.
    SharedInbox::write(Kind::image, QByteArray("\x89PNG data"), std::nullopt, at(10));
    const QStringList names = files();
    ASSERT_EQ(names.size(), 2);
    const auto items = SharedInbox::list();
    ASSERT_EQ(items.size(), 1);
    const Item& item = items[0];
    ASSERT_TRUE(item.fileName);
    EXPECT_TRUE(item.fileName->endsWith(".jpg"));
    // The image has a name of its own, not the item's id, so fileName inside the JSON is the link
    // between the two files.
    EXPECT_NE(QFileInfo(*item.fileName).completeBaseName(), CanonicalJson::uuidText(item.id));
    const auto image = SharedInbox::fileURL(item);
    ASSERT_TRUE(image);
    QFile file(*image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x89PNG data"));

    // Removing an item whose item file is already gone still removes its image.
    QFile::remove(folder() + "/" + CanonicalJson::uuidText(item.id) + ".json");
    // The item in memory still holds fileName, which is how the image is found once the JSON file
    // is gone.
    SharedInbox::remove(item);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(SharedInboxTest, ListSkipsForeignFilesAndSortsNewestFirst)
{
    SharedInbox::write(Kind::text, std::nullopt, QStringLiteral("ten"), at(10));
    SharedInbox::write(Kind::url, std::nullopt, QStringLiteral("https://x"), at(9));
    SharedInbox::write(Kind::text, std::nullopt, QStringLiteral("eleven"), at(11));
    // Both planted items are dated 12:00, later than the three written ones, so either of them
    // would come first in the list if it were taken in.
    Item video{QUuid::createUuid(), Kind::text, std::nullopt, QStringLiteral("v"), at(12)};
    QJsonObject videoJson = video.toJson();
    videoJson["kind"] = "video";
    put("A.json", QJsonDocument(videoJson).toJson());
    Item upper{QUuid::createUuid(), Kind::text, std::nullopt, QStringLiteral("upper"), at(12)};
    // A complete, valid item: the capitals in the extension are what keeps it out.
    put("B.JSON", QJsonDocument(upper.toJson()).toJson());
    // This one is valid JSON but an array, where an item has to be an object; the next does not
    // parse at all.
    put("C.json", "[1,2,3]");
    put("D.json", "{not json");
    put("E.txt", "x");

    const auto items = SharedInbox::list();
    QStringList texts;
    for (const Item& item : items)
        texts.append(item.text.value_or(QString()));
    // Written in the order 10, 9, 11 and listed as 11, 10, 9: createdAt decides, not the order of
    // writing.
    EXPECT_EQ(texts, (QStringList{"eleven", "ten", "https://x"}));
}

TEST_F(SharedInboxTest, ItemJson)
{
    const Item item{QUuid::createUuid(), Kind::image, QStringLiteral("X.jpg"), std::nullopt,
                    QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), Qt::UTC)};
    const QJsonObject json = item.toJson();
    // Times are stored as seconds counted from the start of 2001 in UTC. The item is dated one
    // second after that, hence 1.0.
    EXPECT_EQ(json["createdAt"].toDouble(), 1.0);
    EXPECT_FALSE(json.contains("text"));
    const auto back = Item::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, item.id);
    EXPECT_EQ(back->fileName, item.fileName);
    QJsonObject withNull = json;
    // For an optional field a null counts as absent. The three keys tried below are required, and
    // an item that lacks one is refused as a whole.
    withNull["text"] = QJsonValue();
    EXPECT_TRUE(Item::fromJson(withNull));
    for (const char* key : {"id", "kind", "createdAt"}) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(Item::fromJson(missing)) << key;
    }
}

TEST_F(SharedInboxTest, NamesFromItemFilesStayInsideTheInbox)
{
    // A file next to the inbox that a crafted item names.
    const QString outside = QFileInfo(folder()).absolutePath() + "/settings-secret.txt";
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    for (const QString& name : {QStringLiteral("../settings-secret.txt"), QStringLiteral("/etc/passwd"),
                                QStringLiteral(".."), QStringLiteral("")}) {
        const Item crafted{QUuid::createUuid(), Kind::image, name, std::nullopt, at(10)};
        // The file itself is named properly after the id, so the item is listed; only the fileName
        // inside it leads out of the inbox or names no file.
        put(CanonicalJson::uuidText(crafted.id) + ".json", CanonicalJson::encode(crafted.toJson()));
        const auto listed = SharedInbox::list();
        ASSERT_EQ(listed.size(), 1);
        EXPECT_FALSE(SharedInbox::fileURL(listed[0])) << name.toStdString();
        // Removal must still delete the item's JSON file, or the next round would list two items,
        // but it must not follow the name to the file outside.
        SharedInbox::remove(listed[0]);
        EXPECT_TRUE(QFile::exists(outside));
        EXPECT_TRUE(SharedInbox::list().isEmpty());
    }
}

TEST_F(SharedInboxTest, WithoutAContainerNothingHappens)
{
    // A data folder that cannot hold folders: the group has no container.
    const QString blocked = home().root() + "/blocked";
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ovik::test::ScopedEnvironment blockedData("XDG_DATA_HOME", blocked.toUtf8());
    EXPECT_FALSE(SharedInbox::containerURL());
    EXPECT_FALSE(SharedInbox::inboxFolder());
    // No result is checked for write and remove here: the point is that both return quietly when
    // there is no folder to work in.
    SharedInbox::write(Kind::text, std::nullopt, QStringLiteral("x"), at(10));
    EXPECT_TRUE(SharedInbox::list().isEmpty());
    const Item item{QUuid::createUuid(), Kind::image, QStringLiteral("a.jpg"), std::nullopt, at(10)};
    EXPECT_FALSE(SharedInbox::fileURL(item));
    SharedInbox::remove(item);
}
