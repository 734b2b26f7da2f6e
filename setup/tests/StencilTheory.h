#pragma once

// The table (core/medium/Propagation.h) seen from a wave, derived here rather than read from the
// code it checks: v' = v·F + (A − u)·T, u' = u + v', with A = (S + w·D) / (4w + 4) over the 4
// orthogonal (S) and 4 diagonal (D) neighbours. On a wave u = exp(i(k·r − ωt)) with F = 1, the
// two passes make a leapfrog: u(t+1) − 2u(t) + u(t−1) = T·(A − u), so 2(cos ω − 1) = T·L(k).

#include <cmath>

inline constexpr double kDiagonal = 0.36f;
inline constexpr double kDivisor = 4 + 4 * kDiagonal;

// L(k) = (2 cos kx + 2 cos ky + 4w cos kx cos ky) / (4w + 4) − 1: the discrete Laplacian that
// the tension multiplies.
inline double StencilLaplacian(double kx, double ky) {
    return (2 * std::cos(kx) + 2 * std::cos(ky) + 4 * kDiagonal * std::cos(kx) * std::cos(ky)) /
               kDivisor -
           1;
}
