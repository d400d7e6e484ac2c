/*
 * Opening a link and composing an e-mail both end in one helper that looks the program up on PATH
 * and starts it without waiting, so true means that the program started, not that a page or a mail
 * window appeared. The two checks for a mail program hand nothing over, but hasMailProgram can
 * block its caller while xdg-mime runs. No state is kept between calls.
 */
#include "Platform/Desktop/DesktopHandoff.h"

#include "Core/TitleText.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace ovik::DesktopHandoff {

namespace {

bool startDetached(const char* program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty())
        return false;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    // The detached program outlives this call and would otherwise inherit the standard streams of
    // this process.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

bool openLink(const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    // A URL with a scheme never starts with "-", so it cannot pass for an option.
    if (text.startsWith(QLatin1Char('-')))
        return false;
    return startDetached(openerProgram, {text});
}

bool canComposeEmail()
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(mailProgram)).isEmpty();
}

bool hasMailProgram()
{
    if (!qEnvironmentVariableIsEmpty("MAILER"))
        return true;
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(mimeProgram));
    if (path.isEmpty())
        return false;
    QProcess query;
    query.setProgram(path);
    query.setArguments({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    query.setStandardInputFile(QProcess::nullDevice());
    query.start();
    // Waits at most 10 s (10000 ms). After kill() the second wait lets the child end before the
    // QProcess is destroyed.
    if (!query.waitForFinished(10000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    // A successful exit with blank output names no handler, so it counts as no mail program.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
        && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool composeEmail(const QString& subject, const QString& body)
{
    return startDetached(mailProgram, {QStringLiteral("--subject"), TitleText::singleLine(subject),
                                       QStringLiteral("--body"), body});
}

} // namespace ovik::DesktopHandoff
