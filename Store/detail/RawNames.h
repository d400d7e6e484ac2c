/*
 * Maps between enum cases and an array of their names by position alone, so E must number its
 * cases from 0 without gaps, in the array's order; an unknown name gives nullopt.
 */
#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace ovik::detail {

// The case whose name equals `raw` exactly (case-sensitive).
template <typename E, std::size_t N>
std::optional<E> caseNamed(const char* const (&names)[N], const QString& raw)
{
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

template <typename E, std::size_t N>
QList<E> everyCase(const char* const (&)[N])
{
    QList<E> cases;
    for (std::size_t i = 0; i < N; ++i)
        cases.append(E(i));
    return cases;
}

} // namespace ovik::detail
