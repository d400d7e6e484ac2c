// The companion in the running program: a meeting whose notes come back
// earns its reward, kept under the account the program was started for.
#include "Harness.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikCloud.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QByteArray kKeys = R"({"openAI":"sk-e2e-openai-c0a1","anthropic":"sk-ant-e2e-c0a2"})";

// The diarized transcription of the one channel file.
const QByteArray kTranscript = R"({"language":"en","segments":[
    {"text":"Let's ship the release on Friday.","start":0,"end":4,"speaker":"A"},
    {"text":"I'll write the announcement.","start":5,"end":8,"speaker":"B"}]})";

// The summarizer's answer: the notes as a tool call.
QByteArray notesReply()
{
    const QJsonObject input{
        {"title", "Release planning"},
        {"tldr", "The release ships on Friday."},
        {"decisions", QJsonArray{"Ship on Friday"}},
        {"actionItems", QJsonArray{QJsonObject{{"text", "Write the announcement"}, {"assigneeName", "Ana"}}}},
    };
    const QJsonObject reply{
        {"id", "msg_1"},
        {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"}, {"name", "record_meeting_notes"},
                                           {"input", input}}}},
        {"usage", QJsonObject{{"input_tokens", 100}, {"output_tokens", 50}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// `seconds` of near silence as 16 kHz mono 16-bit PCM in a WAV file, which
// the program's audio reader takes whatever the file's name says.
QByteArray quietWav(int seconds)
{
    const quint32 rate = 16000;
    QByteArray samples;
    for (quint32 i = 0; i < rate * quint32(seconds); ++i) {
        const qint16 sample = qint16((i % 40) < 20 ? 64 : -64);
        samples.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    }
    QByteArray wav;
    auto le = [&wav](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    wav += "RIFF";
    le(quint32(36 + samples.size()), 4);
    wav += "WAVEfmt ";
    le(16, 4);
    le(1, 2);  // PCM
    le(1, 2);  // mono
    le(rate, 4);
    le(rate * 2, 4);
    le(2, 2);
    le(16, 2);
    wav += "data";
    le(quint32(samples.size()), 4);
    wav += samples;
    return wav;
}

QJsonObject progressOf(const std::optional<QString>& text)
{
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

class Companion : public OvikE2eTest {
protected:
    // A recording folder the program has not stored yet: the launch adopts
    // it and runs its final pass, cloud transcription and summary on fakes.
    void arrangeUnsavedRecording(const QString& accountId)
    {
        writeHomeFile(".ovik/voice-keys.json", kKeys);
        settings().setString("transcriptionEngine", "cloudDiarized");
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
        test::FakeHttpServer& openAI = fakeService("openAIHost");
        openAI.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kTranscript); });
        summarizer = &fakeService(OvikCloud::anthropicHostKey);
        summarizer->setFallback([this](const test::HttpRequest&) {
            if (beforeNotes)
                beforeNotes();
            return test::HttpReply::json(notesReply());
        });
        const QString folder = home().dataHome()
            + (accountId == "default" ? QString("/OvikVoiceBeta/sessions/REC-E2E")
                                      : "/OvikVoiceBeta/accounts/" + accountId + "/sessions/REC-E2E");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + "/microphone.m4a");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(quietWav(2));
    }

    QString scoped(const QString& accountId) const
    {
        return AccountDefaults::scopedKey("companionProgress", accountId);
    }

    test::FakeHttpServer* summarizer = nullptr;
    std::function<void()> beforeNotes;
};

} // namespace

// The summarized meeting's reward lands in the settings file, as compact
// JSON with exactly its keys.
TEST_F(Companion, SummarizedMeetingEarnsItsReward)
{
    setLanguage(OvikLanguageChoice::english);
    arrangeUnsavedRecording("default");
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^companion: awarded meetingSummarized for account default$"));
    EXPECT_TRUE(traceLines().contains("recording: adopted unsaved folder REC-E2E"));
    const std::optional<QString> stored = settings().string("companionProgress");
    ASSERT_TRUE(stored);
    const QJsonObject progress = progressOf(stored);
    EXPECT_EQ(progress.keys(), (QStringList{"coins", "counts", "lastAward", "ownedSkinIds", "xp"}));
    EXPECT_EQ(progress.value("xp").toInteger(), 30);
    EXPECT_EQ(progress.value("coins").toInteger(), 12);
    EXPECT_EQ(progress.value("counts").toObject(), (QJsonObject{{"meetingSummarized", 1}}));
    EXPECT_EQ(progress.value("ownedSkinIds").toArray(), QJsonArray{"ember"});
    EXPECT_FALSE(stored->contains('\n'));
    ASSERT_TRUE(stop());
}

// The account is switched while the pass is still waiting for its notes:
// the reward goes to the account the program was started for, and the new
// current account's progress stays as it was.
TEST_F(Companion, RewardStaysWithTheAccountOfTheLaunch)
{
    setLanguage(OvikLanguageChoice::english);
    const QString other = addAccount("Work");
    ASSERT_TRUE(switchTo(other));
    const QString otherProgress = R"({"coins":5,"counts":{},"ownedSkinIds":["ember","tide"],"xp":7})";
    settings().setString(scoped(other), otherProgress);
    ASSERT_TRUE(switchTo("default"));
    arrangeUnsavedRecording("default");
    beforeNotes = [this, other] { switchTo(other); };

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^companion: awarded meetingSummarized for account default$"));
    ASSERT_EQ(summarizer->requestCount(), 1);
    EXPECT_EQ(AccountStore::currentAccountId(settings()), other) << "the account was not switched during the pass";
    EXPECT_EQ(settings().string(scoped(other)), otherProgress);
    const QJsonObject progress = progressOf(settings().string(scoped("default")));
    EXPECT_EQ(progress.value("xp").toInteger(), 30);
    EXPECT_EQ(progress.value("coins").toInteger(), 12);
    ASSERT_TRUE(stop());
}

// A launch for another account than the default one keeps the reward under
// that account's key; the default account's progress is left alone.
TEST_F(Companion, RewardOfAnotherAccountGoesUnderItsOwnKey)
{
    setLanguage(OvikLanguageChoice::korean);
    const QString defaultProgress = R"({"coins":0,"counts":{},"ownedSkinIds":["ember"],"xp":0})";
    settings().setString(scoped("default"), defaultProgress);
    const QString other = addAccount("Studio");
    ASSERT_TRUE(switchTo(other));
    arrangeUnsavedRecording(other);

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^companion: awarded meetingSummarized for account " + other + "$"));
    const QJsonObject progress = progressOf(settings().string(scoped(other)));
    EXPECT_EQ(progress.value("xp").toInteger(), 30);
    EXPECT_EQ(progress.value("counts").toObject(), (QJsonObject{{"meetingSummarized", 1}}));
    EXPECT_EQ(settings().string(scoped("default")), defaultProgress);
    ASSERT_TRUE(stop());
}
