#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ovik {

// Who the user is on Slack, from three global settings the user fills in:
// `slackMentionHandles` (the handles others ping), `slackSelfNames` (the
// names the user posts under) and `ownerName` (absent means "Me"), each read
// again at every call. The Slack pull uses them to build its searches and to
// sort the messages it finds.
namespace SlackIdentity {

inline constexpr const char* mentionHandlesKey = "slackMentionHandles";
inline constexpr const char* selfNamesKey = "slackSelfNames";
inline constexpr const char* ownerNameKey = "ownerName";

// The request phrases searched besides the user's identity, and the words
// that make a message read like a request.
const QStringList& searchPhrases();
const QStringList& actionKeywords();

// The pieces of one settings text: split at commas, line feeds and blanks
// (not tabs), empty pieces dropped, the rest kept as written.
QStringList identityList(const std::optional<QString>& text);
QStringList configuredHandles();
// The self names plus the owner name (not split), each trimmed, repeats
// removed; an entry may be empty.
QStringList configuredSelfNames();

// 11 to 14 queries "\"token\" after:<day>", the tokens (handles with and
// without "@", self names of 2 or more characters other than "me", the
// phrases) de-duplicated, sorted by code points and cut to the first 14.
QStringList searchQueries(const QString& day);

// Whether `author` is the user: equal to or containing a self name, both
// trimmed and lower-cased. An empty author never is.
bool isSelfAuthor(const QString& author);
// Whether `text` (already trimmed and lower-cased) names the user: a handle,
// or a self name of 2 or more characters other than "me".
bool textMentionsUser(const QString& text);
// Whether `text` (already lower-cased) holds one of the request words.
bool textLooksActionable(const QString& text);

} // namespace SlackIdentity

} // namespace ovik
