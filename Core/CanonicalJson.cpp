#include "Core/CanonicalJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ovik {

namespace {

constexpr qint64 kReferenceEpochMs = 978307200000LL;  // 2001-01-01T00:00:00Z
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

// A number of seconds whose milliseconds, counted from either epoch, fit the
// 64-bit count a date keeps (about 290 million years either way); beyond
// that the count would wrap round to the other side of the epoch.
bool isDateSeconds(const QJsonValue& value)
{
    constexpr double kMaxSeconds = 9.2e15;
    return value.isDouble() && std::abs(value.toDouble()) <= kMaxSeconds;
}

void writeString(QByteArray& out, const QString& text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void newline(QByteArray& out, int depth)
{
    out.append('\n');
    out.append(QByteArray(depth * 2, ' '));
}

void writeValue(QByteArray& out, const QJsonValue& value, bool pretty, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        // QJsonValue keeps integers given as qint64 exactly; toVariant tells
        // which one it holds.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            out.append(QByteArray::number(v.toLongLong()));
        else
            out.append(CanonicalJson::numberText(value.toDouble()));
        break;
    }
    case QJsonValue::String:
        writeString(out, value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out.append("[]");
            break;
        }
        out.append('[');
        bool first = true;
        for (const QJsonValue& element : array) {
            if (!first)
                out.append(',');
            first = false;
            if (pretty)
                newline(out, depth + 1);
            writeValue(out, element, pretty, depth + 1);
        }
        if (pretty)
            newline(out, depth);
        out.append(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out.append("{}");
            break;
        }
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end());
        out.append('{');
        bool first = true;
        for (const QString& key : keys) {
            if (!first)
                out.append(',');
            first = false;
            if (pretty)
                newline(out, depth + 1);
            writeString(out, key);
            out.append(pretty ? " : " : ":");
            writeValue(out, object.value(key), pretty, depth + 1);
        }
        if (pretty)
            newline(out, depth);
        out.append('}');
        break;
    }
    }
}

} // namespace

QByteArray CanonicalJson::encode(const QJsonValue& value, Layout layout)
{
    QByteArray out;
    writeValue(out, value, layout == Layout::Pretty, 0);
    return out;
}

QByteArray CanonicalJson::encode(const QJsonObject& object, Layout layout)
{
    return encode(QJsonValue(object), layout);
}

QByteArray CanonicalJson::encode(const QJsonArray& array, Layout layout)
{
    return encode(QJsonValue(array), layout);
}

QByteArray CanonicalJson::numberText(double value)
{
    if (!std::isfinite(value))
        throw JsonEncodingError(QStringLiteral("a number that is not finite cannot be written as JSON"));
    if (value == std::trunc(value) && std::fabs(value) < kMaxExactInteger) {
        if (value == 0)
            return QByteArrayLiteral("0");  // also for -0
        return QByteArray::number(static_cast<qint64>(value));
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(result.ptr - buffer));
}

QJsonValue CanonicalJson::date(const QDateTime& date, DateForm form)
{
    switch (form) {
    case DateForm::Iso8601:
        return iso8601(date);
    case DateForm::ReferenceSeconds:
        return referenceSeconds(date);
    case DateForm::UnixSeconds:
        return unixSeconds(date);
    }
    return QJsonValue();
}

std::optional<QDateTime> CanonicalJson::readDate(const QJsonValue& value, DateForm form)
{
    switch (form) {
    case DateForm::Iso8601:
        if (!value.isString())
            return std::nullopt;
        return parseIso8601(value.toString());
    case DateForm::ReferenceSeconds:
        if (!isDateSeconds(value))
            return std::nullopt;
        return fromReferenceSeconds(value.toDouble());
    case DateForm::UnixSeconds:
        if (!isDateSeconds(value))
            return std::nullopt;
        return fromUnixSeconds(value.toDouble());
    }
    return std::nullopt;
}

QString CanonicalJson::iso8601(const QDateTime& date)
{
    // Whole seconds, rounding towards the past so that a written date never
    // lies after the moment it describes.
    const qint64 ms = date.toMSecsSinceEpoch();
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> CanonicalJson::parseIso8601(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):(\\d{2}))$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(day, time, Qt::UTC);
    if (match.captured(7) != QLatin1String("Z")) {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int offset = (hours * 3600 + minutes * 60) * (match.captured(8) == QLatin1String("-") ? -1 : 1);
        result = result.addSecs(-offset);
    }
    return result;
}

double CanonicalJson::referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime CanonicalJson::fromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + kReferenceEpochMs,
                                          Qt::UTC);
}

double CanonicalJson::unixSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime CanonicalJson::fromUnixSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QString CanonicalJson::uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> CanonicalJson::parseUuid(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QJsonValue CanonicalJson::bytes(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

std::optional<QByteArray> CanonicalJson::readBytes(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

namespace {

bool holdsOnlyValidText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().isValidUtf16();
    case QJsonValue::Array:
        for (const QJsonValue& element : value.toArray()) {
            if (!holdsOnlyValidText(element))
                return false;
        }
        return true;
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.key().isValidUtf16() || !holdsOnlyValidText(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace

std::optional<QJsonDocument> CanonicalJson::parseDocument(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    if (!holdsOnlyValidText(root))
        return std::nullopt;
    return document;
}

std::optional<QJsonObject> CanonicalJson::parseObject(const QByteArray& json)
{
    const auto document = parseDocument(json);
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

} // namespace ovik
