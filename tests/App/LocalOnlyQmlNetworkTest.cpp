// The QML engine of the program reaches no network: an image a view names by
// an http address, and one named in a rich text, are refused without a
// connection (a local server that answers with a picture counts what
// reaches it), while an image in a local file and one in a data: address
// still load.
#include "App/Shared/LocalOnlyQmlNetwork.h"

#include "FakeHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace ovik;

namespace {

// Image.status
constexpr int kReady = 1;
constexpr int kError = 3;

QByteArray pngBytes()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::unique_ptr<QObject> load(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("file:///local-only-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    EXPECT_TRUE(root) << component.errorString().toStdString();
    return root;
}

// An Image of `source` beside a rich text naming `richImage`; its status
// once it has loaded or failed (-1 when it does neither in time).
int imageStatus(QQmlEngine& engine, const QString& source, const QString& richImage = QString())
{
    const QByteArray qml = "import QtQuick\n"
                           "Item {\n"
                           "  property alias status: picture.status\n"
                           "  Image { id: picture; source: \"" + source.toUtf8() + "\" }\n"
                           "  Text { textFormat: Text.RichText; text: 'a <img src=\"" + richImage.toUtf8() + "\"> b' }\n"
                           "}\n";
    std::unique_ptr<QObject> root = load(engine, qml);
    if (!root)
        return -1;
    const auto settled = [&] {
        const int status = root->property("status").toInt();
        return status == kReady || status == kError;
    };
    if (!QTest::qWaitFor(settled, 20000))
        return -1;
    return root->property("status").toInt();
}

TEST(LocalOnlyQmlNetwork, AnHttpImageIsRefusedWithoutAConnection)
{
    test::FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    const QByteArray png = pngBytes();
    server.setFallback([png](const test::HttpRequest&) { return test::HttpReply::text(png, 200, "image/png"); });

    QQmlEngine engine;
    LocalOnlyQmlNetwork::keepLocal(engine);
    EXPECT_EQ(imageStatus(engine, server.baseUrl() + "/image.png", server.baseUrl() + "/rich.png"), kError);
    // Whatever the engine would have sent has had its turn by now.
    QTest::qWait(0);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(LocalOnlyQmlNetwork, LocalFilesAndResourcesStillLoad)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("local.png");
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));

    QQmlEngine engine;
    LocalOnlyQmlNetwork::keepLocal(engine);
    EXPECT_EQ(imageStatus(engine, QUrl::fromLocalFile(path).toString()), kReady);
    // A picture attached to a chat message comes as a data: address.
    EXPECT_EQ(imageStatus(engine, "data:image/png;base64," + QString::fromLatin1(pngBytes().toBase64())), kReady);
}

TEST(LocalOnlyQmlNetwork, OnlyFilesAndResourcesAreAllowed)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"file:///home/u/picture.png", true},
        {"qrc:/qt/qml/Ovik/Theme.qml", true},
        {":/icons/mic.svg", true},
        {"http://127.0.0.1:8080/a.png", false},
        {"https://example.com/a.png", false},
        {"HTTP://example.com/a.png", false},
        {"ftp://example.com/a.png", false},
        {"//example.com/a.png", false},
        {"data:image/png;base64,AAAA", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalOnlyQmlNetwork::allows(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

} // namespace
