#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovik::MicActivity {

// Another process recording from an input now.
struct MicUser {
    int32_t pid = 0;
    // What identifies the application: its application id when it gives
    // one, else the name of its program; absent when neither is known.
    std::optional<QString> bundleID;

    friend bool operator==(const MicUser&, const MicUser&) = default;
};

// The processes other than this one that are recording from an input (not a
// monitor of an output) right now, in the server's order. Paused record
// streams are not listed. Never fails: an empty list means none, or that the
// sound server could not be asked.
QList<MicUser> activeInputUsers();

// The server's indices of every record stream. Throws CaptureError
// ioProcFailed with the server's error number.
QList<uint32_t> processObjects();

} // namespace ovik::MicActivity
