#pragma once

#include <QString>

#include <optional>

namespace ovik {

// Whether `name` may be used as one file or folder name inside a folder we
// own: not empty, not "." or "..", no '/' or '\\', no control characters, and
// at most 255 bytes in UTF-8. Every name that arrives from outside (the relay,
// a language model, a shared item, a setting) passes through this before it
// becomes part of a path; anything else is refused.
bool isSafePathComponent(const QString& name);

// The longest name a file we replace atomically may have: the temporary file
// written beside it is named "<name>.XXXXXX", and that too must fit in 255
// bytes.
inline constexpr qsizetype replaceableNameBytes = 255 - 7;

// `folder` + "/" + `name` when `name` is a safe path component; no value
// otherwise.
std::optional<QString> safeChildPath(const QString& folder, const QString& name);

// A recording's channel file as stored (relative to the sessions folder): the
// recording's folder name and the file name, only when the path is exactly
// those two parts, each a safe path component. No value for anything else.
struct ChannelFileParts {
    QString folder;
    QString file;
};
std::optional<ChannelFileParts> channelFileParts(const QString& relativePath);

} // namespace ovik
