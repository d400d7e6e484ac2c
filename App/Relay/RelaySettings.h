#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// What the "Sync" section edits: the relay repository (the device-wide
// setting `relayRepo`) and the GitHub token of the current account, kept in
// the key store. The token is never read back into a view: the section only
// learns whether one is stored.
class RelaySettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString repo READ repo WRITE setRepo NOTIFY repoChanged)
    Q_PROPERTY(bool hasToken READ hasToken NOTIFY tokenChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    // The name of the account whose token this is: the one the program
    // runs as, which stays so until it starts again.
    Q_PROPERTY(QString accountName READ accountName CONSTANT)

public:
    explicit RelaySettings(QObject* parent = nullptr);

    QString repo() const;
    // Stores the text as typed, trimmed of surrounding blanks; an empty text
    // removes the setting.
    void setRepo(const QString& repo);
    bool hasToken() const;
    // Also, from the start, what a kept token that breaks the key rule is:
    // kept, never sent, until a new token replaces it.
    QString lastError() const { return m_lastError; }
    QString accountName() const;

    // Keeps the token in the key store for the current account (surrounding
    // blanks trimmed); an empty text removes it. A failure, or a text that is
    // no GitHub token (an OpenAI or Anthropic key, a blank inside), shows in
    // `lastError` and keeps nothing; whether the token was kept.
    Q_INVOKABLE bool saveToken(const QString& token);
    Q_INVOKABLE void removeToken();
    // Whether `token` would be kept as the GitHub token (the key rule takes
    // it; an empty text is no token).
    Q_INVOKABLE static bool isToken(const QString& token);

    // Whether `repo` has the form "owner/name" (one slash, no blanks).
    Q_INVOKABLE static bool isValidRepo(const QString& repo);

signals:
    void repoChanged();
    void tokenChanged();
    void lastErrorChanged();

private:
    void setLastError(const QString& text);
    QString m_lastError;
};

} // namespace ovik
