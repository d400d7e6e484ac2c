#pragma once

#include "Core/RawEnum.h"

#include <QList>
#include <QString>

#include <optional>

namespace ovik {

// Which final transcriber the pass after a recording uses: on the device, or
// the cloud service that separates speakers. Stored by its raw text in the
// setting "transcriptionEngine".
enum class TranscriptionEngine { localFree, cloudDiarized };

QString toRaw(TranscriptionEngine engine);
template <>
std::optional<TranscriptionEngine> fromRaw<TranscriptionEngine>(const QString& raw);
template <>
QList<TranscriptionEngine> allCases<TranscriptionEngine>();
inline size_t qHash(TranscriptionEngine engine, size_t seed = 0) { return ::qHash(toRaw(engine), seed); }

namespace TranscriptionEngines {
inline constexpr const char* settingKey = "transcriptionEngine";
// The engine in the setting, read afresh: "cloudDiarized" selects the cloud
// engine, anything else (or nothing) the on-device one.
TranscriptionEngine current();
// The label the settings window shows, in the current language.
QString label(TranscriptionEngine engine);
} // namespace TranscriptionEngines

} // namespace ovik
