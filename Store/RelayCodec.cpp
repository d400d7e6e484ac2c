#include "Store/RelayCodec.h"

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace ovik {

namespace {

std::optional<QJsonDocument> parse(const QByteArray& json)
{
    return CanonicalJson::parseDocument(json);
}

} // namespace

QByteArray RelayCodec::encode(const QJsonObject& object)
{
    return CanonicalJson::encode(object, CanonicalJson::Layout::Pretty);
}

QByteArray RelayCodec::encode(const QJsonArray& array)
{
    return CanonicalJson::encode(array, CanonicalJson::Layout::Pretty);
}

std::optional<QJsonObject> RelayCodec::decodeObject(const QByteArray& json)
{
    const auto document = parse(json);
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

std::optional<QJsonArray> RelayCodec::decodeArray(const QByteArray& json)
{
    const auto document = parse(json);
    if (!document || !document->isArray())
        return std::nullopt;
    return document->array();
}

QJsonValue RelayCodec::date(const QDateTime& date)
{
    return CanonicalJson::date(date, CanonicalJson::DateForm::Iso8601);
}

std::optional<QDateTime> RelayCodec::readDate(const QJsonValue& value)
{
    return CanonicalJson::readDate(value, CanonicalJson::DateForm::Iso8601);
}

QDateTime RelayCodec::wholeSeconds(const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    // Integer division cuts towards zero, which would move a time before 1970 forwards, so the
    // negative branch rounds down: -1500 ms gives -((1500 + 999) / 1000) = -2, while -1000 ms
    // stays at -1.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

QJsonValue RelayCodec::bytes(const QByteArray& data)
{
    return CanonicalJson::bytes(data);
}

std::optional<QByteArray> RelayCodec::readBytes(const QJsonValue& value)
{
    return CanonicalJson::readBytes(value);
}

std::optional<QByteArray> RelayCodec::optionalBytes(const QJsonObject& object, const QString& key, bool& ok)
{
    if (jsonfields::isAbsent(object, key))
        return std::nullopt;
    const auto bytes = readBytes(object.value(key));
    if (!bytes)
        ok = false;
    return bytes;
}

QJsonValue RelayCodec::number(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

void RelayCodec::putMilliseconds(QJsonObject& object, const QString& key, const QDateTime& date, bool toTheMillisecond)
{
    // Measured from the rounded-down second, the rest is never negative: -1500 - (-2000) = 500. An
    // invalid date writes no key.
    if (toTheMillisecond && date.isValid())
        object.insert(key, date.toMSecsSinceEpoch() - wholeSeconds(date).toMSecsSinceEpoch());
}

bool RelayCodec::readMilliseconds(const QJsonObject& object, const QString& key, QDateTime& date, bool& ok)
{
    const std::optional<double> milliseconds = jsonfields::optionalDouble(object, key, ok);
    if (!milliseconds)
        return false;
    // 1000 fails the range and 12.5 the floor test; `date` then stays unchanged, yet the result is
    // still true because a number was there.
    if (*milliseconds < 0 || *milliseconds > 999 || *milliseconds != std::floor(*milliseconds))
        ok = false;
    else
        date = date.addMSecs(qint64(*milliseconds));
    return true;
}

} // namespace ovik
