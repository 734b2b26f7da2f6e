#include "core/painter/FramePainter.h"

#include "core/painter/FramePainterKernels.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"
#include "kernel/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

constexpr int32_t kLast = kPlaneSide - 1;
// A value row holds the cells of a rectangle plus the neighbour on each side, and the slack
// that the eight-wide loads read past the end.
constexpr int32_t kValueRow = kPlaneSide + 16;

using frame_kernels::LoadRelaxed;

// The cells of one clip rectangle and the first pixel written, once the rectangle is cut to the
// window bounds and its cells to the plane.
struct ClipCells {
    int32_t firstRow = 0;
    int32_t endRow = 0; // excluded
    int32_t firstColumn = 0;
    int32_t endColumn = 0; // excluded
    int64_t xStart = 0;    // first pixel column written: the rectangle's left edge or later
    int64_t yStart = 0;    // first pixel row written
};

bool CutClip(const clipping_rect& clip, const clipping_rect& bounds, int32_t hZoom, int32_t vZoom,
             ClipCells& cells) {
    // 64-bit throughout: bounds near the int32 limits must not overflow the differences.
    const int64_t left = std::max<int64_t>(clip.left, bounds.left);
    const int64_t top = std::max<int64_t>(clip.top, bounds.top);
    const int64_t right = std::min<int64_t>(clip.right, bounds.right);
    const int64_t bottom = std::min<int64_t>(clip.bottom, bounds.bottom);
    if (left > right || top > bottom)
        return false;
    // The differences are now non-negative, so the division truncates as intended.
    const int64_t firstRow = (top - bounds.top) / vZoom;
    const int64_t endRow = std::min<int64_t>((bottom - bounds.top) / vZoom, kPlaneSide);
    const int64_t firstColumn = (left - bounds.left) / hZoom;
    const int64_t endColumn = std::min<int64_t>((right - bounds.left) / hZoom, kPlaneSide);
    if (firstRow >= endRow || firstColumn >= endColumn)
        return false;
    cells.firstRow = static_cast<int32_t>(firstRow);
    cells.endRow = static_cast<int32_t>(endRow);
    cells.firstColumn = static_cast<int32_t>(firstColumn);
    cells.endColumn = static_cast<int32_t>(endColumn);
    cells.xStart = std::max<int64_t>(left, bounds.left + firstColumn * hZoom);
    cells.yStart = std::max<int64_t>(top, bounds.top + firstRow * vZoom);
    return true;
}

// Plane row `row`, columns first - 1 .. first + count (the neighbours included), into out[0 ..
// count + 1]; a neighbour beyond the plane repeats the edge cell.
void ReadValueRow(const float* plane, int32_t row, int32_t first, int32_t count, float* out) {
    const float* line = plane + static_cast<ptrdiff_t>(row) * kPlaneSide;
    const int32_t from = std::max(first - 1, 0);
    const int32_t to = std::min(first + count, kLast);
    float* o = out + (from - (first - 1));
    int32_t c = from;
    // Read in 8-byte aligned pairs (the line starts a plane row): an odd first column goes alone.
    if ((c & 1) != 0)
        *o++ = LoadRelaxed(line + c++);
    for (; c + 4 <= to + 1; c += 4, o += 4)
        _mm_storeu_ps(o, frame_kernels::LoadFourRelaxed(line + c));
    for (; c <= to; ++c)
        *o++ = LoadRelaxed(line + c);
    if (first == 0)
        out[0] = out[1];
    if (first + count > kLast)
        out[count + 1] = out[count];
}

// The three plane rows translucent mode needs, each read once per rectangle: plane row q lives
// in slot q % 3, and rows r - 1, r, r + 1 never share a slot.
class ValueRing {
public:
    ValueRing(const float* plane, int32_t first, int32_t count)
        : mPlane(plane), mFirst(first), mCount(count) {}

    const float* Row(int32_t row) {
        const int slot = row % 3;
        if (mHeld[slot] != row) {
            ReadValueRow(mPlane, row, mFirst, mCount, mRows[slot]);
            mHeld[slot] = row;
        }
        return mRows[slot];
    }

private:
    const float* mPlane;
    int32_t mFirst;
    int32_t mCount;
    int32_t mHeld[3] = {-1, -1, -1};
    alignas(16) float mRows[3][kValueRow] = {};
};

// The low nine bits of trunc(x) saturated to int32, NaN giving 0: all that an offset modulo
// 512 needs. cvttps2dq gives 0x80000000 for NaN and for every value out of range; its low bits
// are right for NaN (0) and for values below the range (INT32_MIN); a value above it must give
// those of INT32_MAX, 0x80000000 - 1.
__m128i OffsetLowBits(__m128 x) {
    const __m128 tooLarge = _mm_cmpge_ps(x, _mm_set1_ps(2147483648.0f));
    return _mm_add_epi32(_mm_cvttps_epi32(x), _mm_castps_si128(tooLarge));
}

// The colour-scale pixels of `count` cells into pixels[0 ..].
template <bool kStops>
void ScaleRowSse2(const frame_kernels::ScaleCellsOf<kStops>& cells, int32_t count,
                  uint32_t* pixels) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i n = frame_kernels::ScaleIndicesAt(cells, i);
        pixels[i] = cells.shownScale[_mm_cvtsi128_si32(n)];
        pixels[i + 1] = cells.shownScale[_mm_extract_epi16(n, 2)];
        pixels[i + 2] = cells.shownScale[_mm_extract_epi16(n, 4)];
        pixels[i + 3] = cells.shownScale[_mm_extract_epi16(n, 6)];
    }
    for (; i < count; ++i)
        pixels[i] = frame_kernels::One(cells, i);
}

// Image-plane indices of `count` cells of plane row `row` from column `first`. above, centre
// and below are value rows as ReadValueRow lays them out (centre[i + 1] is the cell itself).
void ImageIndicesSse2(const float* above, const float* centre, const float* below, int32_t row,
                      int32_t first, int32_t count, int32_t* indices) {
    const __m128 scale = _mm_set1_ps(frame_kernels::kOffsetPerSlope);
    const __m128i kWrap = _mm_set1_epi32(kPlaneMask);
    const __m128i rows = _mm_set1_epi32(row);
    __m128i columns = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
    for (int32_t i = 0; i < count; i += 4) {
        const __m128 left = _mm_loadu_ps(centre + i);
        const __m128 right = _mm_loadu_ps(centre + i + 2);
        const __m128 up = _mm_loadu_ps(above + i + 1);
        const __m128 down = _mm_loadu_ps(below + i + 1);
        const __m128i dx = OffsetLowBits(_mm_mul_ps(_mm_sub_ps(right, left), scale));
        const __m128i dy = OffsetLowBits(_mm_mul_ps(_mm_sub_ps(down, up), scale));
        // The 32-bit sums may wrap; their low nine bits are those of the true sums.
        const __m128i x = _mm_and_si128(_mm_add_epi32(columns, dx), kWrap);
        const __m128i y = _mm_and_si128(_mm_add_epi32(rows, dy), kWrap);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + i),
                         _mm_or_si128(_mm_slli_epi32(x, kPlaneShift), y));
        columns = _mm_add_epi32(columns, _mm_set1_epi32(4));
    }
}

// Translucent mode, and colour-scale mode at small zooms, paint a rectangle in strips of up to
// kStrip cell rows: first the strip's cell pixels are computed into a tile (in translucent mode
// the image indices row by row, the image pixels column by column, see the header), then the
// tile's rows are widened into the frame buffer. Kept apart, the frame-buffer stores, which
// miss every cache, do not hold up the computation's own stores behind them.
constexpr int32_t kStrip = 16;
// Tile rows are padded so that walking down a column of the tile does not collide in L1.
constexpr int32_t kTileStride = kPlaneSide + 16;
// How far ahead, in columns, the image lines are prefetched.
constexpr int32_t kPrefetchColumns = 6;

struct Scratch {
    alignas(16) uint32_t shownScale[256];
    alignas(64) int32_t indices[kStrip][kTileStride] = {};
    alignas(64) uint32_t cellPixels[kStrip][kTileStride] = {};
};

// The colour-scale kernels of one instruction set for one end of the scale.
template <bool kStops> struct ScaleKernels {
    void (*write)(const frame_kernels::ScaleCellsOf<kStops>&, int32_t, int32_t, int32_t,
                  const frame_kernels::LineSpan&);
    void (*row)(const frame_kernels::ScaleCellsOf<kStops>&, int32_t, uint32_t*);
};

// The kernels of one instruction set.
struct Kernels {
    void (*writeTile)(const frame_kernels::TileCells&, int32_t, int32_t, int32_t,
                      const frame_kernels::LineSpan&);
    ScaleKernels<false> wraps;
    ScaleKernels<true> stops;
    void (*imageIndices)(const float*, const float*, const float*, int32_t, int32_t, int32_t,
                         int32_t*);
};

class ClipPainter {
public:
    // `tint` is nullptr when no cell is tinted.
    ClipPainter(const FrameSource& source, const FrameTarget& target, const ClipCells& cells,
                Scratch& scratch, const Kernels& kernels, const MediumTint* tint)
        : mSource(source), mTarget(target), mCells(cells), mScratch(scratch), mKernels(kernels),
          mTint(tint), mCount(cells.endColumn - cells.firstColumn),
          mStride(target.bytesPerRow / 4) {
        const int64_t rowLeft = target.windowBounds.left +
                                static_cast<int64_t>(cells.firstColumn) * source.horizontalZoom;
        mSkip = static_cast<int32_t>(cells.xStart - rowLeft);
    }

    // From zoom 3 on the frame-buffer stores dominate: each cell row's colours are computed
    // while they are written, so the stores drain while the next cells are converted and
    // nothing else is stored. At zooms 1 and 2 the conversion dominates: the colours are
    // computed with scalar look-ups, which is cheaper than assembling them in vector registers,
    // at zoom 1 straight into the frame buffer, at zoom 2 a strip at a time into the tile, which
    // is then written. A tinted row's cell pixels are tinted while they are still in the cache,
    // before they are widened: at zoom 1 in the frame buffer, otherwise in the tile, so the tint
    // costs no second pass over the frame buffer and the rows without it cost nothing.
    template <bool kStops>
    void PaintColorScale(const ScaleKernels<kStops>& kernels, double factor) {
        frame_kernels::ScaleCellsOf<kStops> cells;
        cells.shownScale = mScratch.shownScale;
        cells.factor = factor;
        const auto line = [&](int32_t r) {
            return mSource.values + static_cast<ptrdiff_t>(r) * kPlaneSide + mCells.firstColumn;
        };
        if (mSource.horizontalZoom == 1) {
            for (int32_t r = mCells.firstRow; r < mCells.endRow; ++r) {
                cells.line = line(r);
                const frame_kernels::LineSpan span = Lines(r);
                kernels.row(cells, mCount, span.first);
                TintCells(r, span.first);
                for (int32_t l = 1; l < span.lines; ++l)
                    std::memcpy(span.first + l * span.stride, span.first,
                                static_cast<size_t>(mCount) * sizeof(uint32_t));
            }
            return;
        }
        if (mSource.horizontalZoom >= 3) {
            for (int32_t r = mCells.firstRow; r < mCells.endRow; ++r) {
                cells.line = line(r);
                if (mTint != nullptr && mTint->RowHasTint(r)) {
                    kernels.row(cells, mCount, mScratch.cellPixels[0]);
                    TintCells(r, mScratch.cellPixels[0]);
                    WriteTile(r, 1);
                    continue;
                }
                kernels.write(cells, mCount, mSource.horizontalZoom, mSkip, Lines(r));
            }
            return;
        }
        for (int32_t top = mCells.firstRow; top < mCells.endRow; top += kStrip) {
            const int32_t rows = std::min(kStrip, mCells.endRow - top);
            for (int32_t k = 0; k < rows; ++k) {
                cells.line = line(top + k);
                kernels.row(cells, mCount, mScratch.cellPixels[k]);
                TintCells(top + k, mScratch.cellPixels[k]);
            }
            WriteTile(top, rows);
        }
    }

    void PaintTranslucent() {
        ValueRing ring(mSource.values, mCells.firstColumn, mCount);
        for (int32_t top = mCells.firstRow; top < mCells.endRow; top += kStrip) {
            const int32_t rows = std::min(kStrip, mCells.endRow - top);
            for (int32_t k = 0; k < rows; ++k) {
                const int32_t r = top + k;
                const float* above = ring.Row(std::max(r - 1, 0));
                const float* centre = ring.Row(r);
                const float* below = ring.Row(std::min(r + 1, kLast));
                mKernels.imageIndices(above, centre, below, r, mCells.firstColumn, mCount,
                                      mScratch.indices[k]);
            }
            if (rows == kStrip)
                GatherColumns<kStrip>(kStrip);
            else
                GatherColumns<0>(rows);
            for (int32_t k = 0; k < rows; ++k)
                TintCells(top + k, mScratch.cellPixels[k]);
            WriteTile(top, rows);
        }
    }

private:
    // The pixels of cell row r's cells, from the rectangle's first column on, tinted.
    void TintCells(int32_t r, uint32_t* pixels) const {
        if (mTint != nullptr && mTint->RowHasTint(r))
            mTint->TintRow(r, mCells.firstColumn, mCount, pixels);
    }

    // The tile's first `rows` rows into cell rows top .. top + rows - 1.
    void WriteTile(int32_t top, int32_t rows) {
        for (int32_t k = 0; k < rows; ++k) {
            frame_kernels::TileCells cells;
            cells.pixels = mScratch.cellPixels[k];
            mKernels.writeTile(cells, mCount, mSource.horizontalZoom, mSkip, Lines(top + k));
        }
    }

    // The image pixels of the strip's cells, column by column. kRows > 0 fixes the row count so
    // that the inner loop unrolls.
    template <int32_t kRows> void GatherColumns(int32_t rows) {
        if constexpr (kRows > 0)
            rows = kRows;
        const uint32_t* image = mSource.image;
        for (int32_t c = 0; c < mCount; ++c) {
            // The column a few steps ahead: its top and bottom cells bracket the image lines
            // the whole column will read.
            const int32_t ahead = std::min(c + kPrefetchColumns, mCount - 1);
            _mm_prefetch(reinterpret_cast<const char*>(image + mScratch.indices[0][ahead]),
                         _MM_HINT_T1);
            _mm_prefetch(reinterpret_cast<const char*>(image + mScratch.indices[rows - 1][ahead]),
                         _MM_HINT_T1);
            for (int32_t k = 0; k < rows; ++k)
                mScratch.cellPixels[k][c] = image[mScratch.indices[k][c]];
        }
    }

    // Cell row r's lines of the frame buffer that lie in the rectangle.
    frame_kernels::LineSpan Lines(int32_t r) const {
        const int64_t vZoom = mSource.verticalZoom;
        const int64_t blockTop = mTarget.windowBounds.top + r * vZoom;
        const int64_t firstLine = std::max(blockTop, mCells.yStart);
        frame_kernels::LineSpan span;
        span.first = mTarget.frameBuffer + firstLine * mStride + mCells.xStart;
        span.stride = mStride;
        span.lines = static_cast<int32_t>(blockTop + vZoom - firstLine);
        return span;
    }

    const FrameSource& mSource;
    const FrameTarget& mTarget;
    const ClipCells& mCells;
    Scratch& mScratch;
    const Kernels& mKernels;
    const MediumTint* mTint;
    int32_t mCount;
    ptrdiff_t mStride;
    int32_t mSkip = 0; // pixels of the first cell left of the rectangle
};

} // namespace

void PaintFrame(const FrameSource& source, const FrameTarget& target, FrameKernel kernel) {
    if (target.clipCount == 0)
        return;
    assert(source.horizontalZoom >= 1 && source.horizontalZoom <= kFrameMaxZoom);
    assert(source.verticalZoom >= 1 && source.verticalZoom <= kFrameMaxZoom);
    assert(source.values != nullptr);
    assert(source.renderingMode == RenderingMode::ColorScale ? source.colorTable != nullptr
                                                             : source.image != nullptr);
    assert(target.frameBuffer != nullptr && target.clipList != nullptr);
    assert(kernel != FrameKernel::Avx2 || cpu_has_avx2());

    const bool avx2 =
        kernel == FrameKernel::Avx2 || (kernel == FrameKernel::Auto && cpu_has_avx2());
    Kernels kernels;
    if (avx2) {
        kernels.writeTile = frame_kernels::WriteCellRowAvx2;
        kernels.wraps = {frame_kernels::WriteCellRowAvx2, frame_kernels::ScaleRowAvx2};
        kernels.stops = {frame_kernels::WriteCellRowAvx2, frame_kernels::ScaleRowAvx2};
        kernels.imageIndices = frame_kernels::ImageIndicesAvx2;
    } else {
        kernels.writeTile = frame_kernels::WriteCellRowSse2;
        kernels.wraps = {frame_kernels::WriteCellRowSse2, ScaleRowSse2<false>};
        kernels.stops = {frame_kernels::WriteCellRowSse2, ScaleRowSse2<true>};
        kernels.imageIndices = ImageIndicesSse2;
    }
    const int32_t contrastStep = std::clamp(
        source.scale.contrastStep, ScaleOptions::kMinContrastStep, ScaleOptions::kMaxContrastStep);
    // A power of two: v × factor is exact in double, as v × 256 is.
    const double factor = std::ldexp(256.0, contrastStep);
    const bool stops = source.scale.end == ScaleEnd::Stops;
    const MediumTint* tint =
        source.tint != nullptr && !source.tint->IsEmpty() ? source.tint : nullptr;

    Scratch scratch;
    if (source.renderingMode == RenderingMode::ColorScale) {
        // Index 255 is shown as 0: the scale's last entry never appears.
        std::memcpy(scratch.shownScale, source.colorTable, sizeof scratch.shownScale);
        scratch.shownScale[255] = source.colorTable[0];
    }
    for (uint32_t i = 0; i < target.clipCount; ++i) {
        ClipCells cells;
        if (!CutClip(target.clipList[i], target.windowBounds, source.horizontalZoom,
                     source.verticalZoom, cells))
            continue;
        ClipPainter painter(source, target, cells, scratch, kernels, tint);
        if (source.renderingMode != RenderingMode::ColorScale)
            painter.PaintTranslucent();
        else if (stops)
            painter.PaintColorScale(kernels.stops, factor);
        else
            painter.PaintColorScale(kernels.wraps, factor);
        if (source.walls != nullptr && !source.walls->IsEmpty())
            PaintWallCells(source, target,
                           WallCells{cells.firstRow, cells.endRow, cells.firstColumn,
                                     cells.endColumn, cells.xStart, cells.yStart});
    }
}

FrameSize WholeFrameSize(const FrameSource& source, int32_t dimensionX, int32_t dimensionY) {
    return {source.horizontalZoom * dimensionX + 1, source.verticalZoom * dimensionY + 1};
}

void PaintWholeFrame(const FrameSource& source, FrameSize size, uint32_t* pixels,
                     int32_t bytesPerRow, FrameKernel kernel) {
    const clipping_rect whole{0, 0, size.width - 1, size.height - 1};
    FrameTarget target;
    target.frameBuffer = pixels;
    target.bytesPerRow = bytesPerRow;
    target.windowBounds = whole;
    target.clipCount = 1;
    target.clipList = &whole;
    PaintFrame(source, target, kernel);
}
