#pragma once

#include <QString>

namespace ovik::PromptData {

// Text that comes from outside the user (mail, chat messages of others,
// meeting transcripts, notes, stored memories) goes into a prompt as data:
// escaped so that it cannot open or close a tag of its own (&, <, > and "
// become entities), inside a block named by `tag`.
QString escaped(const QString& text);

// "<tag>\n" + the escaped text + "\n</tag>".
QString fenced(const QString& tag, const QString& text);

} // namespace ovik::PromptData
