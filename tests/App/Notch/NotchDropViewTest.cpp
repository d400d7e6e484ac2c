// Images dragged onto the notch: which drags are taken, where the drop
// target shows, what a drop sends to the chat, and what is never read.
#include "NotchTestSupport.h"

#include "App/Chat/ChatSession.h"
#include "App/Notch/NotchDropView.h"

#include <QBuffer>
#include <QImage>

#include <sys/stat.h>

namespace ovik::test {
namespace {

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class NotchDropTest : public NotchTest {
protected:
    void SetUp() override
    {
        NotchTest::SetUp();
        drop = std::make_unique<NotchDropView>(*agent, NotchGeometry::fallback());  // panel 980 wide
    }
    void TearDown() override
    {
        drop.reset();
        NotchTest::TearDown();
    }
    QUrl file(const QString& name, const QByteArray& bytes) { return QUrl::fromLocalFile(home().writeFile(name, bytes)); }
    std::unique_ptr<NotchDropView> drop;
};

TEST_F(NotchDropTest, WhichDragsCanGiveAnImage)
{
    const QUrl png = file("a.png", pngOf({20, 10}));
    const QUrl pngNamedText = file("picture.txt", pngOf({20, 10}));
    const QUrl text = file("notes.png", "just some words");
    mkfifo(QString(home().home() + "/pipe.png").toLocal8Bit().constData(), 0600);
    const QUrl fifo = QUrl::fromLocalFile(home().home() + "/pipe.png");
    struct Row {
        const char* name;
        QList<QUrl> urls;
        QStringList formats;
        bool droppable;
    };
    const QList<Row> rows{
        {"png file", {png}, {"text/uri-list"}, true},
        {"png content under another name", {pngNamedText}, {"text/uri-list"}, true},
        {"text under an image name", {text}, {"text/uri-list"}, false},
        {"plain text", {}, {"text/plain"}, false},
        {"png data", {}, {"image/png"}, true},
        {"tiff data", {}, {"image/tiff"}, true},
        {"a fifo", {fifo}, {"text/uri-list"}, false},
        {"a folder", {QUrl::fromLocalFile(home().home())}, {"text/uri-list"}, false},
        {"a remote file", {QUrl("https://example.com/a.png")}, {"text/uri-list"}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NotchDropView::hasDroppableImage(row.urls, row.formats), row.droppable) << row.name;
}

TEST_F(NotchDropTest, DraggingAPngOverAndOutOfTheNotch)
{
    const QList<QUrl> urls{file("a.png", pngOf({20, 10}))};
    // Beside the catch area: refused, nothing shows.
    EXPECT_FALSE(drop->dragMoved(300, 20, urls, {}));
    EXPECT_EQ(agent->kind(), Kind::idle);
    // Into the catch area: the drop target; it stays in the larger drop area.
    EXPECT_TRUE(drop->dragMoved(490, 20, urls, {}));
    EXPECT_EQ(agent->kind(), Kind::dropTarget);
    EXPECT_TRUE(drop->dragMoved(290, 180, urls, {}));
    EXPECT_EQ(agent->kind(), Kind::dropTarget);
    // Out again: back to idle.
    EXPECT_FALSE(drop->dragMoved(290, 300, urls, {}));
    EXPECT_EQ(agent->kind(), Kind::idle);
    // Text is refused without a change.
    EXPECT_FALSE(drop->dragMoved(490, 20, {}, {"text/plain"}));
    EXPECT_EQ(agent->kind(), Kind::idle);
}

TEST_F(NotchDropTest, DropsOpenTheChatWithAJpegOfAtMost1600Pixels)
{
    struct Row {
        const char* name;
        QList<QUrl> urls;
        QVariantMap data;
        QSize sent;  // invalid: refused
    };
    const QList<Row> rows{
        {"a large png", {file("big.png", pngOf({4000, 3000}))}, {}, {1600, 1200}},
        {"a small png is not redrawn", {file("small.png", pngOf({1200, 800}))}, {}, {1200, 800}},
        {"three files: only the first", {file("one.png", pngOf({30, 20})), file("two.png", pngOf({40, 20})),
                                         file("three.png", pngOf({50, 20}))}, {}, {30, 20}},
        {"png data", {}, {{"image/png", pngOf({64, 48})}}, {64, 48}},
        {"text", {file("t.png", "words")}, {}, {}},
    };
    for (const Row& row : rows) {
        agent->closeChat();
        agent->setMode(Mode::of(Kind::dropTarget));
        const bool taken = drop->drop(490, 100, row.urls, row.data);
        EXPECT_EQ(taken, row.sent.isValid()) << row.name;
        if (!row.sent.isValid()) {
            EXPECT_EQ(agent->kind(), Kind::idle) << row.name;
            EXPECT_FALSE(agent->chat()) << row.name;
            continue;
        }
        EXPECT_EQ(agent->kind(), Kind::chat) << row.name;
        ASSERT_TRUE(agent->chat()) << row.name;
    }
    // The conversion itself.
    const std::optional<QByteArray> jpeg = NotchDropView::jpegData(QImage::fromData(pngOf({4000, 3000})), 1600);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->startsWith("\xff\xd8"));
    EXPECT_EQ(QImage::fromData(*jpeg).size(), QSize(1600, 1200));
    EXPECT_EQ(QImage::fromData(*NotchDropView::jpegData(QImage::fromData(pngOf({1200, 800})), 1600)).size(),
              QSize(1200, 800));
    EXPECT_FALSE(NotchDropView::jpegData(QImage(), 1600));
}

TEST_F(NotchDropTest, DuringTheChatADragLeavesItAndADropReplacesTheConversation)
{
    const QList<QUrl> urls{file("a.png", pngOf({20, 10}))};
    agent->startNewChat();
    const std::shared_ptr<ChatSession> first = agent->chat();
    EXPECT_TRUE(drop->dragMoved(490, 20, urls, {}));
    EXPECT_EQ(agent->kind(), Kind::chat);
    drop->dragLeft();
    EXPECT_EQ(agent->kind(), Kind::chat);
    EXPECT_TRUE(drop->drop(490, 100, urls, {}));
    EXPECT_EQ(agent->kind(), Kind::chat);
    EXPECT_NE(agent->chat(), first);
    // Outside the drop area a drop is refused and the chat stays.
    EXPECT_FALSE(drop->drop(100, 400, urls, {}));
    EXPECT_EQ(agent->kind(), Kind::chat);
}

} // namespace
} // namespace ovik::test
