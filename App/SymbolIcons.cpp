/*
 * Translates symbol names into icon files of the Adwaita theme. Both lookups go through one fixed
 * table: filePath gives the path, and url wraps that path for the views. A name outside the table
 * gives an empty result, which callers can test for.
 */
#include "App/SymbolIcons.h"

#include <QFileInfo>
#include <QHash>

namespace ovik {

namespace {

// The table's entries are relative to this folder and begin with their subfolder, so the slash at
// the end is needed.
constexpr const char* kThemeFolder = "/usr/share/icons/Adwaita/48x48/";

// Built once at the first call and only read afterwards. Names are matched exactly, and several
// may share a picture: both "chevron.down" and "chevron.up.chevron.down" show the downward arrow.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("status/avatar-default-symbolic.symbolic.png")},
        {QStringLiteral("person"), QStringLiteral("legacy/user-info-symbolic.symbolic.png")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"),
         QStringLiteral("actions/system-log-out-symbolic.symbolic.png")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("ui/pan-down-symbolic.symbolic.png")},
        {QStringLiteral("chevron.up"), QStringLiteral("ui/pan-up-symbolic.symbolic.png")},
        {QStringLiteral("chevron.down"), QStringLiteral("ui/pan-down-symbolic.symbolic.png")},
        // The relay's devices and transfer states.
        {QStringLiteral("laptopcomputer"), QStringLiteral("devices/computer-symbolic.symbolic.png")},
        {QStringLiteral("iphone"), QStringLiteral("devices/phone-apple-iphone-symbolic.symbolic.png")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("devices/computer-symbolic.symbolic.png")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("status/dialog-warning-symbolic.symbolic.png")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("status/dialog-warning-symbolic.symbolic.png")},
        {QStringLiteral("arrow.up.to.line.compact"), QStringLiteral("actions/go-up-symbolic.symbolic.png")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("emblems/emblem-synchronizing-symbolic.symbolic.png")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblems/emblem-default-symbolic.symbolic.png")},
    };
    return icons;
}

} // namespace

QString SymbolIcons::filePath(const QString& symbolName)
{
    const auto it = table().constFind(symbolName);
    if (it == table().constEnd())
        return {};
    // The path is put together without a look at the disk, so a known name gives a path even where
    // the theme is not installed. SymbolImage notices that when loading gives a null image.
    return QString::fromLatin1(kThemeFolder) + *it;
}

QUrl SymbolIcons::url(const QString& symbolName)
{
    const QString path = filePath(symbolName);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace ovik
