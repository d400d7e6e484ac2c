/*
 * Checks the key that tells speakers apart, built from channel and label, and the JSON form of a
 * speaker embedding, in both directions.
 */
#include "Core/CanonicalJson.h"
#include "Core/TranscriptTypes.h"

#include <gtest/gtest.h>

using namespace ovik;

TEST(SpeakerKey, FollowsTheChannelAndLabel)
{
    struct Case {
        CaptureChannel channel;
        std::optional<QString> label;
        const char* key;
    };
    // On the microphone the label is ignored and the key is "owner". System audio joins channel
    // and label, and an absent or empty label becomes S1.
    const Case cases[] = {
        {CaptureChannel::microphone, std::nullopt, "owner"},
        {CaptureChannel::microphone, QStringLiteral("B"), "owner"},
        {CaptureChannel::systemAudio, QStringLiteral("A"), "systemAudio:A"},
        {CaptureChannel::systemAudio, std::nullopt, "systemAudio:S1"},
        {CaptureChannel::systemAudio, QString(), "systemAudio:S1"},
        {CaptureChannel::mixed, QStringLiteral("speaker_2"), "mixed:speaker_2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerKey::forSegment(c.channel, c.label), QString::fromLatin1(c.key));
}

TEST(SpeakerEmbedding, JsonRoundTripAndRequiredKeys)
{
    const SpeakerEmbedding embedding{{0.1f, -2.5f, 3.0f}, 4.25};
    const QJsonObject json = embedding.toJson();
    // The floats are written in their short form: 0.1f widened to a double would read
    // 0.10000000149011612. Keys come in sorted order.
    EXPECT_EQ(CanonicalJson::encode(json), QByteArray(R"({"sourceDuration":4.25,"vector":[0.1,-2.5,3]})"));
    const auto back = SpeakerEmbedding::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->vector, embedding.vector);
    EXPECT_EQ(back->sourceDuration, 4.25);

    // Both keys are required and text is not converted: one "2" in quotes among the numbers
    // refuses the whole object.
    const QJsonObject bad[] = {
        QJsonObject{{"vector", QJsonArray{1, 2}}},
        QJsonObject{{"sourceDuration", 1}},
        QJsonObject{{"vector", QJsonArray{1, "2"}}, {"sourceDuration", 1}},
        QJsonObject{{"vector", QJsonArray{1}}, {"sourceDuration", "1"}},
    };
    for (const QJsonObject& object : bad)
        EXPECT_FALSE(SpeakerEmbedding::fromJson(object)) << CanonicalJson::encode(object).constData();
}
