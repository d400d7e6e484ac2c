// The ovik: URLs other programs open.
#include "Targets.h"

#include "App/UrlCommand.h"

namespace ovik::fuzz {

void checkUrlCommand(const QByteArray& input)
{
    const QString url = QString::fromUtf8(input);
    isOvikUrl(url);
    urlCommand(url);
}

} // namespace ovik::fuzz
