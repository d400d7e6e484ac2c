#pragma once

// Shared set-up of the inbound tests: a temporary home with a real store
// file, fake Composio and Anthropic services on loopback, keys in a key
// store in memory, saved connections, and the service objects of the test's
// own (ambient service, proposal engine, task engine, companion progress).

#include "App/Companion/CompanionProgress.h"
#include "App/Inbound/AmbientOps.h"
#include "App/Inbound/ProposalEngine.h"
#include "App/Todos/TaskEngine.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"
#include "Store/ActionProposal.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/ReplyProposal.h"
#include "Store/TodoTask.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "ManualClock.h"
#include "MemorySecretBackend.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace ovik::test {

inline QByteArray inboundData(const QString& name)
{
    QFile file(testDataDir() + QStringLiteral("/App/Inbound/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QJsonObject jsonObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// A Messages reply whose first block is a text and whose second is the tool call.
inline QByteArray toolReply(const QString& name, const QJsonObject& input)
{
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Sure."}},
                                                            QJsonObject{{"type", "tool_use"}, {"id", "t1"},
                                                                        {"name", name}, {"input", input}}}}})
        .toJson(QJsonDocument::Compact);
}

// Which tool a Messages request forces ("" for none).
inline QString forcedTool(const HttpRequest& request)
{
    return jsonObject(request.body).value("tool_choice").toObject().value("name").toString();
}

class InboundTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        zone = std::make_unique<ScopedEnvironment>("TZ", "Asia/Seoul");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(anthropic.listen());
        ASSERT_TRUE(composio.listen());
        UserDefaults defaults = UserDefaults::standard();
        defaults.setString(OvikCloud::anthropicHostKey, anthropic.baseUrl());
        defaults.setString(OvikCloud::composioHostKey, composio.baseUrl());
        defaults.setString(QStringLiteral("composioUserId"), QStringLiteral("u-1"));
        keyStore = std::make_shared<MemorySecretBackend>();
        installSecretBackend(keyStore);
        KeychainStore::save(QStringLiteral("sk-ant-inbound"), ApiKeyKind::anthropic);
        KeychainStore::save(QStringLiteral("ck_inbound"), ApiKeyKind::composio);
        home().writeFile(QStringLiteral(".ovik/connections.json"),
                         R"({"userId":"u-1","composioApiKey":"ck_inbound","connectedAccounts":)"
                         R"({"GMAIL":"ca_gmail","SLACK":"ca_slack","GOOGLECALENDAR":"ca_cal"}})");
        container = ModelContainer::open(home().dataHome() + QStringLiteral("/inbound.store"));
        ASSERT_TRUE(container);
        clock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 9, 15), QTime(1, 0), Qt::UTC));
        progress = std::make_unique<CompanionProgress>(nullptr);
        CompanionProgress::setSharedForTesting(progress.get());
        taskEngine = std::make_unique<TaskEngine>(nullptr);
        TaskEngine::setSharedForTesting(taskEngine.get());
        taskEngine->setPushScheduler([](double) {});
        engine = std::make_unique<ProposalEngine>(nullptr);
        ProposalEngine::setSharedForTesting(engine.get());
        ops = std::make_unique<AmbientOps>(nullptr);
        AmbientOps::setSharedForTesting(ops.get());
    }
    void TearDown() override
    {
        // Let started classifications end before their engine goes.
        waitUntil([&] { return taskEngine->runningCount() == 0; }, 2000);
        ops.reset();
        engine.reset();
        taskEngine.reset();
        TaskEngine::setSharedForTesting(nullptr);
        CompanionProgress::setSharedForTesting(nullptr);
        progress.reset();
        clock.reset();
        container.reset();
        installSecretBackend(nullptr);
        zone.reset();
        TempHomeTest::TearDown();
    }

    ModelContext& context() { return *container->mainContext(); }

    QList<HttpRequest> toolRequests(const QString& tool) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest& request : anthropic.requests())
            if (forcedTool(request) == tool)
                found.append(request);
        return found;
    }
    QList<HttpRequest> composioRequests(const QString& path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest& request : composio.requests())
            if (request.target == path.toUtf8())
                found.append(request);
        return found;
    }

    std::unique_ptr<ScopedEnvironment> zone;
    FakeHttpServer anthropic;
    FakeHttpServer composio;
    std::shared_ptr<MemorySecretBackend> keyStore;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<CompanionProgress> progress;
    std::unique_ptr<TaskEngine> taskEngine;
    std::unique_ptr<ProposalEngine> engine;
    std::unique_ptr<AmbientOps> ops;
};

} // namespace ovik::test
