/*
 * Stores settings in INI files, opening a QSettings object for each operation. Handles to the same
 * path share one Domain, whose mutex serialises their work within the process. Typed getters read
 * through object() and then the static converters, because plain values come back from a file as
 * text. Single-key setters and remove() end in setObject(), while update() changes several keys
 * under one lock. Both writers skip unchanged values, keep a copy of a file with lines the reader
 * drops, and undo the change in memory when the write fails.
 */
#include "Core/UserDefaults.h"

#include "Core/TraceLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace ovik {

// What the handles of one file share. The path never changes, so filePath() reads it without the
// lock.
struct UserDefaults::Domain {
    explicit Domain(QString p) : path(std::move(p)) {}
    const QString path;
    // Not recursive: a method that holds it must not call another one that locks, such as object()
    // or setObject().
    QMutex mutex;
};

namespace {

// Held for the whole of domainFor(), so two threads asking for the same path cannot create two
// domains with separate mutexes.
QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

// One domain per file, shared by every handle that is alive.
QHash<QString, std::weak_ptr<UserDefaults::Domain>>& registry()
{
    // Weak pointers, so that the registry does not keep a domain alive once its last handle is
    // gone.
    static QHash<QString, std::weak_ptr<UserDefaults::Domain>> domains;
    return domains;
}

std::shared_ptr<UserDefaults::Domain> domainFor(const QString& filePath)
{
    // The cleaned absolute path is the registry key: "/a/b/../s.conf" and "/a/s.conf" share a
    // domain. A relative path is fixed against the working directory of this moment. Symbolic
    // links are not resolved.
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(filePath) ? filePath : QDir::current().absoluteFilePath(filePath));
    QMutexLocker lock(&registryMutex());
    auto& domains = registry();
    // An entry whose domain has died gives a null pointer here and is replaced below.
    if (auto existing = domains.value(path).lock())
        return existing;
    auto domain = std::make_shared<UserDefaults::Domain>(path);
    domains.insert(path, domain);
    // Drop entries of domains nobody holds any more.
    for (auto it = domains.begin(); it != domains.end();) {
        // The new entry survives the sweep because `domain` still holds it.
        if (it->expired())
            it = domains.erase(it);
        else
            ++it;
    }
    return domain;
}

// Bool is not counted as numeric; the converters handle it separately.
bool isNumericType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Converting a double outside the range of qint64 is undefined behaviour in C++, so such values
// are pinned to the nearest limit first. 2.9 gives 2 and -2.9 gives -2.
qint64 clampToInteger(double d)
{
    if (std::isnan(d))
        return 0;
    // The constant is 2^63, one more than the largest qint64. That maximum has no exact double, so
    // the test has to include equality.
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d); // truncates toward zero
}

// The leading "[+-]digits" of a text, as a number; 0 when there is none.
double leadingNumber(const QString& text)
{
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // The span takes decimal points too: "12 px" gives 12 and "-3.5dB" gives -3.5. A lone sign or
    // "abc" leaves nothing that parses, hence 0.
    int end = i;
    while (end < text.size() && (text[end].isDigit() || text[end] == QLatin1Char('.')))
        ++end;
    bool ok = false;
    const double d = text.left(end).toDouble(&ok);
    return ok ? d : 0.0;
}

// Expects lower-case text and looks at the first letter only, so "t", "true", "y" and "yes" all
// count.
bool textIsTrue(const QString& lower)
{
    return lower.startsWith(QLatin1Char('t')) || lower.startsWith(QLatin1Char('y'));
}

// Whether writing `value` over `old` leaves the file as it is. The file
// gives plain values back as texts, so a stored text equals a number or a
// truth value written the way the file writes them.
bool sameStoredValue(const QVariant& old, const QVariant& value)
{
    if (old.typeId() == value.typeId())
        return old == value;
    if (old.typeId() != QMetaType::QString)
        return false;
    // Byte arrays and lists are not compared with a stored text; they count as different and get
    // written.
    if (value.typeId() != QMetaType::Bool && !isNumericType(value))
        return false;
    // A stored "5" equals the number 5 and a stored "true" equals true, while "05" differs from 5
    // and is written again.
    return old.toString() == value.toString();
}

// Whether a line of a settings file is one the settings reader takes in
// whole: blank, a [section] or key=value with nothing after the value. A
// comment, a line without "=" or a value followed by "; ..." is dropped
// when the file is written again.
bool isReadableLine(const QByteArray& raw)
{
    // Trimming also removes the CR of a CRLF line ending.
    const QByteArray line = raw.trimmed();
    if (line.isEmpty())
        return true;
    if (line.startsWith('[') && line.endsWith(']'))
        return true;
    if (line.startsWith(';') || line.startsWith('#'))
        return false;
    const qsizetype eq = line.indexOf('=');
    // Covers both a line without "=" and one whose key is empty.
    if (eq <= 0)
        return false;
    bool quoted = false;
    for (qsizetype i = eq + 1; i < line.size(); ++i) {
        const char c = line.at(i);
        // Skips the escaped character, so that \" does not switch the quoted state. A semicolon
        // inside quotes belongs to the value: key="a;b" is readable, key=a;b is not.
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            return false;
        }
    }
    return true;
}

// Before the settings file is written again: a file holding lines the
// reader does not take in (comments, lines of a hand edit it cannot parse)
// is copied beside itself first, since the writer drops those lines.
void keepUnreadLines(const QString& path)
{
    QFile file(path);
    // Usually there is no file yet, and so nothing to keep.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    bool unread = false;
    for (const QByteArray& line : bytes.split('\n'))
        if (!isReadableLine(line)) {
            unread = true;
            break;
        }
    if (!unread)
        return;
    // The name is exact to the second, in UTC. A copy already made under that name is left in
    // place, as QFile::copy does not overwrite.
    const QString copy = path + QStringLiteral(".unread-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // trace() takes its own lock while the caller holds the domain's, so the order is always
    // settings first, then trace log.
    if (QFile::exists(copy) || QFile::copy(path, copy))
        trace(QStringLiteral("settings: lines the settings reader could not take in are kept in ") + copy);
    else
        trace(QStringLiteral("settings: could not keep a copy of ") + path + QStringLiteral(" before writing it"));
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath) : m_domain(domainFor(filePath)) {}

UserDefaults::UserDefaults(std::shared_ptr<Domain> domain) : m_domain(std::move(domain)) {}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ovik/settings.conf");
}

UserDefaults UserDefaults::standard()
{
    return UserDefaults(standardFilePath());
}

QString UserDefaults::appGroupContainerPath(const QString& groupId)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + groupId;
}

std::optional<UserDefaults> UserDefaults::appGroup(const QString& groupId)
{
    // The id becomes a single folder name under the data folder; a slash, "." or ".." would lead
    // to another folder.
    if (groupId.isEmpty() || groupId.contains(QLatin1Char('/')) || groupId == QLatin1String("..")
        || groupId == QLatin1String("."))
        return std::nullopt;
    const QString container = appGroupContainerPath(groupId);
    // Also succeeds when the folder exists already. On failure callers get no handle and can turn
    // to standard(), as SkinPalette::current() does.
    if (!QDir().mkpath(container))
        return std::nullopt;
    return UserDefaults(container + QStringLiteral("/settings.conf"));
}

QString UserDefaults::filePath() const
{
    return m_domain->path;
}

// The raw value. Numbers and truth values read from the file arrive as QString, while byte arrays
// and lists keep their type through the INI encoding.
std::optional<QVariant> UserDefaults::object(const QString& key) const
{
    QMutexLocker lock(&m_domain->mutex);
    QSettings settings(m_domain->path, QSettings::IniFormat);
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    return object(key).has_value();
}

// No value in two cases: the key is absent, or it holds something without a plain text form, such
// as a list.
std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto v = object(key);
    return v ? toString(*v) : std::nullopt;
}

// No value only when the key is absent. A stored value that is not a number still gives a result,
// 0 at worst.
std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    return toInteger(*v);
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    return toDouble(*v);
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    return toBool(*v);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const auto v = object(key);
    // No conversion from text: only a value stored as bytes, as setData() does, is returned.
    if (!v || v->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v->toByteArray();
}

QString UserDefaults::stringOr(const QString& key, const QString& fallback) const
{
    return string(key).value_or(fallback);
}

// The fallback stands in for an absent key, not for an unusable value: a stored "abc" gives 0.
qint64 UserDefaults::integerOr(const QString& key, qint64 fallback) const
{
    return integer(key).value_or(fallback);
}

double UserDefaults::doubleOr(const QString& key, double fallback) const
{
    return doubleValue(key).value_or(fallback);
}

// As with integerOr(), a stored "off" gives false even when the fallback is true.
bool UserDefaults::boolOr(const QString& key, bool fallback) const
{
    return boolean(key).value_or(fallback);
}

// The single path for one-key changes; an invalid QVariant means remove. Returns true when the
// file already says what is wanted, and false for an empty key or when the file could not be read
// or written.
bool UserDefaults::setObject(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return false;
    // Held from the comparison to the write, so no other handle in this process can change the key
    // in between.
    QMutexLocker lock(&m_domain->mutex);
    QSettings settings(m_domain->path, QSettings::IniFormat);
    const bool had = settings.contains(key);
    const QVariant old = had ? settings.value(key) : QVariant();
    // The file is written only when a setting changes: the user may keep
    // comments and a layout of their own in it.
    if (value.isValid() ? (had && sameStoredValue(old, value)) : !had)
        return true;
    // A file the reader rejects as a whole is left as it is; one it reads
    // with lines left out is copied first.
    if (settings.status() != QSettings::NoError) {
        qWarning("[OvikVoice] settings file not read, so not written: %s", qPrintable(m_domain->path));
        return false;
    }
    // Must come before the change is synced, while the file still has its original lines.
    keepUnreadLines(m_domain->path);
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    // Writes now instead of leaving it to the destructor, so that status() can tell whether it
    // worked.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    // The file could not be written: take the change back so that this
    // process does not go on seeing a value that was never stored.
    if (had)
        settings.setValue(key, old);
    else
        settings.remove(key);
    qWarning("[OvikVoice] settings write failed: %s", qPrintable(m_domain->path));
    return false;
}

// Hands `change` the current values of `keys` and stores what it altered. An entry set to no
// value, or to an invalid QVariant, removes its key.
bool UserDefaults::update(const QStringList& keys, const std::function<void(Values&)>& change)
{
    QMutexLocker lock(&m_domain->mutex);
    QSettings settings(m_domain->path, QSettings::IniFormat);
    // Kept untouched, both to find the differences and to restore them after a failed write.
    Values before;
    for (const QString& key : keys)
        if (!key.isEmpty())
            before.insert(key, settings.contains(key) ? std::optional<QVariant>(settings.value(key)) : std::nullopt);
    Values after = before;
    // Runs with the domain's mutex held, so the callback must not use any handle to the same file:
    // that would deadlock.
    change(after);
    // As setObject: the file is written only when a setting changes.
    QStringList changed;
    // Only entries still in the map are looked at. A key the callback erases from it stays in the
    // file as it was.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        const std::optional<QVariant> old = before.value(it.key());
        const std::optional<QVariant>& value = it.value();
        // A valid value is unchanged if an equal one was stored; a removal is unchanged if nothing
        // was stored.
        const bool same = value && value->isValid() ? old && sameStoredValue(*old, *value) : !old;
        if (!same)
            changed.append(it.key());
    }
    if (changed.isEmpty())
        return true;
    if (settings.status() != QSettings::NoError) {
        qWarning("[OvikVoice] settings file not read, so not written: %s", qPrintable(m_domain->path));
        return false;
    }
    keepUnreadLines(m_domain->path);
    // All changes are made before the single sync below, so they succeed or are rolled back
    // together.
    for (const QString& key : std::as_const(changed)) {
        const std::optional<QVariant>& value = after.value(key);
        if (value && value->isValid())
            settings.setValue(key, *value);
        else
            settings.remove(key);
    }
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    // Undoes the whole batch: keys that existed get their old value back, the others are removed
    // again.
    for (const QString& key : std::as_const(changed)) {
        if (const std::optional<QVariant> old = before.value(key))
            settings.setValue(key, *old);
        else
            settings.remove(key);
    }
    qWarning("[OvikVoice] settings write failed: %s", qPrintable(m_domain->path));
    return false;
}

// No value removes the key, whereas an empty string is stored as a setting of its own.
bool UserDefaults::setString(const QString& key, const std::optional<QString>& value)
{
    return value ? setObject(key, QVariant(*value)) : remove(key);
}

bool UserDefaults::setInteger(const QString& key, qint64 value)
{
    return setObject(key, QVariant(value));
}

bool UserDefaults::setDouble(const QString& key, double value)
{
    return setObject(key, QVariant(value));
}

bool UserDefaults::setBool(const QString& key, bool value)
{
    return setObject(key, QVariant(value));
}

bool UserDefaults::setData(const QString& key, const QByteArray& value)
{
    return setObject(key, QVariant(value));
}

// Removing a key that is not there succeeds without touching the file.
bool UserDefaults::remove(const QString& key)
{
    return setObject(key, QVariant());
}

// Keys inside an INI section come back with the section in front, as "section/key".
QStringList UserDefaults::allKeys() const
{
    QMutexLocker lock(&m_domain->mutex);
    QSettings settings(m_domain->path, QSettings::IniFormat);
    return settings.allKeys();
}

std::optional<QString> UserDefaults::toString(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // As the settings file writes it, so a text reads the same before
        // and after the file is read back.
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // These have no plain text form, so string() gives nothing and stringOr() its fallback. An
    // unquoted comma in a hand-edited line, as in name=a, b, makes QSettings read a list and ends
    // here.
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return std::nullopt;
    default:
        if (isNumericType(value))
            return value.toString();
        return std::nullopt;
    }
}

// Never fails: tries the strictest reading of a text first and ends at 0.
qint64 UserDefaults::toInteger(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return clampToInteger(value.toDouble());
    if (isNumericType(value))
        return value.toLongLong();
    if (value.typeId() != QMetaType::QString)
        return 0;
    const QString text = value.toString().trimmed();
    bool ok = false;
    // Whole numbers are tried before doubles to keep every digit: 9007199254740993 would become
    // 9007199254740992 on the way through a double.
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return n;
    // Takes decimals and exponents: "2.9" gives 2 and "1e3" gives 1000.
    const double d = text.toDouble(&ok);
    if (ok)
        return clampToInteger(d);
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("yes"))
        return 1;
    // Last resort for a number followed by other text: "12 px" gives 12, and plain words give 0.
    return clampToInteger(leadingNumber(text));
}

// Follows the same steps as toInteger() without cutting off the fraction, so "1.5x" gives 1.5.
double UserDefaults::toDouble(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumericType(value))
        return value.toDouble();
    if (value.typeId() != QMetaType::QString)
        return 0.0;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok)
        return d;
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("yes"))
        return 1.0;
    return leadingNumber(text);
}

// Any number but zero is true. A text is true when it starts with "t" or "y" or has a leading
// number other than zero: "1" and "0.5" are true, "0", "no" and an empty text are false.
bool UserDefaults::toBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumericType(value))
        return value.toDouble() != 0.0;
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString lower = value.toString().trimmed().toLower();
    if (textIsTrue(lower))
        return true;
    return leadingNumber(lower) != 0.0;
}

} // namespace ovik
