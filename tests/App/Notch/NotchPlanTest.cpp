// The screenshot plan on a real store file and the fake Anthropic service:
// the request, the saved recording and its opening, and every way it ends
// without one (no key, a refused request, an unreadable file, no store, a
// reply after the reading state ran out).
#include "NotchTestSupport.h"

#include "App/Shared/Thumbnail.h"
#include "Intelligence/ClaudeVisionPlanner.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace ovik::test {
namespace {

QByteArray planReply()
{
    const QJsonObject input{{"title", "Invoice"},
                            {"insightMarkdown", "**Due** soon"},
                            {"offerLine", "I found 2 to-dos"},
                            {"actionItems", QJsonArray{QJsonObject{{"text", "Pay invoice"}, {"assigneeName", "Minji"}},
                                                       QJsonObject{{"text", "File receipt"}}}}};
    const QJsonObject reply{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", "record_capture_plan"},
                                                               {"input", input}}}},
                            {"usage", QJsonObject{{"input_tokens", 100}, {"output_tokens", 20}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

class NotchPlanTest : public NotchTest {
protected:
    void SetUp() override
    {
        NotchTest::SetUp();
        QDir().mkpath(home().dataHome() + QStringLiteral("/store"));
        container = ModelContainer::open(home().dataHome() + QStringLiteral("/store/test.store"));
        ASSERT_TRUE(container);
        anthropicKey = QStringLiteral("sk-ant-test");
    }
    void TearDown() override
    {
        agent.reset();
        hub.reset();
        container.reset();
        NotchTest::TearDown();
    }

    // A PNG of `size` in the home folder; its URL.
    QUrl writeImage(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QUrl::fromLocalFile(home().writeFile(name, png));
    }
    QList<RecordingSession*> sessions() { return container->mainContext()->fetch(FetchDescriptor<RecordingSession>()); }

    std::unique_ptr<ModelContainer> container;
};

TEST_F(NotchPlanTest, SavedPlanIsOfferedAndOpensInTheMainWindow)
{
    hub->start(container.get());
    anthropic->on("POST", "/v1/messages", HttpReply::json(planReply()));
    const QUrl url = writeImage("Screenshot big.png", QSize(4000, 3000));

    agent->acceptScreenshot(url);
    EXPECT_EQ(agent->kind(), Kind::readingCapture);
    ASSERT_TRUE(waitUntil([&] { return agent->kind() == Kind::planReady; }, 15000));
    EXPECT_EQ(agent->mode(), Mode::planReady("I found 2 to-dos"));

    // The request: the plan's model and the picture as a JPEG of at most
    // 1600 pixels, as the planner builds it for those bytes.
    ASSERT_EQ(anthropic->requestCount(), 1);
    const QJsonObject body = QJsonDocument::fromJson(anthropic->lastRequest().body).object();
    const std::optional<JpegThumbnail> jpeg = jpegThumbnail(url.toLocalFile(), 1600, 0.7);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(body, ClaudeVisionPlanner::imageRequestBody("claude-sonnet-5", jpeg->data, "image/jpeg", std::nullopt));
    EXPECT_EQ(QImage::fromData(jpeg->data).size(), QSize(1600, 1200));

    const QList<RecordingSession*> saved = sessions();
    ASSERT_EQ(saved.size(), 1);
    RecordingSession* session = saved.first();
    EXPECT_EQ(session->title(), QStringLiteral("📸 Invoice"));
    EXPECT_EQ(session->sourceRaw(), "screenshot");
    EXPECT_EQ(session->stateRaw(), "ready");
    EXPECT_EQ(QUuid(session->directoryName()).toString(QUuid::WithoutBraces).toUpper(), session->directoryName());
    ASSERT_TRUE(session->note());
    EXPECT_EQ(session->note()->summaryMarkdown(), QString("**Due** soon"));
    EXPECT_EQ(QJsonDocument::fromJson(session->note()->actionItemsJSON().value_or("")).array().size(), 2);
    EXPECT_EQ(agent->pendingPlanSession(), session);

    const QStringList trace = traceLines();
    for (const QString& line : {QString("acceptScreenshot Screenshot big.png"), QString("reading image bytes"),
                                QString("prepared %1 bytes (image/jpeg); calling vision").arg(jpeg->data.size()),
                                QString("vision returned: Invoice")})
        EXPECT_TRUE(trace.contains(line)) << line.toStdString() << "\n" << trace.join('\n').toStdString();

    // "Later" keeps the plan; "Open" hands it to the main window once.
    agent->dismissPrompt();
    EXPECT_EQ(agent->pendingPlanSession(), session);
    agent->openPendingPlan();
    EXPECT_EQ(hub->sessionToOpen(), session);
    EXPECT_EQ(agent->pendingPlanSession(), nullptr);
    EXPECT_EQ(broughtToFront, 1);
}

TEST_F(NotchPlanTest, PlansThatEndWithoutARecording)
{
    hub->start(container.get());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool readableFile;
        int requests;
        std::optional<QString> notice;  // the exact notice, when fixed
        double seconds;
    };
    const QList<Case> cases{
        {"no key", [this] { anthropicKey.reset(); }, true, 0, NotchAgent::noKeyNotice(), 6},
        {"empty key", [this] { anthropicKey = QString(); }, true, 0, NotchAgent::noKeyNotice(), 6},
        {"refused", [this] { anthropic->on("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"invalid x-api-key"}})", 401)); },
         true, 1, std::nullopt, 8},
        {"unreadable file", [] {}, false, 0, std::nullopt, 8},
    };
    for (const Case& c : cases) {
        anthropicKey = QStringLiteral("sk-ant-test");
        anthropic->clearRequests();
        c.arrange();
        const QUrl url = c.readableFile ? writeImage("shot.png", QSize(40, 30))
                                        : QUrl::fromLocalFile(home().home() + QStringLiteral("/missing.png"));
        agent->acceptScreenshot(url);
        ASSERT_TRUE(waitUntil([&] { return agent->kind() == Kind::notice; }, 15000)) << c.name;
        if (c.notice)
            EXPECT_EQ(agent->modeText(), *c.notice) << c.name;
        else
            EXPECT_FALSE(agent->modeText().isEmpty()) << c.name;
        EXPECT_EQ(anthropic->requestCount(), c.requests) << c.name;
        EXPECT_TRUE(sessions().isEmpty()) << c.name;
        clock->advance(c.seconds - 0.01);
        EXPECT_EQ(agent->kind(), Kind::notice) << c.name;
        clock->advance(0.01);
        EXPECT_EQ(agent->kind(), Kind::idle) << c.name;
    }
    EXPECT_TRUE(traceLines().contains("no anthropic key"));
    EXPECT_GE(traceLines().filter(QRegularExpression("^vision failed: ")).size(), 2);
}

TEST_F(NotchPlanTest, WithoutAStoreThePlanIsDroppedAndReadingRunsOut)
{
    anthropic->on("POST", "/v1/messages", HttpReply::json(planReply()));
    agent->acceptScreenshot(writeImage("shot.png", QSize(40, 30)));
    ASSERT_TRUE(anthropic->waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return traceLines().contains("vision returned: Invoice"); }));
    EXPECT_EQ(agent->kind(), Kind::readingCapture);
    EXPECT_EQ(agent->pendingPlanSession(), nullptr);
    clock->advance(80);
    EXPECT_EQ(agent->kind(), Kind::idle);
}

TEST_F(NotchPlanTest, APlanArrivingAfterTheReadingRanOutIsStillOffered)
{
    hub->start(container.get());
    anthropic->on("POST", "/v1/messages", HttpReply::json(planReply()));
    agent->acceptScreenshot(writeImage("shot.png", QSize(40, 30)));
    clock->advance(80, false);
    EXPECT_EQ(agent->kind(), Kind::idle);
    ASSERT_TRUE(waitUntil([&] { return agent->kind() == Kind::planReady; }, 15000));
    EXPECT_EQ(sessions().size(), 1);
}

} // namespace
} // namespace ovik::test
