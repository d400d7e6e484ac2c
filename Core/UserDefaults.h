#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

// A persistent key-value settings domain kept in one settings file.
//
// Values are texts, integers, doubles, booleans and byte data. Every reader
// returns std::optional so that a key never written can be told from a stored
// false, 0 or empty text; the `...Or` forms apply the caller's documented
// default to an absent key. Readers convert between the kinds the way a
// settings store is expected to: a stored text "12" reads as the integer 12,
// a stored integer reads as its decimal text, "true"/"yes" and any non-zero
// number read as true.
//
// A `UserDefaults` is a cheap handle: every handle on the same file shares
// one domain, and all operations on it are serialised, so handles may be
// used from any thread. Each operation reads the file afresh when it changed
// on disk, and each write is flushed to the file before it returns.
//
// Two domains are predefined: `standard()`, the settings of this program
// (global settings and, under scoped keys, the per-account ones), and
// `appGroup()`, the settings shared with the programs of the app group. Both
// resolve their file from the environment on every call, so a process (or a
// test) that points XDG_CONFIG_HOME / XDG_DATA_HOME elsewhere gets the domain
// there.
class UserDefaults {
public:
    // Identifier of the app group whose container holds the shared settings.
    static constexpr const char* appGroupIdentifier = "group.com.quillmere.ovik.voice";

    // A domain kept in `filePath` (created, with its folder, on first write).
    explicit UserDefaults(const QString& filePath);

    // The program's own settings: <config>/ovik/settings.conf.
    static UserDefaults standard();
    static QString standardFilePath();

    // The app group's container: <data>/<group id>, and its settings file in
    // it. `appGroup()` is absent when the container cannot be created.
    static QString appGroupContainerPath(const QString& groupId = QString::fromLatin1(appGroupIdentifier));
    static std::optional<UserDefaults> appGroup(const QString& groupId = QString::fromLatin1(appGroupIdentifier));

    QString filePath() const;

    bool contains(const QString& key) const;
    std::optional<QVariant> object(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    QString stringOr(const QString& key, const QString& fallback) const;
    qint64 integerOr(const QString& key, qint64 fallback) const;
    double doubleOr(const QString& key, double fallback) const;
    bool boolOr(const QString& key, bool fallback) const;

    // Writers return false when the file could not be written (the value is
    // then not kept). `setString` with an absent value removes the key.
    bool setString(const QString& key, const std::optional<QString>& value);
    bool setInteger(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setBool(const QString& key, bool value);
    bool setData(const QString& key, const QByteArray& value);
    bool setObject(const QString& key, const QVariant& value);
    bool remove(const QString& key);

    // Stored values by key; none for an absent key.
    using Values = QHash<QString, std::optional<QVariant>>;
    // Several settings changed with one write of the file, and no other
    // operation on the domain between reading and writing them: `change`
    // gets the stored values of `keys` and changes them in place (none
    // removes a key, a key it adds is written too). Only what it changed is
    // written, and nothing at all when it changed nothing. False when the
    // file could not be written; nothing of the change is then kept.
    bool update(const QStringList& keys, const std::function<void(Values&)>& change);

    QStringList allKeys() const;

    // Converters used by the readers; exposed for callers holding a QVariant.
    static std::optional<QString> toString(const QVariant& value);
    static qint64 toInteger(const QVariant& value);
    static double toDouble(const QVariant& value);
    static bool toBool(const QVariant& value);

    struct Domain;

private:
    explicit UserDefaults(std::shared_ptr<Domain> domain);
    std::shared_ptr<Domain> m_domain;
};

} // namespace ovik
