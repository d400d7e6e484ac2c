#pragma once

#include <QString>
#include <QStringList>

class QUrl;

namespace ovik {

// Hands things to the desktop's own programs, each started detached with its
// arguments as a list (never through a shell) and found on PATH:
// - a link goes to xdg-open, the URL as its only argument. The caller decides
//   which schemes may be opened; this only refuses what is not a URL.
// - a new e-mail goes to xdg-email with a subject and a body, no recipient.
namespace DesktopHandoff {

// Starts the opener for `url`. False when the URL is not valid, has no
// scheme, or the opener cannot be started.
bool openLink(const QUrl& url);

// Whether a mail program can be handed an e-mail (xdg-email is on PATH).
bool canComposeEmail();
// Whether the desktop has a mail program set up: $MAILER is set, or
// `xdg-mime query default x-scheme-handler/mailto` names one. Without one,
// xdg-email fails (or hands the e-mail to a web browser) and nothing tells
// the user.
bool hasMailProgram();
// Starts xdg-email with "--subject" (as one line: a line break would end
// the header) and "--body"; false when it cannot be started.
bool composeEmail(const QString& subject, const QString& body);

// The program names looked up on PATH (tests put fakes of these on PATH).
inline constexpr const char* openerProgram = "xdg-open";
inline constexpr const char* mailProgram = "xdg-email";
inline constexpr const char* mimeProgram = "xdg-mime";

} // namespace DesktopHandoff

} // namespace ovik
