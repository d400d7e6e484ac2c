#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ovik {

// Enumerations that are stored by a raw text. Each such enumeration provides
//   QString toRaw(E)                                  (an overload per type)
//   template <> std::optional<E> fromRaw<E>(const QString&)
//   template <> QList<E> allCases<E>()               (declaration order)
// so that callers write `fromRaw<ApiKeyKind>(text)` and `toRaw(kind)`.
template <typename E>
std::optional<E> fromRaw(const QString& raw);

template <typename E>
QList<E> allCases();

} // namespace ovik
