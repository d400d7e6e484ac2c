#pragma once

#include "Core/MeetingNotes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace ovik {

// Small text rules shared by the library's screens.
namespace LibraryText {

// The Korean or the English text, by the current language.
QString pick(const char* korean, const char* english);

// Trimmed of white space and line breaks at both ends.
QString trimmed(const QString& text);
// Trimmed of white space other than line breaks (spaces, tabs and the other
// horizontal space characters) at both ends.
QString trimmedSpaces(const QString& text);

// Seconds as minutes and seconds, hours folded into the minutes: 75 gives
// "1:15", 3725 gives "62:05". Fractions of a second are dropped.
QString minutesSeconds(double seconds);

// Local dates in the current language: "Sep 21" / "9월 21일" (with the year
// when it is not this year); "Sep 21, 2025" / "2025년 9월 21일" (always with
// the year); "Sep 21, 3:05 PM" / "9월 21일 오후 3:05" (with the year when it
// is not this year).
QString monthDay(const QDateTime& date);
QString abbreviatedDate(const QDateTime& date);
QString monthDayTime(const QDateTime& date);

// A whole number of minutes from seconds: rounded to the nearest, halves
// away from zero, and at least 1.
int roundedMinutesAtLeastOne(double seconds);

// An amount of audio in the estimates, in the interface language: under a
// minute in whole seconds ("20초" / "20 s", at least 1), from a minute on in
// whole minutes rounded to the nearest, halves away from zero ("2분" /
// "2 min"), the figure grouped by thousands as the language writes it
// ("1,667분" / "1,667 min"). Empty for no audio (0 or less, or not a number).
QString audioAmount(double seconds);
// A count grouped by thousands as the interface language writes it ("10,000").
QString groupedCount(qint64 count);

// The stored action items of a note (a JSON array of action items): nothing
// when absent or when the bytes are not such an array as a whole.
std::optional<QList<MeetingNotes::ActionItem>> decodeActionItems(const std::optional<QByteArray>& json);
QByteArray encodeActionItems(const QList<MeetingNotes::ActionItem>& items);
// The stored decisions (a JSON array of texts); nothing likewise.
std::optional<QList<QString>> decodeDecisions(const std::optional<QByteArray>& json);

// The entry of the eight-colour name palette for a name: the sum of its
// Unicode scalar values, made absolute, modulo 8. One name has one colour in
// every view.
int namePaletteIndex(const QString& name);
// The colour stored with a new speaker record, by the same index.
QString speakerColorHex(const QString& name);

} // namespace LibraryText

} // namespace ovik
