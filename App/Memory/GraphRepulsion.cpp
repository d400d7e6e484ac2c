/*
 * Adds a mutual push for every unordered pair of nodes, visiting each pair once and writing equal
 * and opposite shares to its two ends. The entry point chooses between two loops at run time; the
 * vector loop takes partners in blocks of four and leaves the last zero to three to the scalar
 * helper that the plain loop also uses. Forces are added to what the output arrays already hold,
 * so a caller wanting repulsion alone must zero them first.
 */
#include "App/Memory/GraphRepulsion.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OVIK_GRAPH_AVX2 1
#endif

namespace ovik {

namespace {

// The square of 24. At distance 10 the divisor becomes 24³ = 13824 instead of 1000, and coincident
// nodes get a push of zero instead of a division by zero.
constexpr double minimumSquaredDistance = 576.0;

// The pairs of node i with the nodes j from `from` on, one at a time; i's
// own share is added to `ax`/`ay`.
inline void addPairsFrom(std::size_t i, std::size_t from, std::size_t n, const double* xs, const double* ys,
                         double* fx, double* fy, double repulsion, double& ax, double& ay)
{
    const double xi = xs[i];
    const double yi = ys[i];
    for (std::size_t j = from; j < n; ++j) {
        const double dx = xi - xs[j];
        const double dy = yi - ys[j];
        double d2 = dx * dx + dy * dy;
        d2 = d2 < minimumSquaredDistance ? minimumSquaredDistance : d2;
        // The divisor is d³ because dx and dy are not normalized: multiplying them back in leaves
        // a push of repulsion / d² above the floor.
        const double f = repulsion / (d2 * std::sqrt(d2));
        ax += dx * f;
        ay += dy * f;
        fx[j] -= dx * f;
        fy[j] -= dy * f;
    }
}

void addRepulsionPlain(std::size_t n, const double* xs, const double* ys, double* fx, double* fy, double repulsion)
{
    for (std::size_t i = 0; i < n; ++i) {
        double ax = 0;
        double ay = 0;
        // Starting at i + 1 counts each pair once; lower-numbered nodes have already put their
        // shares into fx[i] and fy[i].
        addPairsFrom(i, i + 1, n, xs, ys, fx, fy, repulsion, ax, ay);
        fx[i] += ax;
        fy[i] += ay;
    }
}

#ifdef OVIK_GRAPH_AVX2
// The attribute enables these instructions for this function alone, so it may be called only after
// hasAvx2() has returned true.
__attribute__((target("avx2,fma"))) void addRepulsionAvx2(std::size_t n, const double* xs, const double* ys,
                                                          double* fx, double* fy, double repulsion)
{
    const __m256d floor = _mm256_set1_pd(minimumSquaredDistance);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d threeHalves = _mm256_set1_pd(1.5);
    const __m256d strength = _mm256_set1_pd(repulsion);
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = xs[i];
        const double yi = ys[i];
        const __m256d vxi = _mm256_set1_pd(xi);
        const __m256d vyi = _mm256_set1_pd(yi);
        __m256d ax4 = _mm256_setzero_pd();
        __m256d ay4 = _mm256_setzero_pd();
        std::size_t j = i + 1;
        // With n = 10 and i = 2, one block covers nodes 3 to 6 and the scalar helper finishes 7 to
        // 9.
        for (; j + 4 <= n; j += 4) {
            const __m256d dx = _mm256_sub_pd(vxi, _mm256_loadu_pd(xs + j));
            const __m256d dy = _mm256_sub_pd(vyi, _mm256_loadu_pd(ys + j));
            const __m256d d2 = _mm256_max_pd(_mm256_fmadd_pd(dy, dy, _mm256_mul_pd(dx, dx)), floor);
            // 1/sqrt(d2): a 12-bit estimate, then Newton steps r(1.5 - d2 r²/2).
            __m256d r = _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(d2)));
            const __m256d halfD2 = _mm256_mul_pd(half, d2);
            // Each step roughly squares the relative error: 12 good bits become about 23, then 45,
            // then the limit of double.
            for (int step = 0; step < 3; ++step)
                r = _mm256_mul_pd(r, _mm256_fnmadd_pd(halfD2, _mm256_mul_pd(r, r), threeHalves));
            const __m256d f = _mm256_mul_pd(strength, _mm256_mul_pd(r, _mm256_mul_pd(r, r)));
            const __m256d pushX = _mm256_mul_pd(dx, f);
            const __m256d pushY = _mm256_mul_pd(dy, f);
            ax4 = _mm256_add_pd(ax4, pushX);
            ay4 = _mm256_add_pd(ay4, pushY);
            // The four targets are distinct and all above i, so no lane overwrites another's
            // result.
            _mm256_storeu_pd(fx + j, _mm256_sub_pd(_mm256_loadu_pd(fx + j), pushX));
            _mm256_storeu_pd(fy + j, _mm256_sub_pd(_mm256_loadu_pd(fy + j), pushY));
        }
        alignas(32) double sx[4];
        alignas(32) double sy[4];
        _mm256_store_pd(sx, ax4);
        _mm256_store_pd(sy, ay4);
        double ax = (sx[0] + sx[1]) + (sx[2] + sx[3]);
        double ay = (sy[0] + sy[1]) + (sy[2] + sy[3]);
        addPairsFrom(i, j, n, xs, ys, fx, fy, repulsion, ax, ay);
        fx[i] += ax;
        fy[i] += ay;
    }
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

} // namespace

void addRepulsion(std::size_t count, const double* xs, const double* ys, double* fx, double* fy, double repulsion,
                  bool allowVectors)
{
#ifdef OVIK_GRAPH_AVX2
    if (allowVectors && hasAvx2()) {
        addRepulsionAvx2(count, xs, ys, fx, fy, repulsion);
        return;
    }
#else
    (void)allowVectors;
#endif
    addRepulsionPlain(count, xs, ys, fx, fy, repulsion);
}

} // namespace ovik
