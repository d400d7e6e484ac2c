// The SOLM engine end to end: a manual clock, fake Composio and Anthropic
// services, a fake `gsettings` on PATH (GNOME), real day files and a real
// store file.
#include "FocusTestSupport.h"

#include "App/Focus/SolmEngine.h"
#include "Core/PromptData.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/SecretBackend.h"
#include "Core/TraceLog.h"
#include "Intelligence/SolmSources.h"
#include "Platform/DoNotDisturb/DoNotDisturb.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/Predicate.h"
#include "Store/TaskTypes.h"
#include "Store/TodoTask.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "ScopedEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::test;

namespace {

QJsonObject message(const char* id, const char* subject, const char* sender, const char* text)
{
    return QJsonObject{{"messageId", id}, {"subject", subject}, {"sender", sender}, {"messageText", text}};
}

QByteArray toolReply(const char* name, const QJsonObject& input)
{
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ok"}},
                                                            QJsonObject{{"type", "tool_use"}, {"id", "t"},
                                                                        {"name", name}, {"input", input}}}}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject twoChoices()
{
    return QJsonObject{{"choices", QJsonArray{
        QJsonObject{{"label", "Draft a reply"}, {"explanation", "OVIK drafts it"}, {"isRecommended", true},
                    {"ovikCanDo", true}, {"executionPlan", "Draft a reply to the sender"}},
        QJsonObject{{"label", "Leave it"}, {"explanation", "You handle it"}, {"isRecommended", false},
                    {"ovikCanDo", false}, {"executionPlan", "ignored"}},
    }}};
}

class SolmEngineTest : public FocusTest {
protected:
    void SetUp() override
    {
        FocusTest::SetUp();
        // A fake gsettings that logs its arguments, and a GNOME desktop.
        bin = home().root() + "/bin";
        QDir().mkpath(bin);
        gsettingsLog = home().root() + "/gsettings.log";
        QFile script(bin + "/gsettings");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(gsettingsLog).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = std::make_unique<ScopedEnvironment>("PATH", (bin + ":/usr/bin:/bin").toUtf8());
        desktop = std::make_unique<ScopedEnvironment>("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

        ASSERT_TRUE(anthropic.listen());
        ASSERT_TRUE(composio.listen());
        UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl());
        UserDefaults::standard().setString(OvikCloud::composioHostKey, composio.baseUrl());
        UserDefaults::standard().setInteger(autonomyLevelKey, 1);  // readOnly
        keys = std::make_shared<MemorySecretBackend>();
        installSecretBackend(keys);
        KeychainStore::save(QStringLiteral("sk-ant-solm"), ApiKeyKind::anthropic);
        QDir().mkpath(home().home() + "/.ovik");
        QFile connections(home().home() + "/.ovik/connections.json");
        ASSERT_TRUE(connections.open(QIODevice::WriteOnly));
        connections.write(R"({"userId":"u-1","composioApiKey":"ck-1","connectedAccounts":{"GMAIL":"ca-gmail"}})");
        connections.close();

        // The classifier answers by subject; the generator with two choices.
        anthropic.setFallback([this](const HttpRequest& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const QString tool = body.value("tool_choice").toObject().value("name").toString();
            const QString text = QString::fromUtf8(request.body);
            if (tool == "classify_task") {
                ++classifications;
                if (classifierFails)
                    return HttpReply::json(R"({"error":{"message":"boom"}})", 500);
                const char* kind = text.contains("Paper") ? "research" : text.contains("Invoice") ? "send" : "manual";
                return HttpReply::json(toolReply("classify_task", QJsonObject{{"actionKind", kind},
                                                                              {"urgency", "soon"},
                                                                              {"rationale", "Summarised the paper"},
                                                                              {"executionPlan", ""}}));
            }
            generatorBodies.append(body);
            return HttpReply::json(generatorReply.first, generatorReply.second);
        });
        composio.setFallback([this](const HttpRequest& request) {
            composioBodies.append(QJsonDocument::fromJson(request.body).object());
            return HttpReply::json(QJsonDocument(QJsonObject{{"data", QJsonObject{{"messages", inbox}}},
                                                             {"successful", true}})
                                       .toJson(QJsonDocument::Compact));
        });
        inbox = QJsonArray{message("m1", "Paper to read", "Ana", "A new paper"),
                           message("m2", "Invoice due", "Billing", "Please pay"),
                           message("m3", "Dinner?", "Ben", "Are you free")};

        container = ModelContainer::open(home().dataHome() + "/solm.store");
        ASSERT_TRUE(container);
        solm = std::make_unique<SolmEngine>(nullptr);
        solm->setClock(clock.get());
        solm->setVitals(engine.get());
        solm->setContainer(container.get());
        solm->setTaskRunner([this](TodoTask* task) { ran.append(task); });
        solm->setPresencePublisher([this] { presence.append(solm->isActive()); });
        dnd = std::make_unique<DoNotDisturb>();
        solm->setDoNotDisturb(dnd.get());
    }
    void TearDown() override
    {
        solm.reset();
        dnd.reset();
        container.reset();
        installSecretBackend(nullptr);
        desktop.reset();
        path.reset();
        FocusTest::TearDown();
    }

    QStringList gsettingsCalls() const
    {
        QFile log(gsettingsLog);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // The switches only: turning on first reads the value to put back.
        QStringList calls = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        calls.removeIf([](const QString& call) { return call.startsWith(QLatin1String("get ")); });
        return calls;
    }

    bool waitForPoll(int count)
    {
        return waitUntil([&] { return polls >= count; }, 60000);
    }

    QString bin, gsettingsLog;
    std::unique_ptr<ScopedEnvironment> path, desktop;
    FakeHttpServer anthropic, composio;
    std::shared_ptr<MemorySecretBackend> keys;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<SolmEngine> solm;
    std::unique_ptr<DoNotDisturb> dnd;
    QJsonArray inbox;
    QList<QJsonObject> composioBodies, generatorBodies;
    std::pair<QByteArray, int> generatorReply{toolReply("offer_choices", twoChoices()), 200};
    bool classifierFails = false;
    int classifications = 0;
    int polls = 0;
    QList<TodoTask*> ran;
    QList<bool> presence;
};

TEST_F(SolmEngineTest, AFocusPeriodTriagesMailRecordsTheSessionAndRaisesTheReport)
{
    QObject::connect(solm.get(), &SolmEngine::pollFinished, [this] { ++polls; });
    const QDateTime start = clock->now();
    solm->start();
    EXPECT_TRUE(solm->isActive());
    EXPECT_EQ(solm->startedAt(), start);
    ASSERT_TRUE(waitForPoll(1));
    ASSERT_TRUE(waitUntil([&] { return gsettingsCalls().size() == 1; }, 30000));
    EXPECT_EQ(gsettingsCalls()[0], "set org.gnome.desktop.notifications show-banners false");
    EXPECT_EQ(presence, QList<bool>{true});

    // The fetch asked for eight unread mails of the last day.
    ASSERT_EQ(composioBodies.size(), 1);
    EXPECT_EQ(composioBodies[0], (QJsonObject{{"connected_account_id", "ca-gmail"},
                                              {"user_id", "u-1"},
                                              {"arguments", QJsonObject{{"max_results", 8},
                                                                        {"query", "is:unread newer_than:1d"}}}}));
    EXPECT_EQ(composio.lastRequest().path, "/api/v3/tools/execute/GMAIL_FETCH_EMAILS");
    EXPECT_EQ(composio.lastRequest().header("x-api-key"), "ck-1");

    // At readOnly: research handled, send and manual need the user.
    ASSERT_EQ(solm->handled().size(), 1);
    EXPECT_EQ(solm->handled()[0].summary, "📧 Paper to read — Ana");
    EXPECT_EQ(solm->handled()[0].action, "Summarised the paper");
    ASSERT_EQ(solm->attention().size(), 2);
    EXPECT_EQ(solm->attention()[0].title, "📧 Invoice due — Billing");
    EXPECT_EQ(solm->attention()[0].context, "Please pay");
    ASSERT_EQ(solm->attention()[0].choices.size(), 2);
    EXPECT_EQ(solm->attention()[0].choices[0].executionPlan, QStringLiteral("Draft a reply to the sender"));
    EXPECT_FALSE(solm->attention()[0].choices[1].executionPlan);
    ASSERT_EQ(generatorBodies.size(), 2);
    EXPECT_EQ(generatorBodies[0].value("max_tokens").toInt(), 700);
    EXPECT_EQ(generatorBodies[0].value("tool_choice").toObject().value("name").toString(), "offer_choices");
    EXPECT_EQ(generatorBodies[0]["messages"][0]["content"][0]["text"].toString(),
              "Give the user 2-3 next-step choices for the following incoming item so they can decide quickly. "
              "Mark one as recommended. Include a one-line explanation for each choice, in English. "
                  + PromptData::dataNotice() + "\n\n<title>\n📧 Invoice due — Billing\n</title>\n<content>\nPlease pay\n</content>");
    EXPECT_EQ(classifications, 3);

    // 90 seconds later only the new mail is triaged.
    inbox.append(message("m4", "Paper two", "Cy", "Another"));
    clock->advance(89);
    EXPECT_EQ(composioBodies.size(), 1);
    clock->advance(1);
    ASSERT_TRUE(waitForPoll(2));
    EXPECT_EQ(classifications, 4);
    EXPECT_EQ(solm->handled().size(), 2);

    // Stop: banners back on, the session in today's record, the report up.
    clock->advance(25 * 60);
    ASSERT_TRUE(waitUntil([&] { return !solm->isActive() || polls >= 3; }, 60000));
    solm->stop();
    EXPECT_FALSE(solm->isActive());
    EXPECT_TRUE(solm->showReport());
    EXPECT_EQ(solm->lastSessionMinutes(), 26);
    EXPECT_EQ(solm->startedAt(), start);
    ASSERT_TRUE(waitUntil([&] { return gsettingsCalls().size() == 2; }, 30000));
    EXPECT_EQ(gsettingsCalls()[1], "set org.gnome.desktop.notifications show-banners true");
    EXPECT_EQ(presence, (QList<bool>{true, false}));
    const std::optional<DailyVitals> day = files().loadDay("2026-03-10");
    ASSERT_TRUE(day);
    ASSERT_EQ(day->focusSessions.size(), 1);
    EXPECT_EQ(day->focusSessions[0].source, "solm");
    EXPECT_EQ(day->focusSessions[0].handledCount, 2);
    EXPECT_EQ(day->focusSessions[0].interruptedCount, 2);
    EXPECT_EQ(day->focusSessions[0].startedAt, start);
    const int afterStop = composio.requestCount();
    clock->advance(600);
    EXPECT_EQ(composio.requestCount(), afterStop) << "no poll after stop";

    // A second stop changes nothing.
    solm->setShowReport(false);
    solm->stop();
    EXPECT_FALSE(solm->showReport());

    // Approving the planned choice makes one open broad to-do; a second tap
    // on the same item makes none.
    const SolmEngine::AttentionItem item = solm->attention()[0];
    solm->approve(item, item.choices[0]);
    solm->approve(item, item.choices[0]);
    EXPECT_EQ(solm->attention().size(), 1);
    const QList<TodoTask*> todos = container->mainContext()->fetch(FetchDescriptor<TodoTask>());
    ASSERT_EQ(todos.size(), 1);
    EXPECT_EQ(todos[0]->title(), item.title);
    EXPECT_EQ(todos[0]->detail(), "Draft a reply to the sender");
    EXPECT_EQ(todos[0]->actionKind(), TaskActionKind::broad);
    EXPECT_EQ(todos[0]->sourceRaw(), "solm");
    EXPECT_EQ(todos[0]->state(), TaskState::open);
    EXPECT_EQ(ran.size(), 1);
    // A choice without a plan only removes the item.
    const SolmEngine::AttentionItem other = solm->attention()[0];
    solm->approve(other.id.toString(), other.choices[1].id.toString());
    EXPECT_TRUE(solm->attention().isEmpty());
    EXPECT_EQ(container->mainContext()->fetch(FetchDescriptor<TodoTask>()).size(), 1);
}

TEST_F(SolmEngineTest, FailuresBecomeDeferralOrFallbackChoices)
{
    QObject::connect(solm.get(), &SolmEngine::pollFinished, [this] { ++polls; });
    struct Case {
        const char* name;
        bool classifierFails;
        QByteArray generatorBody;
        int generatorStatus;
        QString firstLabel;  // of the send item; empty: no choices
        int choiceCount;
    };
    const QList<Case> cases{
        {"classifier 500", true, {}, 200, "Later", 1},
        {"generator 401", false, R"({"type":"error","error":{"type":"authentication_error"}})", 401,
         "I'll check it myself", 1},
        {"empty choices", false, toolReply("offer_choices", QJsonObject{{"choices", QJsonArray{}}}), 200, "", 0},
    };
    for (const Case& c : cases) {
        classifierFails = c.classifierFails;
        generatorReply = {c.generatorBody, c.generatorStatus};
        polls = 0;
        solm->start();
        ASSERT_TRUE(waitForPoll(1)) << c.name;
        ASSERT_EQ(solm->attention().size(), c.classifierFails ? 3 : 2) << c.name;
        const SolmEngine::AttentionItem& item = solm->attention()[0];
        ASSERT_EQ(item.choices.size(), c.choiceCount) << c.name;
        if (c.choiceCount) {
            EXPECT_EQ(item.choices[0].label, c.firstLabel) << c.name;
            EXPECT_FALSE(item.choices[0].executionPlan) << c.name;
            EXPECT_EQ(item.choices[0].isRecommended, !c.classifierFails) << c.name;
        }
        solm->stop();
        ASSERT_TRUE(waitUntil([&] { return !dnd->isBusy(); }, 30000));
    }
}

TEST_F(SolmEngineTest, WithoutACredentialNothingIsFetched)
{
    QObject::connect(solm.get(), &SolmEngine::pollFinished, [this] { ++polls; });
    KeychainStore::remove(ApiKeyKind::anthropic);
    solm->start();
    ASSERT_TRUE(waitForPoll(1));
    clock->advance(30);
    solm->stop();
    EXPECT_EQ(composio.requestCount(), 0);
    EXPECT_TRUE(solm->handled().isEmpty());
    EXPECT_TRUE(solm->attention().isEmpty());
    EXPECT_EQ(solm->lastSessionMinutes(), 0);
    const std::optional<DailyVitals> day = files().loadDay("2026-03-10");
    ASSERT_TRUE(day);
    ASSERT_EQ(day->focusSessions.size(), 1);
    EXPECT_EQ(day->focusSessions[0].handledCount, 0);
    EXPECT_EQ(day->focusSessions[0].interruptedCount, 0);
    EXPECT_TRUE(solm->showReport());
}

// Mail triage takes the Composio key where Settings keeps it (the key ring),
// else the connections file; without one it fetches nothing and says so.
TEST_F(SolmEngineTest, MailTriageTakesTheComposioKeyFromTheKeyRing)
{
    QObject::connect(solm.get(), &SolmEngine::pollFinished, [this] { ++polls; });
    const struct {
        const char* name;
        QByteArray connections;          // the connections file
        std::optional<QString> keyRing;  // the Composio key in the key ring
        QString sentKey;                 // empty: no request
    } cases[] = {
        {"key ring only", R"({"userId":"u-1","connectedAccounts":{"GMAIL":"ca-gmail"}})", "ck-ring", "ck-ring"},
        {"key ring first", R"({"userId":"u-1","composioApiKey":"ck-file","connectedAccounts":{"GMAIL":"ca-gmail"}})",
         "ck-ring", "ck-ring"},
        {"file only", R"({"userId":"u-1","composioApiKey":"ck-file","connectedAccounts":{"GMAIL":"ca-gmail"}})",
         std::nullopt, "ck-file"},
        {"none", R"({"userId":"u-1","connectedAccounts":{"GMAIL":"ca-gmail"}})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceLog::resetForTesting();
        composio.clearRequests();
        home().writeFile(".ovik/connections.json", c.connections);
        if (c.keyRing)
            KeychainStore::save(*c.keyRing, ApiKeyKind::composio);
        else
            KeychainStore::remove(ApiKeyKind::composio);
        const QList<SolmSources::Inbound> items = awaitTask(SolmSources::fetch(8), 30000);
        QFile log(TraceLog::filePath());
        const QString trace = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        if (c.sentKey.isEmpty()) {
            EXPECT_TRUE(items.isEmpty());
            EXPECT_EQ(composio.requestCount(), 0);
            EXPECT_TRUE(trace.contains("solm: mail triage is off: no Composio key")) << trace.toStdString();
        } else {
            EXPECT_EQ(items.size(), 3);
            ASSERT_EQ(composio.requestCount(), 1);
            EXPECT_EQ(composio.lastRequest().header("x-api-key"), c.sentKey);
            EXPECT_FALSE(trace.contains("mail triage is off"));
        }
        // A focus period without the key says so in its report.
        const int before = polls;
        solm->start();
        ASSERT_TRUE(waitForPoll(before + 1));
        EXPECT_EQ(solm->sourceNote().contains("Composio"), c.sentKey.isEmpty()) << solm->sourceNote().toStdString();
        solm->stop();
    }
    TraceLog::resetForTesting();
}

TEST_F(SolmEngineTest, AQuickStartAndStopEndsWithBannersOn)
{
    QObject::connect(solm.get(), &SolmEngine::pollFinished, [this] { ++polls; });
    solm->start();
    solm->stop();
    solm->start();
    solm->stop();
    ASSERT_TRUE(waitUntil([&] { return gsettingsCalls().size() == 4; }, 30000));
    EXPECT_EQ(gsettingsCalls().last(), "set org.gnome.desktop.notifications show-banners true");
    EXPECT_EQ(gsettingsCalls()[0], "set org.gnome.desktop.notifications show-banners false");
}

TEST_F(SolmEngineTest, TheSampleReportFillsTheReportWithoutAPeriod)
{
    solm->loadSampleReport();
    EXPECT_FALSE(solm->isActive());
    EXPECT_TRUE(solm->showReport());
    EXPECT_EQ(solm->lastSessionMinutes(), 52);
    EXPECT_EQ(solm->startedAt(), clock->now().addSecs(-3120));
    ASSERT_EQ(solm->handled().size(), 2);
    EXPECT_EQ(solm->handled()[0].summary, "📧 3 newsletters");
    ASSERT_EQ(solm->attention().size(), 2);
    EXPECT_EQ(solm->attention()[1].choices[0].label, "Move to 11am");
    EXPECT_TRUE(solm->attention()[1].choices[0].isRecommended);
    EXPECT_FALSE(solm->attention()[1].choices[1].executionPlan);
    EXPECT_TRUE(gsettingsCalls().isEmpty());
}

TEST(SolmSourcesTest, GmailMessagesBecomeInboundItems)
{
    const SolmSources::Inbound bare = SolmSources::parseGmailMessage(QJsonObject{});
    EXPECT_EQ(bare.title, "📧 (No subject) — (Unknown sender)");
    EXPECT_EQ(bare.id, "(No subject)|(Unknown sender)");
    EXPECT_EQ(bare.source, "gmail");

    const SolmSources::Inbound both = SolmSources::parseGmailMessage(
        QJsonObject{{"messageId", "a"}, {"id", "b"}, {"preview", QJsonObject{{"body", "preview text"}}},
                    {"messageText", "full text"}});
    EXPECT_EQ(both.id, "a");
    EXPECT_EQ(both.body, "preview text");
    const SolmSources::Inbound badPreview = SolmSources::parseGmailMessage(
        QJsonObject{{"id", "b"}, {"preview", QJsonObject{{"body", 3}}}, {"messageText", "full text"}});
    EXPECT_EQ(badPreview.id, "b");
    EXPECT_EQ(badPreview.body, "full text");
    const SolmSources::Inbound longOne =
        SolmSources::parseGmailMessage(QJsonObject{{"messageText", QString(1000, QChar(0xAC00))}});
    EXPECT_EQ(longOne.body.size(), 600);

    QJsonArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(QJsonObject{{"id", QString::number(i)}});
    const auto reply = [](const QJsonObject& data) {
        return QJsonDocument(QJsonObject{{"data", data}}).toJson();
    };
    EXPECT_EQ(SolmSources::parseReply(reply({{"messages", twelve}}), 8).size(), 8);
    EXPECT_EQ(SolmSources::parseReply(reply({{"messages", "x"}, {"emails", twelve}}), 8).size(), 8);
    EXPECT_EQ(SolmSources::parseReply(reply({{"messages", QJsonArray{QJsonObject{{"id", "m"}}}}, {"emails", twelve}}), 8)
                  .size(),
              1);
    EXPECT_TRUE(SolmSources::parseReply(R"({"error":"x"})", 8).isEmpty());
}

TEST(SolmChoicesTest, ChoicesComeFromTheFirstToolCall)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    const QJsonObject first{{"choices", QJsonArray{QJsonObject{{"ovikCanDo", true}, {"executionPlan", ""}}}}};
    const QJsonObject second{{"choices", QJsonArray{QJsonObject{}, QJsonObject{}}}};
    const QByteArray twoCalls =
        QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "x"}},
                                                         QJsonObject{{"type", "tool_use"}, {"input", first}},
                                                         QJsonObject{{"type", "tool_use"}, {"input", second}}}}})
            .toJson();
    const QList<SolmEngine::Choice> choices = SolmEngine::parseChoices(twoCalls);
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0].label, "Choice");
    EXPECT_FALSE(choices[0].executionPlan);
    EXPECT_FALSE(choices[0].isRecommended);

    const QList<SolmEngine::Choice> fallback = SolmEngine::parseChoices(R"({"error":{"message":"bad key"}})");
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_EQ(fallback[0].label, "I'll check it myself");
    EXPECT_TRUE(fallback[0].isRecommended);
    EXPECT_ANY_THROW(SolmEngine::parseChoices("<html>"));

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(SolmEngine::fallbackChoice().label, "직접 확인할게요");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}

} // namespace
