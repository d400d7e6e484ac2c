#pragma once

// What another program pasting from the case's X screen would get: the
// clipboard's text, asked of its owner (the running program) through xclip
// (scripts/packages.txt installs it).

#include <QProcess>
#include <QString>

#include <optional>

namespace ovik::e2e {

// The CLIPBOARD selection as UTF-8 text; absent while nobody offers it.
inline std::optional<QString> clipboardText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"), QStringLiteral("-t"),
                 QStringLiteral("UTF8_STRING")});
    if (!xclip.waitForFinished(20000)) {
        xclip.kill();
        xclip.waitForFinished();
        return std::nullopt;
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Offers `text` as the CLIPBOARD selection, byte for byte, as a program the
// user copied it from would: xclip keeps serving it in the background until
// another program takes the selection or the X server ends.
inline bool setClipboardText(const QByteArray& text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    if (!xclip.waitForStarted(20000))
        return false;
    xclip.write(text);
    xclip.closeWriteChannel();
    if (!xclip.waitForFinished(20000)) {
        xclip.kill();
        xclip.waitForFinished();
        return false;
    }
    return xclip.exitStatus() == QProcess::NormalExit && xclip.exitCode() == 0;
}

} // namespace ovik::e2e
