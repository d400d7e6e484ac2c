/*
 * Backs the chat views with static helpers that keep no state of their own. Both save paths derive
 * a title from the bubble's text, pass the whole text to ChatToolbox::saveNote and turn its
 * exceptions into an empty path, so none of them reaches QML. The conversation id and the user's
 * consent answer are passed on to the chat session code; the other methods derive what a bubble
 * displays.
 */
#include "App/Chat/ChatViewSupport.h"

#include "App/Chat/ChatSession.h"
#include "App/Chat/ChatToolbox.h"
#include "App/Companion/HatchedCompanion.h"
#include "Core/TextCharacters.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace ovik {

QString ChatViewSupport::windowNoteTitle(const QString& text)
{
    return TextCharacters::prefix(text, 40);
}

QString ChatViewSupport::homeNoteTitle(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return QStringLiteral("OVIK note");
    QString first = lines.first();
    // Applied to both ends only: "## **Plan** " becomes "Plan", while marks inside the line stay.
    const auto strip = [](QChar c) { return c == QLatin1Char('#') || c == QLatin1Char(' ') || c == QLatin1Char('*'); };
    while (!first.isEmpty() && strip(first.front()))
        first.remove(0, 1);
    while (!first.isEmpty() && strip(first.back()))
        first.chop(1);
    return TextCharacters::prefix(first, 60);
}

QString ChatViewSupport::saveFromWindow(const QString& text)
{
    try {
        return ChatToolbox::saveNote(windowNoteTitle(text), text);
    } catch (const std::exception&) {
        return QString();
    }
}

QString ChatViewSupport::saveFromHome(const QString& text)
{
    QString path;
    try {
        path = ChatToolbox::saveNote(homeNoteTitle(text), text);
    } catch (const std::exception&) {
        return QString();
    }
    // The file manager opens on the note's folder.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    // The note is already written here, so its path is returned whatever came of opening the
    // folder.
    return path;
}

QString ChatViewSupport::windowConversationId()
{
    return ChatSessionHandle::windowConversationId();
}

QString ChatViewSupport::companionName()
{
    if (const std::optional<HatchedCompanion> companion = HatchedCompanion::loadSaved())
        return companion->name;
    return QStringLiteral("OVIK");
}

int ChatViewSupport::characterCount(const QString& text)
{
    return int(TextCharacters::count(text));
}

QString ChatViewSupport::thoughtTail(const QString& text)
{
    QStringList lines = text.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Counted after empty lines are dropped: of seven lines, mid(3) keeps the fourth to the
    // seventh; four or fewer pass unchanged.
    if (lines.size() > 4)
        lines = lines.mid(lines.size() - 4);
    return lines.join(QLatin1Char('\n'));
}

QString ChatViewSupport::toolIcon(const QString& toolName)
{
    // Built once, on the first call, and shared by later ones.
    static const QHash<QString, QString> icons{
        {QStringLiteral("search_memory"), QStringLiteral("brain.head.profile")},
        {QStringLiteral("list_meetings"), QStringLiteral("waveform")},
        {QStringLiteral("read_meeting"), QStringLiteral("waveform")},
        {QStringLiteral("create_todo"), QStringLiteral("checklist")},
        {QStringLiteral("save_note"), QStringLiteral("doc.badge.plus")},
        {QStringLiteral("open_url"), QStringLiteral("safari")},
        {QStringLiteral("run_browser_task"), QStringLiteral("globe")},
        {QStringLiteral("web_search"), QStringLiteral("magnifyingglass")},
    };
    return icons.value(toolName, QStringLiteral("wrench"));
}

bool ChatViewSupport::hasVisibleText(const QString& text)
{
    // A line break counts as visible: "\n" gives true, while " \t" and an empty text give false.
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    return false;
}

void ChatViewSupport::answerConsent(const QString& consentId, bool allow)
{
    ChatSession::answerConsent(consentId, allow);
}

} // namespace ovik
