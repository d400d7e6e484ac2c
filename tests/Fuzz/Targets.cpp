// The table of fuzz targets: one row per parser of outside input.
//
// Adding a row for a new parser takes three steps:
//  1. Write its check, `void checkSomething(const QByteArray& input)`, in the
//     file of its library here (StoreTargets.cpp, IntelligenceTargets.cpp …,
//     or a new <Library>Targets.cpp) and declare it in Targets.h. The check
//     feeds the bytes to the parser as the program does, catches the error
//     the parser promises (its own exception type; an empty optional needs
//     nothing), and holds what it returns to its promise with expect() and
//     expectInside() (every path formed from the input stays in its folder).
//     Anything else escaping the check, a crash, a sanitizer report, a hang
//     or runaway memory is a finding.
//  2. Add one line to the table below: the row's name ([a-z0-9_], also the
//     folder tests/data/Fuzz/<name>/ where its findings are kept), its seed
//     files or folders under tests/data (byte-exact fixtures of real input),
//     the check, and optionally tokens of its input's language that the
//     mutator should insert.
//  3. Link the parser's library in tests/Fuzz/CMakeLists.txt.
// The row then runs in the test suite with a fixed seed and a small count,
// and for as long as one likes with `scripts/fuzz --target <name>`.
#include "Targets.h"

namespace ovik::fuzz {

namespace {

const QList<QByteArray> relayTokens = {
    "\"uid\":", "\"createdAt\":", "\"updatedAt\":", "\"segments\":[", "\"isFinal\":", "\"speakerKey\":",
    "\"turns\":[", "\"projectName\":", "\"decisionsJSON\":", "\"actionItemsJSON\":", "\"notes\":{",
    "\"due\":", "\"2025-03-07T09:30:00Z\"", "\"W10=\"",
};

const QList<QByteArray> streamTokens = {
    "data: ", "data:", "event: ", "\n\n", "\r\n", "\r",
    "{\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"tool_use\",\"id\":\"t\",\"name\":\"n\",\"input\":{}}}",
    "{\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"server_tool_use\",\"id\":\"s\",\"name\":\"web_search\",\"input\":{}}}",
    "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"q\\\":\"}}",
    "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"[CALENDAR: {\"}}",
    "{\"type\":\"content_block_stop\",\"index\":1}", "{\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}",
    "{\"type\":\"error\",\"error\":{\"message\":\"overloaded\"}}", "\"index\":", "9007199254740993",
};

const QList<QByteArray> tagTokens = {
    "[BROWSER:", "[CALENDAR:", "[EMAIL:", "[MEAL:", "]", "{", "}", "\n", "\xe2\x80\xa8", "\xc2\x85",
    "{\"title\":\"a\",\"start\":\"2026-03-06\"}", "{\"label\":\"a\",\"calories\":1}",
    "{\"to\":\"a@b\",\"subject\":\"s\",\"body\":\"b\"}",
};

const QList<QByteArray> replyTokens = {
    "{\"type\":\"tool_use\",\"input\":", "\"content\":[", "\"usage\":{", "\"input_tokens\":", "\"output_tokens\":",
    "\"total_tokens\":", "\"cache_read_input_tokens\":", "4611686018427387904", "9e18", "\"output_text\"",
    "\"output\":[", "\"error\":{\"message\":",
};

const QList<QByteArray> composioTokens = {
    "\"successful\":", "\"data\":{", "\"error\":", "\"message\":", "\"items\":[", "\"toolkit\":",
    "\"redirect_url\":", "\"connected_account_id\":", "\"status\":\"ACTIVE\"", "\"__\":", "\"a__b_\":",
};

const QList<QByteArray> markdownTokens = {
    "**", "- ", "\u2022 ", "\n", "<", ">", "&", "<script>", "\"summaryMarkdown\":", "\"enhancedNotesMarkdown\":",
    "\"assigneeName\":", "\"due\":",
};

const QList<QByteArray> vaultTokens = {
    "---\n", "---\r\n", "...\n", "\n", "\r", "\v", "\f", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9",
    "\xef\xbb\xbf", "\xea\xb0\x80", "\xf0\x9f\x98\x80", "\xe2\x80", "\xff", "title: x\n", "  ", "\t",
};

const QList<QByteArray> pathTokens = {
    "\"fileName\":", "\"id\":", "\"kind\":", "\"../x\"", "\"..\"", "\"/etc/passwd\"", "\"a/b\"", "\"acct1\\n\"",
    "\"default\\n\"", "\"0a1b2c3d\\n\"", "\"x.jpg\"",
};

const QList<QByteArray> urlTokens = {
    "ovik:", "//", "@", ":", "/", "?", "#", "%", "%00", "%2F", "%ZZ", "[", "]", "::1", "\xed\xa0\x80",
};

const QList<QByteArray> mcpTokens = {
    "event: message\n", "data: ", "data: [DONE]\n\n", "\n\n", "\"jsonrpc\":\"2.0\"", "\"id\":", "\"result\":",
    "\"error\":{\"code\":-32000,\"message\":\"x\"}", "\"content\":[", "{\"type\":\"text\",\"text\":\"", "\"isError\":true",
    "\\n1. ", "\\n   ", "\\n2. ",
};

const QList<QByteArray> signalTokens = {
    "\"type\":", "\"joined\"", "\"peer-ready\"", "\"peer-left\"", "\"room-full\"", "\"error\"",
    "\"side\":", "\"callee\"", "\"publicKey\":", "\"message\":",
    "\"3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=\"", "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\"",
    "\"7P///////////////////////////////////////38=\"",
};

const QList<QByteArray> packetTokens = {
    QByteArray("\x01\x01\x02\x00", 4), QByteArray("\x01\x00\xff\x00", 4), QByteArray("\x00\x00\x00\x00\x00\x00", 6),
    QByteArray("\xff\xff\xff\xff\xff\xff", 6), QByteArray("\x00\x00\x00\x2a\x03\xc0", 6),
    QByteArray("\xff\xff\xff\xff\x00\x02\x00\x80", 8), QByteArray("\x5c\x3e\x91\xd7", 4), QByteArray("\x27\xb4\x6f\xa3", 4),
};

const QList<QByteArray> markdownBlockTokens = {
    "\n", "# ", "### ", "**", "*", "_", "__", "~~", "`", "```", "```python\n", "- ", "* ", "\u2022 ", "1. ", "> ",
    "---", "[", "](", ")", "![", "<", ">", "<https://example.com>", "<a@b.c>", "](https://example.com/a_(b))",
    "](javascript:alert(1))", "](<https://x>)", " \"title\")", "\\", "&", "\"", "<script>", "mailto:",
};

const QList<QByteArray> calendarTokens = {
    "\r\n", "\r\n ", "BEGIN:VCALENDAR\r\n", "END:VCALENDAR\r\n", "BEGIN:VEVENT\r\n", "END:VEVENT\r\n",
    "BEGIN:VTIMEZONE\r\n", "END:VTIMEZONE\r\n", "DTSTART:", "DTEND:", "DTSTART;TZID=Asia/Seoul:",
    "DTSTART;VALUE=DATE:", ";TZID=", "UID:", "SUMMARY:", "DESCRIPTION:", "LOCATION:", "RRULE:FREQ=DAILY;COUNT=999999999",
    "DURATION:P99999W", "TZOFFSETFROM:+9999", "20250307T100000Z", "99991231T235959Z", "00000101T000000",
    "19700101", "\\,", "\\;", "\\n", ":", ";", "=", "X-LIC-ERROR:", "BEGIN:VALARM\r\n", "TRIGGER:-PT10M\r\n",
};

const QList<QByteArray> usageTokens = {
    "\"usage\":{", "\"total_tokens\":", "\"input_tokens\":", "\"output_tokens\":", "\"cached_input_tokens\":",
    "\"provider\":\"anthropic\"", "\"provider\":\"openai\"", "\"timestamp\":", "\"inputTokens\":",
    "\"outputTokens\":", "9223372036854775807", "-9223372036854775808", "1e400", "\"2026-03-10T09:00:00Z\"",
    "\"2026-02-29T24:00:00+09:00\"", "\r\n", "\n", "\\ud800", "[", "{",
};

const QList<QByteArray> timelineTokens = {
    "\"timestamp\":", "\"bundleId\":", "\"appName\":", "1e300", "-1e300", "9223372036854775807", "NaN",
    "794800000.5", "\n", "\r\n", "{}", "\"\"",
};

// Tool calls of language models.
const QList<QByteArray> toolInputTokens = {
    "{\"type\":\"tool_use\",\"input\":", "\"choices\":[", "\"ovikCanDo\":true", "\"executionPlan\":",
    "\"isRecommended\":", "\"label\":", "\"insights\":[", "\"aId\":", "\"bId\":", "\"insight\":",
    "\"strength\":", "1e308", "-1e308", "\"\"", "save_note\n", "open_url\n", "list_meetings\n",
    "read_meeting\n", "\"title\":", "\"markdown\":", "\"url\":", "\"limit\":", "-9007199254740993",
    "\"../\"", "\"/\"", "\"\\n\"", "\"\\u0000\"", "\"-x\"", "\"https://a\"", "\"mailto:\"",
    "\"javascript:alert(1)\"", "\"2026-03-09_0930_standup\"",
};

const QList<QByteArray> connectorReplyTokens = {
    "\"successful\":true", "\"successful\":false", "\"successful\":0", "\"data\":{", "\"items\":[",
    "\"response_data\":{", "\"messages\":[", "\"emails\":[", "\"preview\":{\"body\":", "\"messageText\":",
    "\"messageId\":", "\"id\":", "\"id\":\"\"", "\"event\":{", "\"start\":{", "\"end\":{", "\"dateTime\":",
    "\"date\":", "\"2025-03-04T10:00:00.250Z\"", "\"2025-03-04T10:00:00+09:00\"", "\"2025-03-04T24:00:00-23:59\"",
    "\"9999-12-31T23:59:59.9999Z\"", "\"0000-01-01\"", "\"attendees\":[", "\"email\":\" a@b.c \"",
    "\"displayName\":\" \"", "\"\\u2028\"", "\"e\\u0301\"", "\"\\ud83c\\uddf0\\ud83c\\uddf7\"",
};

const QList<QByteArray> mcpTokenTokens = {
    "\"access_token\":", "\"refresh_token\":", "\"\"", "null", "\"tok\\r\\nX: y\"", "\"\\u0000\"", "\n",
    "mcp-remote-", "mcp-remote-0.1.18", ".", "..", "2147483648", "-1", "+7", " 3", "0x10", "/", "beta",
};

const QList<QByteArray> curlOutputTokens = {
    "\n", "\r\n", "\n200", "\n000", "\n-1", "\n+200", "\n 204 ", "\n2147483648", "\n99999", "\n\xc2\xa0" "200",
    "\n\xd9\xa2\xd9\xa0\xd9\xa0", "\xff",
};

const QList<QByteArray> audioTokens = {
    "RIFF", "WAVE", "fmt ", "data", "LIST", QByteArray("\x01\x00", 2), QByteArray("\x03\x00", 2),
    QByteArray("\xfe\xff", 2), QByteArray("\x80\xbb\x00\x00", 4), QByteArray("\xff\xff\xff\xff", 4),
    "ftyp", "M4A ", "moov", "trak", "mdia", "minf", "stbl", "stsd", "mp4a", "esds", "stts", "stsc", "stsz", "stco",
    "mdat", QByteArray("\xff\xf1\x50\x80", 4), QByteArray("\xff\xf1\x60\x40", 4), QByteArray("\xff\xf1\x4c\x80", 4),
    QByteArray("\xff\xfb\x90\x64", 4), QByteArray("\xff\xf3\x48\xc4", 4), "ID3", "Xing", "Info", "LAME",
    "#EXTM3U\n", "#EXT-X-TARGETDURATION:1\n", "#EXTINF:1,\n", "microphone.m4a\n", "ffconcat version 1.0\n", "file microphone.m4a\n",
};

const QList<QByteArray> desktopTokens = {
    "[Desktop Entry]\n", "[Desktop Action new-window]\n", "[", "]", "=", "\n", "\r\n", "#", "Name=", "Name[ko]=",
    "Name[ko_KR]=", "Name[de]=", "Name[]=", "Name[ko_KR.UTF-8@euro]=", "StartupWMClass=fuzzapp\n", "Icon=", "Type=Application\n",
    "\\n", "\\t", "\\s", "\\", QByteArray("\x00", 1), "\x01", "\x1b[31m", "\x7f", "\xc2\x85", "\xe2\x80\xa8",
    "\xef\xbb\xbf", "\xed\xa0\x80", "\xff",
};

const QList<QByteArray> contentsTokens = {
    "\"name\":", "\"sha\":", "\"content\":", "\"encoding\":\"none\"", "\"encoding\":\"base64\"", "\"type\":\"dir\"",
    "\\n", "\\r\\n", "=", "==", "/", "+", "\"\"", "\".\"", "\"..\"", "\"a/b\"", "\"../tasks.json\"", "%2F", "%2e%2e",
    "?", "#", "\\u0000", "\\ud800", "\\u002f", "[", "{",
};

const QList<QByteArray> noteListTokens = {
    "\"text\":", "\"id\":", "\"assigneeName\":", "\"due\":", "\"todoTaskUID\":", "\"calendarEventID\":",
    "\"5C1E2A4B-7D3F-4E8A-9B6C-0F1D2E3A4B5C\"", "1e300", "-1e300", "9.2233720368547758e15", "-9.2233720368547758e15",
    "0.0005", "763484400.0015", "\\ud800", "\\udc00", "\\u0000", "null", "[", "{",
};

} // namespace

const QList<Target>& targets()
{
    static const QList<Target> table = {
        // Store: the relay's files.
        {"relay_session_wire", {"Store/session-wire.json", "Store/session-wire-bare.json", "Store/session-wire-markup.json"}, checkSessionWire, relayTokens},
        {"relay_chat_wire", {"Store/chat-wire.json", "Store/chat-wire-empty.json"}, checkChatWire, relayTokens},
        {"relay_task_list", {"Store/tasks.json"}, checkTaskList, relayTokens},
        {"relay_session_snapshot", {"Store/session-snapshot.json"}, checkSessionSnapshot, relayTokens},
        // Vitals.
        {"vitals_day", {"Vitals/day-full.json"}, checkVitalsDay, relayTokens},
        {"vitals_snapshot", {"Vitals/vitals-snapshot.json"}, checkVitalsSnapshot, relayTokens},
        // Intelligence: what language models send back.
        {"sse_lines", {"Intelligence/agent-round1-stream.txt", "Intelligence/agent-round2-stream.txt"}, checkSseLines, streamTokens},
        {"agent_round", {"Intelligence/agent-round1-stream.txt", "Intelligence/agent-round2-stream.txt"}, checkAgentRound, streamTokens},
        {"reply_tags", {"Intelligence/reply-tags.txt"}, checkReplyTags, tagTokens},
        {"action_drafts", {"Intelligence/drafts"}, checkActionDrafts},
        {"tool_reply", {"Intelligence/replies"}, checkToolReply, replyTokens},
        {"text_reply", {"Intelligence/replies"}, checkTextReply, replyTokens},
        {"composio_reply", {"Intelligence/composio"}, checkComposioReply, composioTokens},
        {"summary_email", {"Intelligence/notes"}, checkSummaryEmail, markdownTokens},
        {"mcp_reply", {"Intelligence/membase"}, checkMcpReply, mcpTokens},
        // Transcribe.
        {"transcription_reply", {"Transcribe"}, checkTranscriptionReply},
        // Core: files other programs or the user write.
        {"inbox_item", {"Core/inbox-image-item.json", "Core/inbox-url-item.json"}, checkInboxItem, pathTokens},
        {"key_files", {"Core/voice-keys.json", "Core/connections.json"}, checkKeyFiles},
        {"account_registry", {"Core/accounts.json"}, checkAccountRegistry, pathTokens},
        // Calling: what the other end of a call sends.
        {"call_signal", {"Calling/signals"}, checkCallSignal, signalTokens},
        {"call_packet", {"Calling/packets"}, checkCallPacket, packetTokens},
        {"call_sealed_packet", {"Calling/sealed"}, checkSealedPacket, packetTokens},
        // Platform: the calendar file other programs may change.
        {"calendar_file", {"Platform/calendar"}, checkCalendarFile, calendarTokens},
        // App.
        {"url_command", {"App/urls"}, checkUrlCommand, urlTokens},
        {"relay_device_heartbeat", {"App/relay"}, checkDeviceHeartbeat, relayTokens},
        {"markdown", {"App/markdown", "Intelligence/reply-tags.txt"}, checkMarkdown, markdownBlockTokens},
        {"inbound_reply", {"App/Inbound/triage_reply.json", "App/Inbound/propose_reply.json", "App/Inbound/gmail_inbox.json"},
         checkInboundReply, replyTokens},
        {"vault_note", {"App/vault"}, checkVaultNote, vaultTokens},
        {"wiki_markdown", {"App/markdown", "App/vault"}, checkWikiMarkdown, markdownBlockTokens},
        {"usage_lines", {"App/usage"}, checkUsageLines, usageTokens},
        {"day_timeline", {"App/daylog"}, checkDayTimeline, timelineTokens},
        // Tool calls of language models: focus choices, woven insights, chat tools.
        {"solm_choices", {"App/Focus/choices"}, checkSolmChoices, toolInputTokens},
        {"weave_reply", {"App/Memory/weave"}, checkWeaveReply, toolInputTokens},
        {"chat_tool_call", {"App/Chat/tools"}, checkChatToolCall, toolInputTokens},
        // Readers of what the connector service, curl and the membase sign-in tool hand over.
        {"gmail_messages", {"Intelligence/readers/gmail", "Intelligence/composio/execute.json"}, checkGmailMessages,
         connectorReplyTokens},
        {"calendar_events", {"Intelligence/readers/calendar-events"}, checkCalendarEvents, connectorReplyTokens},
        {"created_event", {"Intelligence/readers/created-event"}, checkCreatedEvent, connectorReplyTokens},
        {"mcp_token_file", {"Intelligence/readers/mcp-tokens"}, checkMcpTokenFile, mcpTokenTokens},
        {"mcp_remote_folders", {"Intelligence/readers/mcp-folders.txt"}, checkMcpRemoteFolders, mcpTokenTokens},
        {"curl_output", {"Core/curl"}, checkCurlOutput, curlOutputTokens},
        // Media: audio files and desktop entries other programs make.
        {"audio_file", {"Transcribe/audio"}, checkAudioFile, audioTokens},
        {"desktop_entry", {"Platform/desktop"}, checkDesktopEntry, desktopTokens},
        // Relay store replies, and the note lists the library reads.
        {"relay_file_reply", {"Store/contents-api/file-session.json", "Store/contents-api/file-tasks.json",
                              "Store/contents-api/file-large.json"}, checkRelayFileReply, contentsTokens},
        {"relay_listing", {"Store/contents-api/listing-sessions.json", "Store/contents-api/listing-root.json"},
         checkRelayListing, contentsTokens},
        {"library_action_items", {"App/Library/note-lists/action-items.json", "App/Library/note-lists/action-items-peer.json"},
         checkLibraryActionItems, noteListTokens},
        {"library_decisions", {"App/Library/note-lists/decisions.json", "App/Library/note-lists/decisions-empty.json"},
         checkLibraryDecisions, noteListTokens},
    };
    return table;
}

} // namespace ovik::fuzz
