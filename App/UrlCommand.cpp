/*
 * Finds the command word in a URL and recognises this program's own URLs among arguments.
 */
#include "App/UrlCommand.h"

namespace ovik {

QString urlCommand(const QUrl& url)
{
    const QString host = url.host();
    if (!host.isEmpty())
        return host;
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash the whole path is the command; a trailing slash leaves it empty.
    return slash < 0 ? path : path.mid(slash + 1);
}

bool isOvikUrl(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("ovik");
}

} // namespace ovik
