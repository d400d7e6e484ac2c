#pragma once

#include "Fuzz.h"

#include <QByteArray>
#include <QList>

namespace ovik {
class ModelContext;
}

// The checks of the fuzz targets, one per parser; the table that names them
// with their seeds is in Targets.cpp.
namespace ovik::fuzz {

const QList<Target>& targets();

// Store: the relay's files.
void checkSessionWire(const QByteArray& input);
void checkChatWire(const QByteArray& input);
void checkTaskList(const QByteArray& input);
void checkSessionSnapshot(const QByteArray& input);

// Vitals.
void checkVitalsDay(const QByteArray& input);
void checkVitalsSnapshot(const QByteArray& input);

// Intelligence: language-model replies.
void checkSseLines(const QByteArray& input);
void checkAgentRound(const QByteArray& input);
void checkReplyTags(const QByteArray& input);
void checkActionDrafts(const QByteArray& input);
void checkToolReply(const QByteArray& input);
void checkTextReply(const QByteArray& input);
void checkComposioReply(const QByteArray& input);
void checkSummaryEmail(const QByteArray& input);
void checkMcpReply(const QByteArray& input);

// Transcribe.
void checkTranscriptionReply(const QByteArray& input);

// Core: files other programs or the user write.
void checkInboxItem(const QByteArray& input);
void checkKeyFiles(const QByteArray& input);
void checkAccountRegistry(const QByteArray& input);

// Calling: what the other end of a call sends.
void checkCallSignal(const QByteArray& input);
void checkCallPacket(const QByteArray& input);
void checkSealedPacket(const QByteArray& input);

// Platform.
void checkCalendarFile(const QByteArray& input);

// App.
void checkUrlCommand(const QByteArray& input);
void checkMarkdown(const QByteArray& input);
void checkDeviceHeartbeat(const QByteArray& input);
void checkInboundReply(const QByteArray& input);
void checkVaultNote(const QByteArray& input);
void checkWikiMarkdown(const QByteArray& input);
void checkUsageLines(const QByteArray& input);
void checkDayTimeline(const QByteArray& input);

// Tool calls of language models: focus choices, woven insights, chat tools.
void checkSolmChoices(const QByteArray& input);
void checkWeaveReply(const QByteArray& input);
void checkChatToolCall(const QByteArray& input);
// Readers of what the connector service, curl and the membase sign-in tool hand over.
void checkGmailMessages(const QByteArray& input);
void checkCalendarEvents(const QByteArray& input);
void checkCreatedEvent(const QByteArray& input);
void checkMcpTokenFile(const QByteArray& input);
void checkMcpRemoteFolders(const QByteArray& input);
void checkCurlOutput(const QByteArray& input);
// Media: audio files and desktop entries other programs make.
void checkAudioFile(const QByteArray& input);
void checkDesktopEntry(const QByteArray& input);
// Relay store replies, and the note lists the library reads.
void checkRelayFileReply(const QByteArray& input);
void checkRelayListing(const QByteArray& input);
void checkLibraryActionItems(const QByteArray& input);
void checkLibraryDecisions(const QByteArray& input);

// The main context of a store in memory shared by the checks that apply
// what they read; opened on first use.
ModelContext& scratchStore();

// Writes `bytes` as the file at `path` (its folders made), replacing what
// was there; throws Broken when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace ovik::fuzz
