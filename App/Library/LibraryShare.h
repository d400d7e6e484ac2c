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
    // it could not be written.
    Q_INVOKABLE static bool saveText(const QUrl& file, const QString& text);
    Q_INVOKABLE static bool canEmail();
    // A new e-mail with the session's title as subject and `body`.
    Q_INVOKABLE static bool email(const QString& subject, const QString& body);
};

} // namespace ovik
