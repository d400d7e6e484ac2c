/*
 * Reads the command out of an `ovik:` URL and recognises such URLs among other arguments.
 */
#include "App/Shared/UrlCommand.h"

#include <QRegularExpression>

namespace ovik {

QString urlCommand(const QString& text)
{
    const QUrl url(text);
    const qsizetype schemeEnd = text.indexOf(QLatin1Char(':'));
    if (schemeEnd >= 0 && text.mid(schemeEnd + 1, 2) == QLatin1String("//")) {
        // The authority as written: up to the path, query or fragment,
        // without user information and port.
        QString authority = text.mid(schemeEnd + 3);
        // The cuts leave only the host: "me@Record:80/x" loses "/x", then "me@", then ":80", and
        // gives "Record". User information goes before the port, because it may contain a colon
        // itself.
        const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
        if (end >= 0)
            authority.truncate(end);
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        if (at >= 0)
            authority.remove(0, at + 1);
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            authority.truncate(colon);
        if (!authority.isEmpty())
            return QUrl::fromPercentEncoding(authority.toUtf8());
    }
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "ovik:stop" has a path without a slash, which is the command as a whole.
    return slash < 0 ? path : path.mid(slash + 1);
}

bool isOvikUrl(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("ovik");
}

} // namespace ovik
