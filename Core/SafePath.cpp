/*
 * Checks names before they become part of a path, and builds or splits paths only from names that
 * pass.
 */
#include "Core/SafePath.h"

#include <QStringList>

namespace ovik {

bool isSafePathComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The limit counts bytes, not characters: 85 Korean syllables of 3 bytes each make 255 and
    // pass, 86 do not.
    if (name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f)
            return false;
        // Adds the control characters from 0x80 to 0x9f, which the range test above lets through.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<QString> safeChildPath(const QString& folder, const QString& name)
{
    if (!isSafePathComponent(name))
        return std::nullopt;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

std::optional<ChannelFileParts> channelFileParts(const QString& relativePath)
{
    // Empty parts are kept, so "/a/b" has three parts and "a/" an empty second one; both are
    // refused.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (parts.size() != 2 || !isSafePathComponent(parts[0]) || !isSafePathComponent(parts[1]))
        return std::nullopt;
    return ChannelFileParts{parts[0], parts[1]};
}

} // namespace ovik
