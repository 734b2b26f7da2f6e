// The AVX2 table: the plain C++ sweep (see Propagation.h), four cells per step in double
// precision. Only the functions marked with the avx2 target use AVX2 instructions; the file is
// compiled for plain x86-64, so no shared inline code is ever built for AVX2 behind our back.
// No FMA: a fused multiply-add would round once where the table rounds twice.
//
// How a row is walked, sixteen cells (one line of the value plane) per turn:
//  - Ownership of the value lines. The drawing thread reads the whole value plane every frame,
//    so nearly every line this table writes was last read by another core, and a store has to
//    wait until that core's copy is invalidated. Four 32-bit atomic stores per step fill the
//    store queue after a few lines, so only a few such requests would be in flight at a time
//    and the table would wait for each in turn (measured: 2.5 times its time alone). Each turn
//    therefore asks for ownership of the value line a fixed distance ahead in store order
//    (prefetchw), and the requests overlap the arithmetic. Alone, the hint costs nothing
//    measurable.
//  - Widening. Row y + 1 is widened into the ring while row y is computed, sixteen columns per
//    turn and a few turns ahead of where it is read, instead of in a pass of its own: the ring
//    stores have left the store queue before the unaligned loads that read them back.
//  - Latency. A cell's arithmetic is one long chain (sums, division, velocity, value). The four
//    steps' averages are computed first and their velocities after, so that four divisions are
//    under way together instead of each step's tail waiting on its own.

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "core/medium/Propagation.h"
#include "kernel/CpuFeatures.h"

#define ONDARA_AVX2 __attribute__((target("avx2,prfchw")))
#define ONDARA_AVX2_ALWAYS __attribute__((target("avx2,prfchw"), always_inline))
#define ONDARA_AVX2_INLINE ONDARA_AVX2_ALWAYS inline

namespace {

// How far ahead of the stores ownership is asked for, in value cells: far enough that the other
// core has answered when the stores arrive, near enough that it seldom reads the line again in
// between (192 to 256 measured best at 510 and 256 cells; 128 leaves most of the wait).
constexpr int32_t kOwnAhead = 256;
// Columns widened before a row's first turn; each turn then widens sixteen more, which the
// turns read from three turns on, once the stores have left the store queue.
constexpr int32_t kWidenedFirst = 52;

ONDARA_AVX2_INLINE __m256d Widen(const float* cells) {
    return _mm256_cvtps_pd(_mm_loadu_ps(cells));
}

// Columns from .. to − 1 of a value row into a ring row; both multiples of 4.
ONDARA_AVX2_INLINE void WidenColumns(const float* line, double* wide, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; x += 4)
        _mm256_store_pd(wide + x, _mm256_cvtps_pd(_mm_load_ps(line + x)));
}

// Four value cells, each by its own relaxed 32-bit store (the drawing thread reads them). The
// lanes leave the vector register as two 64-bit halves: two transfers instead of four keeps the
// floating-point ports, which bound this loop, free for the arithmetic.
ONDARA_AVX2_INLINE void StoreValues(float* cells, __m128 values) {
    const __m128i bits = _mm_castps_si128(values);
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(bits));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(bits, 1));
    StoreValue(cells[0], std::bit_cast<float>(static_cast<uint32_t>(low)));
    StoreValue(cells[1], std::bit_cast<float>(static_cast<uint32_t>(low >> 32)));
    StoreValue(cells[2], std::bit_cast<float>(static_cast<uint32_t>(high)));
    StoreValue(cells[3], std::bit_cast<float>(static_cast<uint32_t>(high >> 32)));
}

enum class Ownership { Plain, AskedAhead };

template <Ownership kOwnership> ONDARA_AVX2 int32_t Table(Milieu2D& milieu) {
    const int32_t dimX = milieu.mDimensionX;
    const int32_t dimY = milieu.mDimensionY;
    if (dimX < 2 || dimY < 2)
        return 0;

    // Columns 0..dimX, widened by whole chunks; never past the row's 512 cells.
    const int32_t widened = (dimX + 4) & ~3;
    alignas(32) double ring[3][kPlaneSide];

    const __m256d weight = _mm256_set1_pd(static_cast<double>(kDiagonalWeight));
    const __m256d divisor = _mm256_set1_pd(kNeighbourDivisor);
    WidenColumns(milieu.mValeurs, ring[0], 0, widened);
    WidenColumns(milieu.mValeurs + kPlaneSide, ring[1], 0, widened);
    for (int32_t y = 1; y < dimY; ++y) {
        const double* above = ring[(y - 1) % 3];
        const double* here = ring[y % 3];
        double* below = ring[(y + 1) % 3];
        const float* next = milieu.mValeurs + (y + 1) * kPlaneSide;
        const int32_t row = y * kPlaneSide;
        float* values = milieu.mValeurs + row;
        float* velocities = milieu.mVitesses + row;
        const float* tensions = milieu.mTensions + row;
        const float* frictions = milieu.mFrictions + row;

        // The neighbour average of cells x..x + 3; each lane adds in the same order as the
        // scalar cell. The nine neighbour loads hit the ring in L1.
        const auto average = [&](int32_t x) ONDARA_AVX2_ALWAYS {
            __m256d s = _mm256_add_pd(_mm256_loadu_pd(here + x + 1), _mm256_loadu_pd(below + x));
            s = _mm256_add_pd(s, _mm256_loadu_pd(here + x - 1));
            s = _mm256_add_pd(s, _mm256_loadu_pd(above + x));
            __m256d d =
                _mm256_add_pd(_mm256_loadu_pd(below + x + 1), _mm256_loadu_pd(below + x - 1));
            d = _mm256_add_pd(d, _mm256_loadu_pd(above + x - 1));
            d = _mm256_add_pd(d, _mm256_loadu_pd(above + x + 1));
            return _mm256_div_pd(_mm256_add_pd(s, _mm256_mul_pd(weight, d)), divisor);
        };
        // The new velocity and value of cells x..x + 3 from their average.
        const auto update = [&](int32_t x, __m256d mean) ONDARA_AVX2_ALWAYS {
            const __m256d kept = _mm256_mul_pd(Widen(velocities + x), Widen(frictions + x));
            const __m256d pull =
                _mm256_mul_pd(_mm256_sub_pd(mean, _mm256_loadu_pd(here + x)), Widen(tensions + x));
            const __m128 velocity = _mm256_cvtpd_ps(_mm256_add_pd(kept, pull));
            _mm_storeu_ps(velocities + x, velocity);
            StoreValues(values + x, _mm_add_ps(_mm_loadu_ps(values + x), velocity));
        };

        int32_t done = widened < kWidenedFirst ? widened : kWidenedFirst;
        WidenColumns(next, below, 0, done);
        // Past the row's end the stores go on in the next row, and so do the requests. The
        // choice is a select, not a branch: it changes once per row and would be mispredicted.
        const float* const askedInRow = values + kOwnAhead;
        const float* const askedInNext = values + kPlaneSide + 1 + kOwnAhead - dimX;
        const int32_t nextFrom = dimX - kOwnAhead;
        const auto turn = [&](int32_t x) ONDARA_AVX2_ALWAYS {
            if constexpr (kOwnership == Ownership::AskedAhead)
                __builtin_prefetch((x < nextFrom ? askedInRow : askedInNext) + x, 1, 3);
            const __m256d mean0 = average(x);
            const __m256d mean1 = average(x + 4);
            const __m256d mean2 = average(x + 8);
            const __m256d mean3 = average(x + 12);
            update(x, mean0);
            update(x + 4, mean1);
            update(x + 8, mean2);
            update(x + 12, mean3);
        };
        // The turns that still widen, then the rest: two loops with steady trip counts instead
        // of a test in every turn. A turn reads columns up to x + 16; the sixteen widened in it
        // are for the turns after it.
        int32_t x = 1;
        for (; x + 16 <= dimX && done + 16 <= widened; x += 16, done += 16) {
            WidenColumns(next, below, done, done + 16);
            turn(x);
        }
        WidenColumns(next, below, done, widened);
        for (; x + 16 <= dimX; x += 16)
            turn(x);
        for (; x + 4 <= dimX; x += 4)
            update(x, average(x));
        // The last one to three cells of the row.
        for (; x < dimX; ++x) {
            const float velocity =
                NewVelocity(above, here, below, x, velocities[x], frictions[x], tensions[x]);
            velocities[x] = velocity;
            StoreValue(values[x], values[x] + velocity);
        }
    }
    return (dimX - 1) * (dimY - 1);
}

} // namespace

int32_t PropageAvx2(Milieu2D& milieu) {
    return cpu_has_prefetchw() ? Table<Ownership::AskedAhead>(milieu)
                               : Table<Ownership::Plain>(milieu);
}
