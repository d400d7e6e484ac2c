#pragma once

#include <cstddef>

namespace ovik {

// The graph's repulsion between every pair of nodes: for each pair, a force
// of `repulsion` / d³ along their distance d (d² floored at 576), added to
// `fx`/`fy` of one node and taken from the other's. Positions and forces are
// flat arrays of `count` doubles.
//
// On processors with AVX2 and FMA the loop runs four pairs at a time, its
// inverse square root refined from the single-precision estimate by three
// Newton steps (the same forces to about 1e-15); `allowVectors` false keeps
// the plain loop, which other processors use.
void addRepulsion(std::size_t count, const double* xs, const double* ys, double* fx, double* fy, double repulsion,
                  bool allowVectors = true);

} // namespace ovik
