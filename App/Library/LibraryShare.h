#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// The share chip's ways out on this desktop: a Markdown file the user saves,
// and a new e-mail in the desktop's mail program.
class LibraryShare : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The note's file name ("2025-09-21 weekly-sync.md").
    Q_INVOKABLE static QString markdownFileName(QObject* session);
    // Writes `text` to the chosen local file; false when it could not be
    // written. A file already there is replaced (whole) only with `replace`,
    // which the user has confirmed; without it the file is left as it is
    // and nothing is written. Qt's own file dialog hands a typed name on as
    // a bare path without the file scheme (absolute, or relative to the
    // dialog's `folder`): that is the local file too.
    Q_INVOKABLE static bool saveText(const QUrl& file, const QString& text, const QUrl& folder = QUrl(),
                                     bool replace = false);
    // Whether the chosen local file is there already (saving would replace it).
    Q_INVOKABLE static bool fileExists(const QUrl& file, const QUrl& folder = QUrl());
    // The question before replacing it, and the line that says where a
    // saved note went ("Saved to ~/Documents/…").
    Q_INVOKABLE static QString replaceQuestion(const QUrl& file, const QUrl& folder = QUrl());
    Q_INVOKABLE static QString savedLine(const QUrl& file, const QUrl& folder = QUrl());
    // The local file `file` names (see saveText); empty for anything else.
    static QString localPathOf(const QUrl& file, const QUrl& folder = QUrl());
    // `name` (a note's file name) made free in `folder`: the name itself
    // when no file there has it, else the first free one of "<name> (2).md",
    // "<name> (3).md" …, the name cut between characters where the number
    // needs room. A name that is no safe single file name is "untitled.md".
    static QString freeFileName(const QString& folder, const QString& name);
    // Where the save dialog starts: the user's documents folder, or the home
    // folder when there is none (never the program's working folder).
    Q_INVOKABLE static QUrl saveFolder();
    // The note's file in that folder under a name no file there has yet
    // (two meetings of one day with one title never get the same
    // suggestion), the dialog's first suggestion (asked for as the dialog
    // opens, which the trace log notes).
    Q_INVOKABLE static QUrl suggestedFile(QObject* session);
    Q_INVOKABLE static bool canEmail();
    // A new e-mail with the session's title as subject and `body`; an empty
    // text when the mail program took it, else what to tell the user (no
    // mail program set up, or it could not be started).
    Q_INVOKABLE static QString email(const QString& subject, const QString& body);
};

} // namespace ovik
