#pragma once

// Shared set-up of the chat tests: a temporary home with a real store file
// held by a service hub of the test's own, a fake Anthropic service and a
// fake OpenAI service, a key store in memory, companion progress of the
// test's own, relay pushes recorded, English texts and a PATH without any
// real outside agent.

#include "App/AppServices.h"
#include "App/Chat/ChatSession.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Focus/VitalsEngine.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"
#include "Intelligence/LlmHttp.h"
#include "Store/ChatLogEntry.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include "FakeHttpServer.h"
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

inline QByteArray sse(const QByteArray& data)
{
    return "data: " + data + "\n\n";
}

// A streamed Messages reply made of SSE data lines, cut into small pieces.
inline HttpReply streamed(const QByteArray& body, int status = 200)
{
    HttpReply r;
    r.status = status;
    r.withHeader("Content-Type", "text/event-stream");
    r.stream = true;
    for (qsizetype i = 0; i < body.size(); i += 29)
        r.pieces.append({body.mid(i, 29), 1});
    return r;
}

inline QByteArray textBlock(int index, const QString& text)
{
    const QByteArray escaped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return sse(R"({"type":"content_block_start","index":)" + QByteArray::number(index)
               + R"(,"content_block":{"type":"text","text":""}})")
           + sse(R"({"type":"content_block_delta","index":)" + QByteArray::number(index)
                 + R"(,"delta":{"type":"text_delta","text":)" + escaped + "}}")
           + sse(R"({"type":"content_block_stop","index":)" + QByteArray::number(index) + "}");
}

inline QByteArray thinkingBlock(int index, const QString& text)
{
    const QByteArray escaped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return sse(R"({"type":"content_block_start","index":)" + QByteArray::number(index)
               + R"(,"content_block":{"type":"thinking","thinking":""}})")
           + sse(R"({"type":"content_block_delta","index":)" + QByteArray::number(index)
                 + R"(,"delta":{"type":"thinking_delta","thinking":)" + escaped + "}}")
           + sse(R"({"type":"content_block_delta","index":)" + QByteArray::number(index)
                 + R"(,"delta":{"type":"signature_delta","signature":"sig"}})")
           + sse(R"({"type":"content_block_stop","index":)" + QByteArray::number(index) + "}");
}

inline QByteArray toolBlock(int index, const QByteArray& id, const QByteArray& name, const QByteArray& inputJSON)
{
    const QByteArray partial = QJsonDocument(QJsonArray{QString::fromUtf8(inputJSON)})
                                   .toJson(QJsonDocument::Compact)
                                   .mid(1)
                                   .chopped(1);
    return sse(R"({"type":"content_block_start","index":)" + QByteArray::number(index)
               + R"(,"content_block":{"type":"tool_use","id":")" + id + R"(","name":")" + name + R"(","input":{}}})")
           + sse(R"({"type":"content_block_delta","index":)" + QByteArray::number(index)
                 + R"(,"delta":{"type":"input_json_delta","partial_json":)" + partial + "}}")
           + sse(R"({"type":"content_block_stop","index":)" + QByteArray::number(index) + "}");
}

inline QByteArray stop(const QByteArray& reason)
{
    return sse(R"({"type":"message_delta","delta":{"stop_reason":")" + reason + R"("}})");
}

inline QJsonObject jsonOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

class ChatTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        path = std::make_unique<ScopedEnvironment>("PATH", (home().home() + QStringLiteral("/bin:/usr/bin:/bin")).toUtf8());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(anthropic.listen());
        ASSERT_TRUE(openAI.listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl()));
        ASSERT_TRUE(UserDefaults::standard().setString(QString::fromLatin1(llm::openAIHostKey), openAI.baseUrl()));
        keyStore = std::make_shared<MemorySecretBackend>();
        installSecretBackend(keyStore);
        container = ModelContainer::open(home().dataHome() + QStringLiteral("/chat.store"));
        ASSERT_TRUE(container);
        hub = std::make_unique<AppServices>(nullptr);
        AppServices::setSharedForTesting(hub.get());
        hub->start(container.get());
        progress = std::make_unique<CompanionProgress>(nullptr);
        CompanionProgress::setSharedForTesting(progress.get());
        ChatSession::setPushSchedulerForTesting([this](double seconds) { pushes.append(seconds); });
        vitals = std::make_unique<VitalsEngine>(nullptr);
        vitals->setPushScheduler([this](double seconds) { vitalsPushes.append(seconds); });
        vitals->setPublishesSnapshot(false);
        VitalsEngine::setSharedForTesting(vitals.get());
    }
    void TearDown() override
    {
        VitalsEngine::setSharedForTesting(nullptr);
        vitals.reset();
        ChatSession::setPushSchedulerForTesting({});
        CompanionProgress::setSharedForTesting(nullptr);
        progress.reset();
        AppServices::setSharedForTesting(nullptr);
        hub.reset();
        container.reset();
        installSecretBackend(nullptr);
        path.reset();
        TempHomeTest::TearDown();
    }

    ModelContext& context() { return *container->mainContext(); }

    static void setAnthropicKey() { KeychainStore::save(QStringLiteral("sk-ant-chat"), ApiKeyKind::anthropic); }
    static void setOpenAIKey() { KeychainStore::save(QStringLiteral("sk-openai-chat"), ApiKeyKind::openAI); }

    QList<ChatLogEntry*> chatLog()
    {
        return context().fetch(FetchDescriptor<ChatLogEntry>(Predicate::all(),
                                                             {{QStringLiteral("createdAt"), SortOrder::Forward}}));
    }
    MemoryFact* addFact(const QString& text, const QString& kind, const QDateTime& createdAt)
    {
        auto* fact = new MemoryFact(text, kind, QStringLiteral("user"), createdAt);
        context().insert(fact);
        context().save();
        return fact;
    }
    // Writes an executable script into ~/<relativePath>.
    QString installScript(const QString& relativePath, const QByteArray& body)
    {
        const QString file = home().writeFile(relativePath, "#!/bin/sh\n" + body);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return file;
    }
    bool waitForReply(ChatSession& chat, int timeoutMs = 30000)
    {
        return waitUntil([&] { return !chat.isThinking(); }, timeoutMs);
    }

    std::unique_ptr<ScopedEnvironment> path;
    FakeHttpServer anthropic;
    FakeHttpServer openAI;
    std::shared_ptr<MemorySecretBackend> keyStore;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<AppServices> hub;
    std::unique_ptr<CompanionProgress> progress;
    QList<double> pushes;
    // The vitals engine's relay pushes (the chat's own are in `pushes`).
    std::unique_ptr<VitalsEngine> vitals;
    QList<double> vitalsPushes;
};

} // namespace ovik::test
