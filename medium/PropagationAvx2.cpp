// The AVX2 table: the portable sweep (see Propagation.h), four cells per step in double
// precision. Only the functions marked with the avx2 target use AVX2 instructions; the file is
// compiled for plain x86-64, so no shared inline code is ever built for AVX2 behind our back.
// No FMA: a fused multiply-add would round once where the table rounds twice.

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "medium/Propagation.h"

#define ONDARA_AVX2 __attribute__((target("avx2")))

namespace {

ONDARA_AVX2 inline __m256d Widen(const float* cells) {
    return _mm256_cvtps_pd(_mm_loadu_ps(cells));
}

ONDARA_AVX2 inline void WidenRow(const float* line, double* wide, int32_t count) {
    for (int32_t x = 0; x < count; x += 4)
        _mm256_store_pd(wide + x, _mm256_cvtps_pd(_mm_load_ps(line + x)));
}

// Four value cells, each by its own relaxed 32-bit store (the drawing thread reads them). The
// lanes leave the vector register as two 64-bit halves: two transfers instead of four keeps the
// floating-point ports, which bound this loop, free for the arithmetic.
ONDARA_AVX2 inline void StoreValues(float* cells, __m128 values) {
    const __m128i bits = _mm_castps_si128(values);
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(bits));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(bits, 1));
    StoreValue(cells[0], std::bit_cast<float>(static_cast<uint32_t>(low)));
    StoreValue(cells[1], std::bit_cast<float>(static_cast<uint32_t>(low >> 32)));
    StoreValue(cells[2], std::bit_cast<float>(static_cast<uint32_t>(high)));
    StoreValue(cells[3], std::bit_cast<float>(static_cast<uint32_t>(high >> 32)));
}

} // namespace

ONDARA_AVX2 int32_t PropageAvx2(Milieu2D& milieu) {
    const int32_t dimX = milieu.mDimensionX;
    const int32_t dimY = milieu.mDimensionY;
    if (dimX < 2 || dimY < 2)
        return 0;

    // Columns 0..dimX, widened by whole vectors; never past the row's 512 cells.
    const int32_t widened = (dimX + 4) & ~3;
    alignas(32) double ring[3][kPlaneStride];

    const __m256d weight = _mm256_set1_pd(static_cast<double>(kDiagonalWeight));
    const __m256d divisor = _mm256_set1_pd(kNeighbourDivisor);
    WidenRow(milieu.mValeurs, ring[0], widened);
    WidenRow(milieu.mValeurs + kPlaneStride, ring[1], widened);
    for (int32_t y = 1; y < dimY; ++y) {
        WidenRow(milieu.mValeurs + (y + 1) * kPlaneStride, ring[(y + 1) % 3], widened);
        const double* above = ring[(y - 1) % 3];
        const double* here = ring[y % 3];
        const double* below = ring[(y + 1) % 3];
        const int32_t row = y * kPlaneStride;
        float* values = milieu.mValeurs + row;
        float* velocities = milieu.mVitesses + row;
        const float* tensions = milieu.mTensions + row;
        const float* frictions = milieu.mFrictions + row;

        // Cells x..x + 3 per step; each lane adds in the same order as the scalar cell. The
        // nine neighbour loads hit the ring in L1; the four planes are each read once.
        int32_t x = 1;
        for (; x + 4 <= dimX; x += 4) {
            __m256d s = _mm256_add_pd(_mm256_loadu_pd(here + x + 1), _mm256_loadu_pd(below + x));
            s = _mm256_add_pd(s, _mm256_loadu_pd(here + x - 1));
            s = _mm256_add_pd(s, _mm256_loadu_pd(above + x));
            __m256d d =
                _mm256_add_pd(_mm256_loadu_pd(below + x + 1), _mm256_loadu_pd(below + x - 1));
            d = _mm256_add_pd(d, _mm256_loadu_pd(above + x - 1));
            d = _mm256_add_pd(d, _mm256_loadu_pd(above + x + 1));
            const __m256d a = _mm256_div_pd(_mm256_add_pd(s, _mm256_mul_pd(weight, d)), divisor);
            const __m256d kept = _mm256_mul_pd(Widen(velocities + x), Widen(frictions + x));
            const __m256d pull =
                _mm256_mul_pd(_mm256_sub_pd(a, _mm256_loadu_pd(here + x)), Widen(tensions + x));
            const __m128 velocity = _mm256_cvtpd_ps(_mm256_add_pd(kept, pull));
            _mm_storeu_ps(velocities + x, velocity);
            StoreValues(values + x, _mm_add_ps(_mm_loadu_ps(values + x), velocity));
        }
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
