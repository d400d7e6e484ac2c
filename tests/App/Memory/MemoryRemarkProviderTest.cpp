// The daily memory remark against a fake Messages service.
#include "App/Memory/MemoryRemarkProvider.h"

#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"
#include "Store/MemoryFact.h"

#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace ovik;
using namespace ovik::test;

namespace {

QByteArray textReply(const QString& text)
{
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                                     {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}})
        .toJson(QJsonDocument::Compact);
}

class MemoryRemarkProviderTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        zone = std::make_unique<ScopedEnvironment>("TZ", "Asia/Seoul");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(service.listen());
        UserDefaults::standard().setString(OvikCloud::anthropicHostKey, service.baseUrl());
        keys = std::make_shared<MemorySecretBackend>();
        installSecretBackend(keys);
        KeychainStore::save(QStringLiteral("sk-ant-remark"), ApiKeyKind::anthropic);
        provider = std::make_unique<MemoryRemarkProvider>();
        provider->setNow([this] { return now; });
    }
    void TearDown() override
    {
        provider.reset();
        qDeleteAll(facts);
        installSecretBackend(nullptr);
        zone.reset();
        TempHomeTest::TearDown();
    }

    MemoryFact* fact(const QString& text, const QDateTime& createdAt)
    {
        facts.append(new MemoryFact(text, "fact", "chat", createdAt));
        return facts.last();
    }
    bool settle()
    {
        return waitUntil([this] { return !provider->isGenerating(); }, 30000);
    }
    QString sentPrompt() const
    {
        return QJsonDocument::fromJson(service.lastRequest().body).object()["messages"][0]["content"][0]["text"].toString();
    }

    std::unique_ptr<ScopedEnvironment> zone;
    FakeHttpServer service;
    std::shared_ptr<MemorySecretBackend> keys;
    std::unique_ptr<MemoryRemarkProvider> provider;
    QList<MemoryFact*> facts;
    QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(3, 0), QTimeZone::utc());  // 12:00 in Seoul
};

TEST_F(MemoryRemarkProviderTest, NoMemoriesOrNoKeyKeepTheFallbackLine)
{
    service.on("POST", "/v1/messages", HttpReply::json(textReply("unused")));
    provider->refresh("Jiwoo님", {}, {}, {});
    EXPECT_EQ(provider->text(), "D+1 — I'm holding 0 pieces of you.");
    KeychainStore::remove(ApiKeyKind::anthropic);
    fact("likes tea", now.addDays(-2));
    provider->refresh("Jiwoo님", facts, {}, {});
    EXPECT_EQ(provider->text(), "D+3 — I'm holding 1 pieces of you.");
    EXPECT_FALSE(provider->isGenerating());
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(MemoryRemarkProviderTest, OneRemarkADayCutToFortyEightCharacters)
{
    const QString sixty = QString(30, QChar(0xAC00)) + "\n" + QString(29, QChar(0xB098));
    service.on("POST", "/v1/messages", HttpReply::json(textReply(sixty)));
    fact("likes tea", now.addDays(-1));
    provider->refresh("Jiwoo님", facts, {}, {});
    EXPECT_TRUE(provider->isGenerating());
    ASSERT_TRUE(settle());
    const QString expected = QString(30, QChar(0xAC00)) + " " + QString(16, QChar(0xB098)) + QStringLiteral("…");
    EXPECT_EQ(provider->text(), expected);
    EXPECT_EQ(UserDefaults::standard().string("ovik.memoryRemark.2026-05-10"), expected);

    const QString prompt = sentPrompt();
    EXPECT_TRUE(prompt.startsWith("너는 OVIK. 아래 기억들로"));
    EXPECT_TRUE(prompt.contains("\n사용자 이름: Jiwoo님\n함께한 일수: D+2\n기억 수: 1\n세션 수: 0\n기억:\n- likes tea"));
    EXPECT_TRUE(prompt.endsWith("- likes tea"));
    const QJsonObject body = QJsonDocument::fromJson(service.lastRequest().body).object();
    EXPECT_EQ(body["max_tokens"].toInt(), 120);
    EXPECT_TRUE(body["system"].toString().endsWith(MemoryRemarkProvider::extraSystem()));

    // The same day: the cached remark, no second request, even with other
    // memories.
    fact("second", now);
    auto other = std::make_unique<MemoryRemarkProvider>();
    other->setNow([this] { return now; });
    other->refresh("Jiwoo님", facts, {}, {});
    EXPECT_EQ(other->text(), expected);
    EXPECT_EQ(service.requestCount(), 1);

    // The next local day asks again.
    now = now.addDays(1);
    provider->refresh("Jiwoo님", facts, {}, {});
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.requestCount(), 2);
}

TEST_F(MemoryRemarkProviderTest, FailedOrEmptyAnswerCachesNothing)
{
    fact("likes tea", now);
    service.enqueue("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"overloaded"}})", 529));
    service.enqueue("POST", "/v1/messages", HttpReply::json(textReply(" \n ")));
    provider->refresh("Jiwoo님", facts, {}, {});
    ASSERT_TRUE(settle());
    const QString fallback = "1 memories have piled up since the day we met.";
    EXPECT_EQ(provider->text(), fallback);
    provider->refresh("Jiwoo님", facts, {}, {});
    ASSERT_TRUE(settle());
    EXPECT_EQ(provider->text(), fallback);
    EXPECT_FALSE(UserDefaults::standard().string("ovik.memoryRemark.2026-05-10"));
    EXPECT_EQ(service.requestCount(), 2);
}

TEST_F(MemoryRemarkProviderTest, PicksOldestNewestAndTwoOthersWithoutRepeats)
{
    QRandomGenerator random(7);
    provider->setRandom(&random);
    EXPECT_TRUE(provider->pickMemories({}).isEmpty());

    MemoryFact* only = fact("only", now);
    EXPECT_EQ(provider->pickMemories({only}), QList<MemoryFact*>{only});

    MemoryFact* same1 = fact("same", now.addDays(-1));
    MemoryFact* same2 = fact("same", now);
    EXPECT_EQ(provider->pickMemories({same1, same2}), QList<MemoryFact*>{same1});

    QList<MemoryFact*> many;
    for (int i = 0; i < 10; ++i)
        many.append(fact(QStringLiteral("m%1").arg(i), now.addDays(-i)));
    const QList<MemoryFact*> picked = provider->pickMemories(many);
    ASSERT_EQ(picked.size(), 5);
    EXPECT_EQ(picked[0], many[9]);
    EXPECT_EQ(picked[1], many[0]);
    EXPECT_EQ(picked[2], many[1]);
    QSet<MemoryFact*> unique(picked.begin(), picked.end());
    EXPECT_EQ(unique.size(), 5);
}

} // namespace
