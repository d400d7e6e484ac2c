// Naming diarized speakers from the roster snapshots of a recording.
#include "App/Recording/RosterNameMapper.h"

#include <gtest/gtest.h>

using namespace ovik;
using RosterNameMapper::TurnRef;

namespace {

// Zero point for all cases. Snapshots carry absolute times while turns carry seconds from the
// start, so at(5, ...) becomes 1,700,000,005 and falls inside the turn from 0 to 10.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

RosterSnapshot at(double offset, std::optional<QString> speaker, QList<QString> participants = {})
{
    // Goes through milliseconds so that half seconds survive: 26.5 becomes 26500. The roster takes
    // the participants before the speaker, the reverse of this function's parameters.
    return {kStart.addMSecs(qint64(offset * 1000)), MeetingRoster{participants, speaker}};
}

using Renames = QHash<QString, QString>;

struct RenameCase {
    const char* name;
    QList<RosterSnapshot> snapshots;
    QList<TurnRef> turns;
    Renames expected;
};

class RenamesTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenamesTest, MapsLabelsToNames)
{
    const RenameCase& c = GetParam();
    EXPECT_EQ(RosterNameMapper::renames(c.snapshots, kStart, c.turns, QStringLiteral("Jiwoo Park")), c.expected);
}

const QList<TurnRef> kTwoTurns{{"S1", 0, 10}, {"S2", 10, 20}};

// A snapshot 6 seconds past the turn that ends at 20 still votes (26), one 6.5 seconds past it
// does not (26.5). At 15 both turns are 5 away, and the earlier one gets the vote. In
// strongestVoteTakesNameFirst, S1 has three votes for X while S2 has two for X and one for Y; S1
// takes X, so S2 is left with Y although X had more of its votes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenamesTest,
    ::testing::Values(
        RenameCase{"speakerInsideTurn", {at(5, "Ana")}, kTwoTurns, {{"S1", "Ana"}}},
        RenameCase{"ownerInAnyCaseNeverVotes", {at(5, " jiwoo park ")}, {{"S1", 0, 10}, {"S2", 10, 20}}, {}},
        RenameCase{"snapshotAtStartGivesNoVote", {at(0, "Ana", {"Ana", "Ben"})}, kTwoTurns, {}},
        RenameCase{"sixSecondsAfterTurnVotes", {at(26, "Ben")}, kTwoTurns, {{"S2", "Ben"}}},
        RenameCase{"sixAndAHalfSecondsAfterDoesNot", {at(26.5, "Ben")}, kTwoTurns, {}},
        RenameCase{"overlappingTurnsEarlierWins", {at(5, "Ana")}, {{"S2", 0, 10}, {"S1", 4, 8}}, {{"S2", "Ana"}}},
        RenameCase{"equalDistanceEarlierWins", {at(15, "Ana")}, {{"S1", 0, 10}, {"S2", 20, 30}}, {{"S1", "Ana"}}},
        RenameCase{"strongestVoteTakesNameFirst",
                   {at(1, "X"), at(2, "X"), at(3, "X"), at(11, "X"), at(12, "X"), at(13, "Y")},
                   kTwoTurns, {{"S1", "X"}, {"S2", "Y"}}},
        RenameCase{"fallbackOneLabelOneParticipant", {at(0, std::nullopt, {"Jiwoo Park", "Ana"})},
                   {{"S1", 0, 10}, {"S1", 12, 20}}, {{"S1", "Ana"}}},
        RenameCase{"noFallbackWithTwoLabels", {at(0, std::nullopt, {"Ana"})}, kTwoTurns, {}},
        RenameCase{"noTurns", {at(5, "Ana")}, {}, {}},
        RenameCase{"noSnapshots", {}, kTwoTurns, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RosterNameMapperTest, TiedVotesGiveOneNameOnly)
{
    // X and Y get two votes each for S1. Either may win, so the test fixes only that a single name
    // comes out.
    const Renames result = RosterNameMapper::renames({at(1, "X"), at(2, "Y"), at(3, "X"), at(4, "Y")}, kStart,
                                                     {{"S1", 0, 10}}, QStringLiteral("Me"));
    ASSERT_EQ(result.size(), 1);
    EXPECT_TRUE(result.value("S1") == "X" || result.value("S1") == "Y");
}

TEST(RosterNameMapperTest, VocabularyKeepsFirstSpellingOnceWithoutOwner)
{
    // The first entry loses its outer spaces and sets the spelling; the lower-case repeats at 30
    // add nothing. The owner's upper-case name and the empty entry are dropped.
    const QList<RosterSnapshot> snapshots{at(0, std::nullopt, {"  Ana Kim ", "JIWOO PARK", ""}),
                                          at(30, "ana kim", {"ana kim", "Ben"})};
    EXPECT_EQ(RosterNameMapper::vocabulary(snapshots, QStringLiteral("Jiwoo Park")),
              (QList<QString>{"Ana Kim", "Ben"}));
    EXPECT_TRUE(RosterNameMapper::vocabulary({}, QStringLiteral("Me")).isEmpty());
}

} // namespace
