// The chat window of the running program: opened with Ctrl+Shift+J, a typed
// message answered by the (fake) Anthropic service, both turns in the store.
#include "Harness.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"

#include <QColor>
#include <QRegularExpression>

using namespace ovik;
using namespace ovik::e2e;

namespace {

constexpr quint32 XK_Control_L = 0xffe3;
constexpr quint32 XK_Shift_L = 0xffe1;
constexpr quint32 XK_Return = 0xff0d;
constexpr quint32 XK_space = 0x0020;
constexpr quint32 XK_j = 0x006a;
const QRgb kChatBackground = QColor::fromRgbF(0.03f, 0.05f, 0.09f).rgb();

QByteArray sse(const QByteArray& data)
{
    return "data: " + data + "\n\n";
}

test::HttpReply streamedAnswer(const QByteArray& text)
{
    test::HttpReply reply;
    reply.withHeader("Content-Type", "text/event-stream");
    reply.stream = true;
    const QByteArray body = sse(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
                            + sse(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text
                                  + R"("}})")
                            + sse(R"({"type":"content_block_stop","index":0})")
                            + sse(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})");
    reply.pieces.append({body, 0});
    return reply;
}

using Chat = OvikE2eTest;

} // namespace

TEST_F(Chat, TypedMessageIsAnsweredAndBothTurnsAreStored)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-chat"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest& request) {
        if (request.path != "/v1/messages")
            return test::HttpReply::json("{}", 404);
        return streamedAnswer("Hello from the fake service.");
    });
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(display().isConnected());
    display().chord({XK_Control_L, XK_Shift_L}, XK_j);
    ASSERT_FALSE(waitForWindow("^OVIK Chat$", [](const QImage& p) {
                     return pixelsNear(p, kChatBackground, 4) > p.width() * p.height() / 2;
                 }).isNull())
        << "the chat window did not open";
    // The window is painted before its view is loaded; the view says when it
    // is there. A click on the input row gives the window the keyboard.
    ASSERT_TRUE(waitForTrace("^chat: opened window-"));
    XDisplay::Window chatWindow;
    for (const XDisplay::Window& w : display().windowsOf(pid())) {
        if (w.title == "OVIK Chat")
            chatWindow = w;
    }
    ASSERT_NE(chatWindow.id, 0u);
    display().click(chatWindow.x + chatWindow.width / 2 - 40, chatWindow.y + chatWindow.height - 38);

    for (const char c : QByteArray("hi there")) {
        display().tap(c == ' ' ? XK_space : quint32(c));
    }
    display().tap(XK_Return);

    ASSERT_TRUE(anthropic.waitForRequests(1, kWaitTimeoutMs));
    const test::HttpRequest request = anthropic.requests().first();
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-e2e-chat");
    EXPECT_TRUE(request.body.contains("hi there"));

    // Both turns reach the store file under today's window conversation.
    QList<QVariantList> rows;
    const bool stored = test::waitUntil([&] {
        StoreFile store(storePath());
        if (store.isOpen())
            rows = store.rows("SELECT roleRaw, text, conversationId FROM ChatLogEntry ORDER BY createdAt");
        return rows.size() == 2;
    }, kWaitTimeoutMs);
    ASSERT_TRUE(stored) << rows.size();
    EXPECT_EQ(rows[0][0].toString(), "user");
    EXPECT_EQ(rows[0][1].toString(), "hi there");
    EXPECT_EQ(rows[1][0].toString(), "assistant");
    EXPECT_EQ(rows[1][1].toString(), "Hello from the fake service.");
    EXPECT_TRUE(QRegularExpression("^window-\\d{4}-\\d{2}-\\d{2}$").match(rows[0][2].toString()).hasMatch());

    const QImage shot = waitForWindow("^OVIK Chat$");
    if (!shot.isNull())
        keepScreenshot(shot, "chat-window-conversation");
    EXPECT_TRUE(stop());
}
