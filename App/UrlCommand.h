#pragma once

#include <QString>
#include <QUrl>

namespace ovik {

// The command an `ovik:` URL carries: its host when it has one, else its
// last path component ("ovik://record", "ovik:stop", "ovik:///stop").
// Compared exactly by the callers, letter case included.
QString urlCommand(const QUrl& url);

// Whether a command-line argument is a URL for this program (scheme "ovik").
bool isOvikUrl(const QString& argument);

} // namespace ovik
