#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// Turning reals into the integers the vitals texts print. Records from other
// devices can hold any number, so every conversion is defined for all of
// them: not-a-number gives 0 and values beyond the 64-bit range saturate.
namespace ovik::vitals {

inline qint64 saturated(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is the first double beyond qint64's range.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The fraction cut off, toward zero.
inline qint64 truncated(double value)
{
    return saturated(std::trunc(value));
}

// The nearest integer, halves away from zero.
inline qint64 rounded(double value)
{
    return saturated(std::round(value));
}

// Whole minutes between two instants given in milliseconds, toward zero.
inline qint64 wholeMinutes(qint64 milliseconds)
{
    return milliseconds / 60000;
}

} // namespace ovik::vitals
