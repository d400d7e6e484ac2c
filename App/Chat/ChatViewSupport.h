#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// What the chat views ask of the C++ side: note saving from a bubble, the
// companion's name, character counts and the derived texts of a bubble.
class ChatViewSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The chat window's save action: the first 40 characters as the title,
    // the whole text as the note. The file's path, or empty when it failed.
    Q_INVOKABLE static QString saveFromWindow(const QString& text);
    // The home window's save action: the first non-empty line with "#", " "
    // and "*" stripped from its ends, cut to 60 characters ("OVIK note" when
    // there is no such line). Shows the new file in the file manager.
    Q_INVOKABLE static QString saveFromHome(const QString& text);
    static QString homeNoteTitle(const QString& text);
    static QString windowNoteTitle(const QString& text);

    // The chat window's conversation: "window-" and today's day key.
    Q_INVOKABLE static QString windowConversationId();
    // The saved companion's name, else "OVIK".
    Q_INVOKABLE static QString companionName();
    // User-perceived characters.
    Q_INVOKABLE static int characterCount(const QString& text);
    // The last four non-empty lines of the trimmed text.
    Q_INVOKABLE static QString thoughtTail(const QString& text);
    // The symbol of a tool step ("wrench" for any other or no name).
    Q_INVOKABLE static QString toolIcon(const QString& toolName);
    // Whether a text has something besides spaces and tabs.
    Q_INVOKABLE static bool hasVisibleText(const QString& text);
    // The user's Run (true) or Cancel (false) on a tool step's question.
    Q_INVOKABLE static void answerConsent(const QString& consentId, bool allow);
};

} // namespace ovik
