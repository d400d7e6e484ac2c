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

// The sentence a prompt states before its fenced blocks.
QString dataNotice();

// The sentence a prompt states beside a picture it sends (a screenshot can
// show any text, including text written to steer the model).
QString imageNotice();

} // namespace ovik::PromptData
