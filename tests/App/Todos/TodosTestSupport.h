#pragma once

// Shared set-up of the to-do tests: a temporary home with a real store file,
// a fake Anthropic service, a key store in memory holding an Anthropic key,
// a task engine and companion progress of the test's own, and a PATH
// without any real `codex`.

#include "App/Companion/CompanionProgress.h"
#include "App/Todos/TaskEngine.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Intelligence/LlmHttp.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/TodoTask.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace ovik::test {

inline QByteArray testDataFile(const QString& relativePath)
{
    QFile file(testDataDir() + QLatin1Char('/') + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray todosData(const QString& name)
{
    return testDataFile(QStringLiteral("App/Todos/") + name);
}

inline QJsonObject jsonOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// The answer of classify_task as the Messages API sends it.
inline QByteArray classifyReply(const QJsonObject& input)
{
    return QJsonDocument(QJsonObject{
                             {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t1"},
                                                                {"name", "classify_task"}, {"input", input}}}},
                             {"usage", QJsonObject{{"input_tokens", 50}, {"output_tokens", 20}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// A plain text answer of the Messages API.
inline QByteArray textReply(const QString& text)
{
    return QJsonDocument(QJsonObject{
                             {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                             {"usage", QJsonObject{{"input_tokens", 40}, {"output_tokens", 30}}},
                         })
        .toJson(QJsonDocument::Compact);
}

class TodosTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        TraceLog::resetForTesting();
        path = std::make_unique<ScopedEnvironment>("PATH", "/usr/bin:/bin");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(anthropic.listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic.baseUrl()));
        keyStore = std::make_shared<MemorySecretBackend>();
        installSecretBackend(keyStore);
        KeychainStore::save(QStringLiteral("sk-ant-todos"), ApiKeyKind::anthropic);
        container = ModelContainer::open(home().dataHome() + QStringLiteral("/todos.store"));
        ASSERT_TRUE(container);
        progress = std::make_unique<CompanionProgress>(nullptr);
        CompanionProgress::setSharedForTesting(progress.get());
        engine = std::make_unique<TaskEngine>(nullptr);
        TaskEngine::setSharedForTesting(engine.get());
        engine->setPushScheduler([this](double seconds) { pushes.append(seconds); });
    }
    void TearDown() override
    {
        engine.reset();
        TaskEngine::setSharedForTesting(nullptr);
        CompanionProgress::setSharedForTesting(nullptr);
        progress.reset();
        container.reset();
        installSecretBackend(nullptr);
        llm::setClockForTesting({});
        path.reset();
        TraceLog::resetForTesting();
        TempHomeTest::TearDown();
    }

    ModelContext& context() { return *container->mainContext(); }

    TodoTask* addTask(const QString& title, const QString& detail, TaskActionKind kind,
                      const QString& source = QStringLiteral("user"), const QString& rationale = QString())
    {
        auto* task = new TodoTask(title, detail, kind, rationale, source, QDateTime::currentDateTimeUtc().addSecs(-60));
        context().insert(task);
        context().save();
        return task;
    }

    static void setLevel(qint64 level) { UserDefaults::standard().setInteger(autonomyLevelKey, level); }

    // Installs a fake `codex` at the first candidate location: it writes each
    // argument, NUL-terminated, to ~/codex-args and prints `output`.
    QString installCodex(const QByteArray& output)
    {
        home().writeFile(QStringLiteral("codex-output"), output);
        const QString args = home().home() + QStringLiteral("/codex-args");
        const QString out = home().home() + QStringLiteral("/codex-output");
        const QString path = home().writeFile(
            QStringLiteral(".superset/bin/codex"),
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + args.toUtf8() + "'; done\ncat '"
                + out.toUtf8() + "'\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return args;
    }
    // The arguments of each run of the fake `codex`, in order.
    QList<QByteArray> codexArguments()
    {
        QFile file(home().home() + QStringLiteral("/codex-args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> args = file.readAll().split('\0');
        args.removeLast();
        return args;
    }

    bool waitForState(TodoTask* task, TaskState state, int timeoutMs = 30000)
    {
        return waitUntil([&] { return task->state() == state && engine->runningCount() == 0; }, timeoutMs);
    }

    std::unique_ptr<ScopedEnvironment> path;
    FakeHttpServer anthropic;
    std::shared_ptr<MemorySecretBackend> keyStore;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<CompanionProgress> progress;
    std::unique_ptr<TaskEngine> engine;
    QList<double> pushes;
};

} // namespace ovik::test
