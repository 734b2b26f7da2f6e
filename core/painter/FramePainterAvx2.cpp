// The AVX2 kernels of the frame painter: the writers of a cell row, the colour-scale row and the
// image indices. Only the functions marked with the avx2 target use AVX2 instructions; the file
// is built without target flags, so nothing else in it may.

#include "core/painter/FramePainterKernels.h"
#include "core/plane/Plane.h"

#include <cstring>

#include <immintrin.h>

#define ONDARA_AVX2 __attribute__((target("avx2")))
// The cells are produced inside the writers' loops: a call per group would cost more than it does.
#define ONDARA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace frame_kernels {

namespace {

// For the zooms below 8 that are not 2 or 4, eight cells widen into `zoom` vectors of eight
// pixels; lane t of vector j holds cell (8 j + t) / zoom.
struct Spreads {
    alignas(32) int32_t lanes[8][8][8] = {};
    constexpr Spreads() {
        for (int zoom = 1; zoom < 8; ++zoom)
            for (int j = 0; j < zoom; ++j)
                for (int t = 0; t < 8; ++t)
                    lanes[zoom][j][t] = (8 * j + t) / zoom;
    }
};
constexpr Spreads kSpreads;

ONDARA_AVX2_INLINE __m256i Eight(const TileCells& cells, int32_t i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells.pixels + i));
}

template <bool kStops>
ONDARA_AVX2_INLINE __m256i Eight(const ScaleCellsOf<kStops>& cells, int32_t i) {
    const __m128i low = ScaleIndicesAt(cells, i);
    const __m128i high = ScaleIndicesAt(cells, i + 4);
    const uint32_t* shown = cells.shownScale;
    const auto at = [shown](int32_t index) {
        return static_cast<int32_t>(shown[static_cast<uint32_t>(index)]);
    };
    return _mm256_setr_epi32(at(_mm_cvtsi128_si32(low)), at(_mm_extract_epi32(low, 1)),
                             at(_mm_extract_epi32(low, 2)), at(_mm_extract_epi32(low, 3)),
                             at(_mm_cvtsi128_si32(high)), at(_mm_extract_epi32(high, 1)),
                             at(_mm_extract_epi32(high, 2)), at(_mm_extract_epi32(high, 3)));
}

// The low nine bits of trunc(d) saturated to int32, NaN giving 0, as in the SSE2 kernel:
// cvttps2dq's 0x80000000 is right for NaN and values below the range, one less is right above.
ONDARA_AVX2_INLINE __m256i OffsetLowBits(__m256 d) {
    const __m256 tooLarge = _mm256_cmp_ps(d, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ);
    return _mm256_add_epi32(_mm256_cvttps_epi32(d), _mm256_castps_si256(tooLarge));
}

// The pixels of cells i .. i + 3 in one register. Built in registers, never through memory:
// four words stored and read back as one vector would stall on store forwarding.
ONDARA_AVX2_INLINE __m128i FourPixels(const TileCells& cells, int32_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells.pixels + i));
}

template <bool kStops>
ONDARA_AVX2_INLINE __m128i FourPixels(const ScaleCellsOf<kStops>& cells, int32_t i) {
    const __m128i n = ScaleIndicesAt(cells, i);
    const uint32_t* shown = cells.shownScale;
    const auto at = [shown](int32_t index) {
        return static_cast<int32_t>(shown[static_cast<uint32_t>(index)]);
    };
    __m128i p = _mm_cvtsi32_si128(at(_mm_cvtsi128_si32(n)));
    p = _mm_insert_epi32(p, at(_mm_extract_epi32(n, 1)), 1);
    p = _mm_insert_epi32(p, at(_mm_extract_epi32(n, 2)), 2);
    return _mm_insert_epi32(p, at(_mm_extract_epi32(n, 3)), 3);
}

// Zooms 2 and 4, four cells at a time, spread in registers: one store per line of the four
// cells at zoom 2, two at zoom 4 (each two whole cells). Cheaper than spreading eight cells.
// kLines > 0 fixes the number of lines, so that no loop over the lines is left at -O2 either.
template <int32_t kZoom, typename Cells, int32_t kLines = 0>
ONDARA_AVX2 int32_t WriteWordGroupsAvx2(const Cells& cells, int32_t i, int32_t count, uint32_t*& x,
                                        ptrdiff_t stride, int32_t lines) {
    static_assert(kZoom == 2 || kZoom == 4);
    if constexpr (kLines > 0)
        lines = kLines;
    const __m256i spreadLow = kZoom == 2 ? _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)
                                         : _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i spreadHigh = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    for (; i + 4 <= count; i += 4, x += 4 * kZoom) {
        const __m256i p = _mm256_castsi128_si256(FourPixels(cells, i));
        const __m256i a = _mm256_permutevar8x32_epi32(p, spreadLow);
        if constexpr (kZoom == 2) {
            for (int32_t l = 0; l < lines; ++l)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + l * stride), a);
        } else {
            const __m256i b = _mm256_permutevar8x32_epi32(p, spreadHigh);
            for (int32_t l = 0; l < lines; ++l) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + l * stride), a);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + l * stride + 8), b);
            }
        }
    }
    return i;
}

// Groups of eight cells from cell i on, each spread once and stored to every line: the lines
// are separate store streams and the spreading costs nothing per line. Returns the first cell
// not done.
template <int32_t kZoom, typename Cells>
ONDARA_AVX2 int32_t WriteGroupsAvx2(const Cells& cells, int32_t i, int32_t count, uint32_t*& x,
                                    ptrdiff_t stride, int32_t lines) {
    __m256i spread[kZoom];
    for (int32_t j = 0; j < kZoom; ++j)
        spread[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpreads.lanes[kZoom][j]));
    for (; i + 8 <= count; i += 8, x += 8 * kZoom) {
        const __m256i p = Eight(cells, i);
        for (int32_t j = 0; j < kZoom; ++j) {
            const __m256i v = kZoom == 1 ? p : _mm256_permutevar8x32_epi32(p, spread[j]);
            for (int32_t l = 0; l < lines; ++l)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + l * stride + 8 * j), v);
        }
    }
    return i;
}

template <typename Cells>
ONDARA_AVX2 void WriteRowAvx2(const Cells& given, int32_t count, int32_t zoom, int32_t skip,
                              const LineSpan& span) {
    // A copy whose address never escapes: the vector stores may alias anything, and would
    // otherwise have the table and the factor read again after each of them.
    const Cells cells = given;
    uint32_t* x = span.first;
    const ptrdiff_t stride = span.stride;
    const int32_t lines = span.lines;
    int32_t i = 0;
    if (skip > 0 && count > 0) {
        FillCells(cells, 0, 1, zoom - skip, x, stride, lines);
        x += zoom - skip;
        i = 1;
    }
    switch (zoom) {
    case 1:
        i = WriteGroupsAvx2<1>(cells, i, count, x, stride, lines);
        break;
    case 2:
        // A single line is how the tile is written at zoom 2.
        i = lines == 1 ? WriteWordGroupsAvx2<2, Cells, 1>(cells, i, count, x, stride, lines)
                       : WriteWordGroupsAvx2<2>(cells, i, count, x, stride, lines);
        break;
    case 3:
        i = WriteGroupsAvx2<3>(cells, i, count, x, stride, lines);
        break;
    case 4:
        i = WriteWordGroupsAvx2<4>(cells, i, count, x, stride, lines);
        break;
    case 5:
        i = WriteGroupsAvx2<5>(cells, i, count, x, stride, lines);
        break;
    case 6:
        i = WriteGroupsAvx2<6>(cells, i, count, x, stride, lines);
        break;
    case 7:
        i = WriteGroupsAvx2<7>(cells, i, count, x, stride, lines);
        break;
    default:
        // Zoom 8 and wider, one cell at a time: eight-pixel stores from the cell's start, the
        // last one ending at the cell's end, so none reaches the next cell.
        for (; i < count; ++i, x += zoom) {
            const __m256i v = _mm256_set1_epi32(static_cast<int32_t>(One(cells, i)));
            for (int32_t l = 0; l < lines; ++l) {
                uint32_t* o = x + l * stride;
                for (int32_t k = 0; k + 8 < zoom; k += 8)
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + k), v);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + zoom - 8), v);
            }
        }
        break;
    }
    if (zoom >= 4) {
        // The rest of a group cell by cell: two four-pixel stores meet or overlap inside the
        // cell.
        for (; i < count; ++i, x += zoom) {
            const __m128i v = _mm_set1_epi32(static_cast<int32_t>(One(cells, i)));
            for (int32_t l = 0; l < lines; ++l) {
                uint32_t* o = x + l * stride;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + zoom - 4), v);
            }
        }
    }
    FillCells(cells, i, count - i, zoom, x, stride, lines);
}

} // namespace

ONDARA_AVX2 void WriteCellRowAvx2(const TileCells& cells, int32_t count, int32_t zoom, int32_t skip,
                                  const LineSpan& span) {
    if (zoom == 1) {
        // A plain copy per line: memcpy's own loop is what the processor streams fastest.
        for (int32_t l = 0; l < span.lines; ++l)
            std::memcpy(span.first + l * span.stride, cells.pixels,
                        static_cast<size_t>(count) * sizeof(uint32_t));
        return;
    }
    if (zoom == 2) {
        // One line after the other, each a single stream of stores: measured faster at zoom 2
        // than the two lines side by side (and slower from zoom 4 on).
        LineSpan line = span;
        line.lines = 1;
        for (int32_t l = 0; l < span.lines; ++l, line.first += span.stride)
            WriteRowAvx2(cells, count, zoom, skip, line);
        return;
    }
    WriteRowAvx2(cells, count, zoom, skip, span);
}

ONDARA_AVX2 void WriteCellRowAvx2(const ScaleCells& cells, int32_t count, int32_t zoom,
                                  int32_t skip, const LineSpan& span) {
    WriteRowAvx2(cells, count, zoom, skip, span);
}

ONDARA_AVX2 void WriteCellRowAvx2(const StoppingScaleCells& cells, int32_t count, int32_t zoom,
                                  int32_t skip, const LineSpan& span) {
    WriteRowAvx2(cells, count, zoom, skip, span);
}

namespace {

// The indices of four values as ScaleIndices computes them: in double, out-of-range sums
// giving the entry saturation would; clamped to 0..254 with kStops (NaN to 0, as maxpd returns
// its second operand for it).
template <bool kStops> ONDARA_AVX2_INLINE __m128i ScaleIndicesAvx2(__m128 v, __m256d factor) {
    __m256d x = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(v), factor), _mm256_set1_pd(128.0));
    if constexpr (kStops) {
        x = _mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), _mm256_set1_pd(254.0));
        return _mm256_cvttpd_epi32(x);
    }
    return _mm_and_si128(_mm256_cvttpd_epi32(x), _mm_set1_epi32(255));
}

template <bool kStops>
ONDARA_AVX2 void ScaleRow(const ScaleCellsOf<kStops>& given, int32_t count, uint32_t* pixels) {
    const ScaleCellsOf<kStops> cells = given; // as in WriteRowAvx2
    const __m256d factor = _mm256_set1_pd(cells.factor);
    const uint32_t* shown = cells.shownScale;
    int32_t i = 0;
    // The cells are read in 8-byte aligned pairs: a first cell at an odd column goes alone.
    if ((reinterpret_cast<uintptr_t>(cells.line) & 7) != 0 && count > 0) {
        pixels[0] = One(cells, 0);
        i = 1;
    }
    for (; i + 8 <= count; i += 8) {
        const float* v = cells.line + i;
        const __m128i na = ScaleIndicesAvx2<kStops>(LoadFourRelaxed(v), factor);
        const __m128i nb = ScaleIndicesAvx2<kStops>(LoadFourRelaxed(v + 4), factor);
        // Unsigned indices: a signed one would be sign-extended before every look-up.
        pixels[i] = shown[static_cast<uint32_t>(_mm_cvtsi128_si32(na))];
        pixels[i + 1] = shown[static_cast<uint32_t>(_mm_extract_epi32(na, 1))];
        pixels[i + 2] = shown[static_cast<uint32_t>(_mm_extract_epi32(na, 2))];
        pixels[i + 3] = shown[static_cast<uint32_t>(_mm_extract_epi32(na, 3))];
        pixels[i + 4] = shown[static_cast<uint32_t>(_mm_cvtsi128_si32(nb))];
        pixels[i + 5] = shown[static_cast<uint32_t>(_mm_extract_epi32(nb, 1))];
        pixels[i + 6] = shown[static_cast<uint32_t>(_mm_extract_epi32(nb, 2))];
        pixels[i + 7] = shown[static_cast<uint32_t>(_mm_extract_epi32(nb, 3))];
    }
    for (; i < count; ++i)
        pixels[i] = One(cells, i);
}

} // namespace

ONDARA_AVX2 void ScaleRowAvx2(const ScaleCells& cells, int32_t count, uint32_t* pixels) {
    ScaleRow(cells, count, pixels);
}

ONDARA_AVX2 void ScaleRowAvx2(const StoppingScaleCells& cells, int32_t count, uint32_t* pixels) {
    ScaleRow(cells, count, pixels);
}

ONDARA_AVX2 void ImageIndicesAvx2(const float* above, const float* centre, const float* below,
                                  int32_t row, int32_t first, int32_t count, int32_t* indices) {
    const __m256 scale = _mm256_set1_ps(kOffsetPerSlope);
    const __m256i kWrap = _mm256_set1_epi32(kPlaneMask);
    const __m256i rows = _mm256_set1_epi32(row);
    __m256i columns =
        _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (int32_t i = 0; i < count; i += 8) {
        const __m256 left = _mm256_loadu_ps(centre + i);
        const __m256 right = _mm256_loadu_ps(centre + i + 2);
        const __m256 up = _mm256_loadu_ps(above + i + 1);
        const __m256 down = _mm256_loadu_ps(below + i + 1);
        const __m256i dx = OffsetLowBits(_mm256_mul_ps(_mm256_sub_ps(right, left), scale));
        const __m256i dy = OffsetLowBits(_mm256_mul_ps(_mm256_sub_ps(down, up), scale));
        const __m256i x = _mm256_and_si256(_mm256_add_epi32(columns, dx), kWrap);
        const __m256i y = _mm256_and_si256(_mm256_add_epi32(rows, dy), kWrap);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices + i),
                            _mm256_or_si256(_mm256_slli_epi32(x, kPlaneShift), y));
        columns = _mm256_add_epi32(columns, _mm256_set1_epi32(8));
    }
}

} // namespace frame_kernels
