#include "App/Library/LibraryShare.h"

#include "App/Library/LibraryText.h"
#include "Core/TraceLog.h"
#include "Platform/Desktop/DesktopHandoff.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace ovik {

QString LibraryShare::markdownFileName(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    if (!session)
        return QStringLiteral("untitled.md");
    MeetingNoteMarkdown::Content content;
    content.title = session->title();
    content.date = session->createdAt();
    return MeetingNoteMarkdown::fileName(content);
}

QString LibraryShare::localPathOf(const QUrl& file, const QUrl& folder)
{
    if (file.isLocalFile())
        return file.toLocalFile();
    if (!file.scheme().isEmpty() || file.path().isEmpty())
        return {};
    const QString path = file.path();
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    if (folder.isLocalFile())
        return QDir::cleanPath(QDir(folder.toLocalFile()).filePath(path));
    return {};
}

bool LibraryShare::saveText(const QUrl& file, const QString& text, const QUrl& folder)
{
    const QString path = localPathOf(file, folder);
    if (path.isEmpty()) {
        trace(QStringLiteral("library: not saved, not a local file"));
        return false;
    }
    QSaveFile out(path);
    const QByteArray bytes = text.toUtf8();
    const bool saved = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    trace(saved ? QStringLiteral("library: note saved as Markdown")
                : QStringLiteral("library: note not saved: ") + out.errorString());
    return saved;
}

QUrl LibraryShare::saveFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl LibraryShare::suggestedFile(QObject* session)
{
    trace(QStringLiteral("library: save dialog opened"));
    return QUrl::fromLocalFile(QDir(saveFolder().toLocalFile()).filePath(markdownFileName(session)));
}

bool LibraryShare::canEmail()
{
    return DesktopHandoff::canComposeEmail();
}

QString LibraryShare::email(const QString& subject, const QString& body)
{
    if (!DesktopHandoff::canComposeEmail() || !DesktopHandoff::hasMailProgram())
        return LibraryText::pick("메일 프로그램이 설정되어 있지 않아요. 데스크톱 설정에서 기본 메일 앱을 정하거나, 복사해서 메일에 붙여 넣어 주세요.",
                                 "No mail program is set up. Choose a default mail app in your desktop's settings, or copy the note and paste it into an e-mail.");
    if (!DesktopHandoff::composeEmail(subject, body))
        return LibraryText::pick("메일 프로그램을 열지 못했어요.", "Couldn't open the mail program.");
    return {};
}

} // namespace ovik
