#pragma once

// The table: the hot loop of the whole program. Internal to core/medium/.
//
// Every cell's arithmetic is fixed to the bit: the float inputs are widened to double, the
// orthogonal sum S and the diagonal sum D are added in their given order, the average is
// A = (S + w × D) / (4w + 4) with a true division, the new velocity v × F + (A − u) × K is
// rounded once to float, and the new value is one float addition u + v. Every kernel below
// gives exactly those bits; only the order in which cells are visited differs.
//
// Shape of the loop. A plain table makes two passes over the planes and widens each value to
// double nine times (once per neighbour use). Here one sweep goes down the rows instead: each
// value row is widened once into a ring of three double rows (above, here, below), which stays
// in L1 (3 × 512 doubles), and the velocity and the value of a cell are both updated as soon
// as the velocity is known. That is sound because the ring keeps the old values: the new value
// of row y is written to the plane while rows y + 1 and y + 2 still read the old row y from the
// ring, and row y + 1 is widened before row y is written. The velocity, tension and friction
// rows stream through once per table.
//
// Value cells are read by the drawing thread without the semaphore, so every store into the
// value plane is a relaxed atomic 32-bit store; reads inside the table are plain, because the
// only other writers (fills and drops) hold the semaphore as the table does.

#include <atomic>
#include <cstdint>

#include "core/medium/Milieu2D.h"

// The diagonal neighbours' weight, as a float (0.36000001430511475).
inline constexpr float kDiagonalWeight = 0.36f;
// 4w + 4 = 5.440000057220459, exact in double.
inline constexpr double kNeighbourDivisor = 4.0 * static_cast<double>(kDiagonalWeight) + 4.0;

int32_t PropagePlain(Milieu2D& milieu);
// Only on a processor with AVX2 (cpu_has_avx2).
int32_t PropageAvx2(Milieu2D& milieu);

// New velocity of column x from the widened rows above, here and below.
inline float NewVelocity(const double* above, const double* here, const double* below, int32_t x,
                         float velocity, float friction, float tension) {
    double s = here[x + 1] + below[x];
    s = s + here[x - 1];
    s = s + above[x];
    double d = below[x + 1] + below[x - 1];
    d = d + above[x - 1];
    d = d + above[x + 1];
    const double a = (s + static_cast<double>(kDiagonalWeight) * d) / kNeighbourDivisor;
    return static_cast<float>(static_cast<double>(velocity) * static_cast<double>(friction) +
                              (a - here[x]) * static_cast<double>(tension));
}

inline void StoreValue(float& cell, float value) {
    std::atomic_ref<float>(cell).store(value, std::memory_order_relaxed);
}
