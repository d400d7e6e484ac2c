#pragma once

#include <QList>
#include <QString>

namespace ovik {

inline constexpr const char* transcribeLocaleKey = "transcribeLocale";

// Language codes for transcription from the setting "transcribeLocale":
// ["ko"] for "ko-KR", ["en"] for "en-US", none for "auto", nothing stored or
// any other value.
QList<QString> transcriptionLanguageHints();

// The locale identifier transcription runs in, never the system's: "ko-KR"
// for "auto", "ko-KR" or nothing stored; any other value as it is stored.
QString transcriptionLocaleIdentifier();

} // namespace ovik
