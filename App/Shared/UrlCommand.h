#pragma once

#include <QString>
#include <QUrl>

namespace ovik {

// The command an `ovik:` URL carries: its host when it has one, else its
// last path component ("ovik://record", "ovik:stop", "ovik:///stop").
// Read from the URL as written, so that letter case survives (a parsed URL
// lower-cases its host); the callers compare it exactly.
QString urlCommand(const QString& url);

// Whether a command-line argument is a URL for this program (scheme "ovik").
bool isOvikUrl(const QString& argument);

} // namespace ovik
