#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace ovik {

// The controller behind the account chip: who is logged in, the other
// accounts to switch to, and the fresh start. Every switch ends in a relaunch
// of the program, because the store and every engine belong to the account
// that was current at start-up. Nothing of any account is ever removed.
class AccountSwitcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentId READ currentId NOTIFY changed)
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
    // The accounts other than the current one, in stored order, as
    // {id, displayName} maps.
    Q_PROPERTY(QVariantList otherAccounts READ otherAccounts NOTIFY changed)
    Q_PROPERTY(bool showsLogInAs READ showsLogInAs NOTIFY changed)

public:
    explicit AccountSwitcher(QObject* parent = nullptr);

    QString currentId() const { return m_currentId; }
    QString currentName() const { return m_currentName; }
    QString avatarLetter() const { return firstCharacter(m_currentName); }
    QVariantList otherAccounts() const { return m_others; }
    bool showsLogInAs() const { return m_accountCount >= 2; }

    // Reads the accounts again (each time the chip is shown).
    Q_INVOKABLE void reload();
    // Makes the account current and relaunches.
    Q_INVOKABLE void switchTo(const QString& accountId);
    // Creates a new empty account, makes it current and relaunches.
    Q_INVOKABLE void logOutAndStartFresh();

    // What relaunching means; the program's own relaunch by default.
    void setRelaunch(std::function<void()> relaunch) { m_relaunch = std::move(relaunch); }

    // The first user-perceived character of a text (a whole emoji, a whole
    // Hangul syllable); empty for an empty text.
    static QString firstCharacter(const QString& text);

signals:
    void changed();

private:
    void relaunch();

    QString m_currentId;
    QString m_currentName;
    QVariantList m_others;
    qsizetype m_accountCount = 0;
    std::function<void()> m_relaunch;
};

} // namespace ovik
