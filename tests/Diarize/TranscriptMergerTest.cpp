#include "Diarize/TranscriptMerger.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

SpeakerTurn turn(const QString& key, const QString& text, double start, CaptureChannel channel)
{
    return SpeakerTurn{key, text, start, start + 1, channel};
}

const auto mic = CaptureChannel::microphone;
const auto sys = CaptureChannel::systemAudio;

TEST(TranscriptMerger, EmptyInputGivesNothing)
{
    const AttributedTranscript t = TranscriptMerger::merge(TranscriptMerger::ChannelTurns{}, QStringLiteral("Ann"));
    EXPECT_TRUE(t.turns.isEmpty());
    EXPECT_TRUE(t.speakerNames.isEmpty());
}

TEST(TranscriptMerger, MicrophoneSpeakersAreAllTheOwner)
{
    const AttributedTranscript t = TranscriptMerger::merge(
        TranscriptMerger::ChannelTurns{{mic, {turn("microphone:S1", "hi", 0, mic), turn("microphone:B", "yo", 2, mic)}}},
        QStringLiteral("Ann"));
    ASSERT_EQ(t.turns.size(), 2);
    for (const SpeakerTurn& s : t.turns)
        EXPECT_EQ(s.speakerKey, QStringLiteral("owner"));
    EXPECT_EQ(t.turns[1].text, QStringLiteral("yo"));
    EXPECT_EQ(t.speakerNames, (QHash<QString, QString>{{"owner", "Ann"}}));

    // No microphone turns still names the owner.
    const AttributedTranscript empty = TranscriptMerger::merge(TranscriptMerger::ChannelTurns{{mic, {}}}, "Ann");
    EXPECT_EQ(empty.speakerNames.value("owner"), QStringLiteral("Ann"));
}

TEST(TranscriptMerger, NamesFollowTheOrderOfFirstSpeech)
{
    const AttributedTranscript one = TranscriptMerger::merge(
        TranscriptMerger::ChannelTurns{{sys, {turn("systemAudio:A", "x", 1, sys), turn("systemAudio:A", "y", 5, sys)}}},
        "Ann");
    EXPECT_EQ(one.speakerNames, (QHash<QString, QString>{{"systemAudio:A", "Other"}}));

    const AttributedTranscript two = TranscriptMerger::merge(
        TranscriptMerger::ChannelTurns{{sys, {turn("systemAudio:A", "late", 10, sys), turn("systemAudio:B", "early", 3, sys)}},
                                       {mic, {turn("microphone:S1", "me", 4, mic)}}},
        "Ann");
    EXPECT_EQ(two.speakerNames.value("systemAudio:B"), QStringLiteral("Speaker 1"));
    EXPECT_EQ(two.speakerNames.value("systemAudio:A"), QStringLiteral("Speaker 2"));
    EXPECT_EQ(two.speakerNames.value("owner"), QStringLiteral("Ann"));
    ASSERT_EQ(two.turns.size(), 3);
    EXPECT_EQ(two.turns[0].text, QStringLiteral("early"));
    EXPECT_EQ(two.turns[1].speakerKey, QStringLiteral("owner"));
    EXPECT_EQ(two.turns[2].text, QStringLiteral("late"));
}

TEST(TranscriptMerger, EqualStartsKeepChannelOrderAndOverlapsStay)
{
    const AttributedTranscript t = TranscriptMerger::merge(
        TranscriptMerger::ChannelTurns{{mic, {turn("microphone:S1", "mine", 3, mic)}},
                                       {sys, {turn("systemAudio:S1", "theirs", 3, sys), turn("systemAudio:S1", "over", 3.5, sys)}}},
        "Ann");
    ASSERT_EQ(t.turns.size(), 3);
    EXPECT_EQ(t.turns[0].text, QStringLiteral("mine"));
    EXPECT_EQ(t.turns[1].text, QStringLiteral("theirs"));
    EXPECT_DOUBLE_EQ(t.turns[2].start, 3.5);
    EXPECT_DOUBLE_EQ(t.turns[1].end, 4.0);  // overlapping turns are not trimmed
}

} // namespace
