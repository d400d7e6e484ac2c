#include "App/Library/LibraryShare.h"

#include "App/Library/LibraryText.h"
#include "Platform/Desktop/DesktopHandoff.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QSaveFile>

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

bool LibraryShare::saveText(const QUrl& file, const QString& text)
{
    if (!file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    return out.write(bytes) == bytes.size() && out.commit();
}

bool LibraryShare::canEmail()
{
    return DesktopHandoff::canComposeEmail();
}

bool LibraryShare::email(const QString& subject, const QString& body)
{
    return DesktopHandoff::composeEmail(subject, body);
}

} // namespace ovik
