#pragma once

// Internal to the frame painter: the writers that widen one row of cell pixels into the
// frame-buffer lines of that cell row, and the two kinds of cells they read. Each writer writes
// the same pixels; the AVX2 ones are only called on a processor that has AVX2.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace frame_kernels {

// Translucent mode: a cell's offset into the back map is its neighbours' difference times this,
// so a slope of 1/64 moves the picture by one cell.
inline constexpr float kOffsetPerSlope = 64.0f;

// The visible lines of one cell row: `first` is the frame-buffer pixel where the row's painted
// span starts on its first visible line, the next line is `stride` pixels on.
struct LineSpan {
    uint32_t* first = nullptr;
    ptrdiff_t stride = 0;
    int32_t lines = 0;
};

// Cells whose pixels are already computed.
struct TileCells {
    const uint32_t* pixels = nullptr;
};

// Colour-scale cells, computed while they are written: `line` is the value-plane cell of the
// row's first cell, `shownScale` the colour table with entry 255 shown as entry 0, `factor`
// 256 × the contrast. kStops clamps the index to 0..254 instead of wrapping it: a type of its
// own, so that the wrapping kernels stay exactly as they were and the choice is made once a
// frame, not once a cell.
template <bool kStops> struct ScaleCellsOf {
    const float* line = nullptr;
    const uint32_t* shownScale = nullptr;
    double factor = 256.0;
};
using ScaleCells = ScaleCellsOf<false>;
using StoppingScaleCells = ScaleCellsOf<true>;

inline float LoadRelaxed(const float* cell) {
    // The plane is written by the propagation thread; the cast only lets atomic_ref see it.
    return std::atomic_ref<float>(*const_cast<float*>(cell)).load(std::memory_order_relaxed);
}

// Cells i and i + 1 (cells 8-byte aligned) in one relaxed atomic 64-bit load, in the low half
// of the result: each cell is still read whole, with half the loads. The alias type lets the
// pair be read from the float plane.
inline __m128i LoadPairRelaxed(const float* cells) {
    using Pair = uint64_t __attribute__((may_alias));
    return _mm_cvtsi64_si128(static_cast<int64_t>(
        __atomic_load_n(reinterpret_cast<const Pair*>(cells), __ATOMIC_RELAXED)));
}

// Cells 0 .. 3 (cells 8-byte aligned) from two pair loads.
inline __m128 LoadFourRelaxed(const float* cells) {
    return _mm_castsi128_ps(_mm_unpacklo_epi64(LoadPairRelaxed(cells), LoadPairRelaxed(cells + 2)));
}

// Colour-scale indices of four values: n & 255, or n clamped to 0..254 with kStops. The
// conversion is in double, as the scale is defined. cvttpd2dq gives 0x80000000 for NaN and
// out-of-range sums; its low byte 0 is the entry that saturation would give too (INT32_MAX shows
// 255, itself shown as 0; INT32_MIN and NaN's 0 show 0), so no correction is needed. Clamped,
// the sums are cut to 0..254 before the conversion; maxpd returns its second operand, 0, for
// NaN, which is where saturation puts NaN.
template <bool kStops> inline __m128i ScaleIndices(__m128 v, __m128d factor) {
    const __m128d k128 = _mm_set1_pd(128.0);
    __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(v), factor), k128);
    __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), factor), k128);
    if constexpr (kStops) {
        const __m128d zero = _mm_setzero_pd();
        const __m128d k254 = _mm_set1_pd(254.0);
        low = _mm_min_pd(_mm_max_pd(low, zero), k254);
        high = _mm_min_pd(_mm_max_pd(high, zero), k254);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    }
    const __m128i n = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    return _mm_and_si128(n, _mm_set1_epi32(255));
}

// The scale indices of cells i .. i + 3, straight from relaxed loads into a register.
template <bool kStops> inline __m128i ScaleIndicesAt(const ScaleCellsOf<kStops>& cells, int32_t i) {
    const float* v = cells.line + i;
    const __m128d factor = _mm_set1_pd(cells.factor);
    // Alike for every group of a row: the branch is as good as free.
    if ((reinterpret_cast<uintptr_t>(v) & 7) == 0)
        return ScaleIndices<kStops>(LoadFourRelaxed(v), factor);
    return ScaleIndices<kStops>(
        _mm_setr_ps(LoadRelaxed(v), LoadRelaxed(v + 1), LoadRelaxed(v + 2), LoadRelaxed(v + 3)),
        factor);
}

// The scale index of one value, as ScaleIndices computes it.
template <bool kStops> inline uint32_t ScaleIndex(float value, double factor) {
    double x = static_cast<double>(value) * factor + 128.0;
    if constexpr (kStops) {
        // Written so that NaN, for which both comparisons fail, gives 0.
        x = x > 0.0 ? x : 0.0;
        x = x < 254.0 ? x : 254.0;
        return static_cast<uint32_t>(_mm_cvttsd_si32(_mm_set_sd(x)));
    }
    return static_cast<uint32_t>(_mm_cvttsd_si32(_mm_set_sd(x)) & 255);
}

inline uint32_t One(const TileCells& cells, int32_t i) {
    return cells.pixels[i];
}

template <bool kStops> inline uint32_t One(const ScaleCellsOf<kStops>& cells, int32_t i) {
    return cells.shownScale[ScaleIndex<kStops>(LoadRelaxed(cells.line + i), cells.factor)];
}

// Cells first .. first + count - 1 from scalar code, for what the wide stores do not cover.
template <typename Cells>
void FillCells(const Cells& cells, int32_t first, int32_t count, int32_t zoom, uint32_t* x,
               ptrdiff_t stride, int32_t lines) {
    for (int32_t i = first; i < first + count; ++i, x += zoom) {
        const uint32_t p = One(cells, i);
        for (int32_t l = 0; l < lines; ++l)
            for (int32_t k = 0; k < zoom; ++k)
                x[l * stride + k] = p;
    }
}

// Cell i of cells 0 .. count - 1 covers `zoom` pixels, except cell 0 whose first `skip` pixels
// (0 <= skip < zoom) lie left of the span and are not written. Each writes exactly the
// count × zoom - skip pixels of each line of the span, nothing beside them.
void WriteCellRowSse2(const TileCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span);
void WriteCellRowSse2(const ScaleCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span);
void WriteCellRowSse2(const StoppingScaleCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span);
void WriteCellRowAvx2(const TileCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span);
void WriteCellRowAvx2(const ScaleCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span);
void WriteCellRowAvx2(const StoppingScaleCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span);

// The colour-scale pixels of `count` cells into pixels[0 ..].
void ScaleRowAvx2(const ScaleCells& cells, int32_t count, uint32_t* pixels);
void ScaleRowAvx2(const StoppingScaleCells& cells, int32_t count, uint32_t* pixels);

// Image-plane indices of `count` cells of plane row `row` from column `first`. above, centre
// and below are value rows holding columns first - 1 .. first + count (centre[i + 1] is cell
// i itself), readable eight floats past their end; indices has room for count rounded up to 8.
void ImageIndicesAvx2(const float* above, const float* centre, const float* below, int32_t row,
                      int32_t first, int32_t count, int32_t* indices);

} // namespace frame_kernels
