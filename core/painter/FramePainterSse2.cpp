// The frame painter's row writers on SSE2, which every x86-64 processor has: four cells at a
// time, spread to the zoom with shuffles and stored to every line of the row. The AVX2 ones
// (FramePainterAvx2.cpp) do eight; both write exactly the same pixels.

#include <cstring>
#include <emmintrin.h>

#include "core/painter/FramePainterKernels.h"

namespace frame_kernels {
namespace {

__m128i Four(const TileCells& cells, int32_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells.pixels + i));
}

template <bool kStops> __m128i Four(const ScaleCellsOf<kStops>& cells, int32_t i) {
    const __m128i n = ScaleIndicesAt(cells, i);
    const uint32_t* shown = cells.shownScale;
    return _mm_setr_epi32(static_cast<int32_t>(shown[_mm_cvtsi128_si32(n)]),
                          static_cast<int32_t>(shown[_mm_extract_epi16(n, 2)]),
                          static_cast<int32_t>(shown[_mm_extract_epi16(n, 4)]),
                          static_cast<int32_t>(shown[_mm_extract_epi16(n, 6)]));
}

// Groups of four cells from cell i on, each spread once and stored to every line. Returns the
// first cell not done.
template <int32_t kZoom, typename Cells>
int32_t WriteGroupsSse2(const Cells& cells, int32_t i, int32_t count, uint32_t*& x,
                        ptrdiff_t stride, int32_t lines) {
    const auto store = [&](uint32_t* o, __m128i v) {
        for (int32_t l = 0; l < lines; ++l)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + l * stride), v);
    };
    for (; i + 4 <= count; i += 4, x += 4 * kZoom) {
        const __m128i p = Four(cells, i);
        if constexpr (kZoom == 1) {
            store(x, p);
        } else if constexpr (kZoom == 2) {
            store(x, _mm_unpacklo_epi32(p, p));
            store(x + 4, _mm_unpackhi_epi32(p, p));
        } else if constexpr (kZoom == 3) {
            store(x, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0)));
            store(x + 4, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1)));
            store(x + 8, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2)));
        } else {
            static_assert(kZoom == 4);
            store(x, _mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0)));
            store(x + 4, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1)));
            store(x + 8, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2)));
            store(x + 12, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
    return i;
}

template <typename Cells>
void WriteRowSse2(const Cells& given, int32_t count, int32_t zoom, int32_t skip,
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
        i = WriteGroupsSse2<1>(cells, i, count, x, stride, lines);
        break;
    case 2:
        i = WriteGroupsSse2<2>(cells, i, count, x, stride, lines);
        break;
    case 3:
        i = WriteGroupsSse2<3>(cells, i, count, x, stride, lines);
        break;
    case 4:
        i = WriteGroupsSse2<4>(cells, i, count, x, stride, lines);
        break;
    default:
        // Cell by cell: four-pixel stores from the cell's start, the last one ending at the
        // cell's end, so none reaches the next cell.
        for (; i < count; ++i, x += zoom) {
            const __m128i v = _mm_set1_epi32(static_cast<int32_t>(One(cells, i)));
            for (int32_t l = 0; l < lines; ++l) {
                uint32_t* o = x + l * stride;
                for (int32_t k = 0; k + 4 < zoom; k += 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), v);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + zoom - 4), v);
            }
        }
        break;
    }
    FillCells(cells, i, count - i, zoom, x, stride, lines);
}

} // namespace

void WriteCellRowSse2(const TileCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span) {
    if (zoom == 1) {
        // A plain copy per line: memcpy's own loop is what the processor streams fastest.
        for (int32_t l = 0; l < span.lines; ++l)
            std::memcpy(span.first + l * span.stride, cells.pixels,
                        static_cast<size_t>(count) * sizeof(uint32_t));
        return;
    }
    WriteRowSse2(cells, count, zoom, skip, span);
}

void WriteCellRowSse2(const ScaleCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span) {
    WriteRowSse2(cells, count, zoom, skip, span);
}

void WriteCellRowSse2(const StoppingScaleCells& cells, int32_t count, int32_t zoom, int32_t skip,
                      const LineSpan& span) {
    WriteRowSse2(cells, count, zoom, skip, span);
}

} // namespace frame_kernels
