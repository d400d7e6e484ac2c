/*
 * Carries a note out of the app, as a Markdown file on disk or as a draft in the mail program. The
 * file functions turn their URL into a path through localPathOf, so the existence check, the
 * question, the write and the closing line agree on one file as long as they get the same `file`
 * and `folder`. Nothing is remembered between calls: an answer from fileExists can be outdated
 * when saveText runs, which is why saveText looks again while opening.
 */
#include "App/Library/LibraryShare.h"

#include "App/Library/LibraryText.h"
#include "Core/SafePath.h"
#include "Core/TextCharacters.h"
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
    // The cast gives null both for a null object and for one that is no recording, and both end up
    // with the fallback name.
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
    // Another scheme, such as https, is refused here. What passes has no scheme, only a path.
    if (!file.scheme().isEmpty() || file.path().isEmpty())
        return {};
    const QString path = file.path();
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // With the folder /home/u/Documents, "../a.md" becomes /home/u/a.md. Without a local folder
    // the result is empty, since a relative path would otherwise resolve against the working
    // folder.
    if (folder.isLocalFile())
        return QDir::cleanPath(QDir(folder.toLocalFile()).filePath(path));
    return {};
}

bool LibraryShare::saveText(const QUrl& file, const QString& text, const QUrl& folder, bool replace)
{
    const QString path = localPathOf(file, folder);
    if (path.isEmpty()) {
        trace(QStringLiteral("library: not saved, not a local file"));
        return false;
    }
    // Converted before writing because write() counts bytes: comparing with the text's length
    // would fail on any character outside ASCII.
    const QByteArray bytes = text.toUtf8();
    bool saved = false;
    QString problem;
    if (replace) {
        // QSaveFile writes to a temporary file that takes the place of `path` only in commit(). If
        // an earlier step fails, commit() is not reached and the old file keeps its contents.
        QSaveFile out(path);
        saved = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
        problem = out.errorString();
    } else {
        // Created only where no file is: a file that appeared since the
        // dialog closed is never written over unasked.
        QFile out(path);
        // NewOnly makes the check and the creation one step. The exists() call below only chooses
        // the wording of the trace.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            trace(QFileInfo::exists(path) ? QStringLiteral("library: not saved, the file is there already")
                                          : QStringLiteral("library: note not saved: ") + out.errorString());
            return false;
        }
        // write() may only fill a buffer, so a full disk can first show in flush().
        saved = out.write(bytes) == bytes.size() && out.flush();
        // Read before close(), which resets the error string.
        problem = out.errorString();
        out.close();
        // A half-written file is removed. NewOnly guarantees that this call created it, so no
        // earlier file can be lost.
        if (!saved)
            out.remove();
    }
    trace(saved ? (replace ? QStringLiteral("library: note saved as Markdown, replacing the file")
                           : QStringLiteral("library: note saved as Markdown"))
                : QStringLiteral("library: note not saved: ") + problem);
    return saved;
}

bool LibraryShare::fileExists(const QUrl& file, const QUrl& folder)
{
    const QString path = localPathOf(file, folder);
    // A URL that names no local file counts as not there; saveText then refuses it.
    return !path.isEmpty() && QFileInfo::exists(path);
}

namespace {

// A path as the user reads it: the home folder as "~".
QString shownPath(const QString& path)
{
    const QString home = QDir::homePath();
    // The slash keeps a neighbour apart: with the home /home/ann, /home/anna/x.md stays whole
    // while /home/ann/x.md becomes ~/x.md.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace

QString LibraryShare::replaceQuestion(const QUrl& file, const QUrl& folder)
{
    const QString path = localPathOf(file, folder);
    return LibraryText::pick("“%1” 파일이 이미 있어요. 바꾸면 그 파일의 내용이 이 노트로 덮어써져요.",
                             "“%1” already exists. Replacing it writes this note over what it holds.")
        .arg(shownPath(path));
}

QString LibraryShare::savedLine(const QUrl& file, const QUrl& folder)
{
    const QString path = localPathOf(file, folder);
    return LibraryText::pick("%1에 저장했어요.", "Saved to %1.").arg(shownPath(path));
}

QString LibraryShare::freeFileName(const QString& folder, const QString& name)
{
    static const QString tail = QStringLiteral(".md");
    const QString wanted = isSafePathComponent(name) ? name : QStringLiteral("untitled.md");
    const QDir dir(folder);
    // A subfolder with this name counts as taken too.
    if (!dir.exists(wanted))
        return wanted;
    // The ending comes off so that the number goes before it: "a.md" becomes "a (2).md", not "a.md
    // (2).md".
    const QString stem = wanted.endsWith(tail) ? wanted.chopped(tail.size()) : wanted;
    for (int number = 2;; ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number) + tail;
        // Worked out for each number because the suffix grows: " (9).md" takes 7 bytes, " (10).md"
        // takes 8. Counted in UTF-8 bytes, not characters.
        const qsizetype room = replaceableNameBytes - suffix.toUtf8().size();
        const QString candidate = TextCharacters::prefixWithinBytes(stem, room) + suffix;
        if (!dir.exists(candidate))
            return candidate;
    }
}

QUrl LibraryShare::saveFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation can name a folder that does not exist, hence the check on disk.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl LibraryShare::suggestedFile(QObject* session)
{
    trace(QStringLiteral("library: save dialog opened"));
    const QString folder = saveFolder().toLocalFile();
    return QUrl::fromLocalFile(QDir(folder).filePath(freeFileName(folder, markdownFileName(session))));
}

bool LibraryShare::canEmail()
{
    // Weaker than the test in email(), which also wants a mail program, so email() can still
    // return a message after a true here.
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
