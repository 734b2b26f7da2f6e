// The AVX2 writer of a cell row. Only the functions marked with the avx2 target use AVX2
// instructions; the file is built without target flags, so nothing else in it may.

#include "display/FramePainterKernels.h"

#include <cstring>

#include <immintrin.h>

#define ONDARA_AVX2 __attribute__((target("avx2")))

namespace frame_kernels {

namespace {

// For zooms 1..8, eight cells widen into `zoom` vectors of eight pixels; lane t of vector j
// holds cell (8 j + t) / zoom.
struct Spreads {
    alignas(32) int32_t lanes[9][8][8] = {};
    constexpr Spreads() {
        for (int zoom = 1; zoom <= 8; ++zoom)
            for (int j = 0; j < zoom; ++j)
                for (int t = 0; t < 8; ++t)
                    lanes[zoom][j][t] = (8 * j + t) / zoom;
    }
};
constexpr Spreads kSpreads;

ONDARA_AVX2 __m256i Eight(const TileCells& cells, int32_t i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells.pixels + i));
}

ONDARA_AVX2 __m256i Eight(const ScaleCells& cells, int32_t i) {
    const __m128i low = ScaleIndicesAt(cells, i);
    const __m128i high = ScaleIndicesAt(cells, i + 4);
    const uint32_t* shown = cells.shownScale;
    return _mm256_setr_epi32(static_cast<int32_t>(shown[_mm_cvtsi128_si32(low)]),
                             static_cast<int32_t>(shown[_mm_extract_epi32(low, 1)]),
                             static_cast<int32_t>(shown[_mm_extract_epi32(low, 2)]),
                             static_cast<int32_t>(shown[_mm_extract_epi32(low, 3)]),
                             static_cast<int32_t>(shown[_mm_cvtsi128_si32(high)]),
                             static_cast<int32_t>(shown[_mm_extract_epi32(high, 1)]),
                             static_cast<int32_t>(shown[_mm_extract_epi32(high, 2)]),
                             static_cast<int32_t>(shown[_mm_extract_epi32(high, 3)]));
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
ONDARA_AVX2 void WriteRowAvx2(const Cells& cells, int32_t count, int32_t zoom, int32_t skip,
                              const LineSpan& span) {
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
        i = WriteGroupsAvx2<2>(cells, i, count, x, stride, lines);
        break;
    case 3:
        i = WriteGroupsAvx2<3>(cells, i, count, x, stride, lines);
        break;
    case 4:
        i = WriteGroupsAvx2<4>(cells, i, count, x, stride, lines);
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
    case 8:
        i = WriteGroupsAvx2<8>(cells, i, count, x, stride, lines);
        break;
    default:
        // Wider cells one at a time: eight-pixel stores from the cell's start, the last one
        // ending at the cell's end, so none reaches the next cell.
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
    WriteRowAvx2(cells, count, zoom, skip, span);
}

ONDARA_AVX2 void WriteCellRowAvx2(const ScaleCells& cells, int32_t count, int32_t zoom,
                                  int32_t skip, const LineSpan& span) {
    WriteRowAvx2(cells, count, zoom, skip, span);
}

} // namespace frame_kernels
