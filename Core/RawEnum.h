#pragma once

#include <QString>

#include <optional>

namespace ovik {

// Enumerations stored by a raw text provide an overload of `toRaw(E)` next to
// their definition and a specialisation of `fromRaw<E>(text)`, which accepts
// exactly the raw texts (case-sensitive) and gives no value for anything else.
template <typename E>
std::optional<E> fromRaw(const QString& raw);

} // namespace ovik
