#pragma once

#include <QJsonValue>

#include <cmath>
#include <optional>

namespace ovik {

// A JSON number without a fractional part, within the 64-bit range; a
// model's reply may hold any number (9e18, -1e300, infinity).
inline std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(std::fabs(number) < 9.2e18) || number != std::trunc(number))
        return std::nullopt;
    return qint64(number);
}

} // namespace ovik
