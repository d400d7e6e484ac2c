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
    // Writes `text` to the chosen local file, replacing it whole; false when
    // it could not be written. Qt's own file dialog hands a typed name on as
    // a bare path without the file scheme (absolute, or relative to the
    // dialog's `folder`): that is the local file too.
    Q_INVOKABLE static bool saveText(const QUrl& file, const QString& text, const QUrl& folder = QUrl());
    // The local file `file` names (see saveText); empty for anything else.
    static QString localPathOf(const QUrl& file, const QUrl& folder = QUrl());
    // Where the save dialog starts: the user's documents folder, or the home
    // folder when there is none (never the program's working folder).
    Q_INVOKABLE static QUrl saveFolder();
    // The note's file in that folder, the dialog's first suggestion (asked
    // for as the dialog opens, which the trace log notes).
    Q_INVOKABLE static QUrl suggestedFile(QObject* session);
    Q_INVOKABLE static bool canEmail();
    // A new e-mail with the session's title as subject and `body`; an empty
    // text when the mail program took it, else what to tell the user (no
    // mail program set up, or it could not be started).
    Q_INVOKABLE static QString email(const QString& subject, const QString& body);
};

} // namespace ovik
