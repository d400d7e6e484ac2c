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

// Text the model is to read exactly as it was written (because it may
// quote it back into the user's files): unchanged, inside a block whose
// name the text cannot close. "<name>\n" + the text + "\n</name>", where
// the name is `tag`, or `tag` numbered ("notes-2", "notes-3" …) when the
// text holds "<tag" or "/tag" in any case and with any white space between.
QString fencedAsSaid(const QString& tag, const QString& text);

// The sentence a prompt states before its fenced blocks.
QString dataNotice();

// The sentence a prompt states beside a picture it sends (a screenshot can
// show any text, including text written to steer the model).
QString imageNotice();

} // namespace ovik::PromptData
