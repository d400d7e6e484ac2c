#include "Core/SafePath.h"

namespace ovik {

bool isSafePathComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f)
            return false;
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

} // namespace ovik
