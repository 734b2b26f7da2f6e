/*
 * Holds one byte per cell plus counts derived from those bytes, and paints the marked cells over a
 * frame. Set changes one cell and ShowZeroTension recomputes the whole mask; both bring bytes, row
 * counts and total into step before they return, since readers skip work on a zero count.
 * WallColor searches for a colour the table does not show. PaintWallCells belongs after the mode's
 * pixels, because it overwrites whole blocks of them.
 */
#include "core/painter/WallMask.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "core/painter/FramePainter.h"

namespace {

template <typename T> T LoadRelaxed(const T& entry) {
    return std::atomic_ref<T>(const_cast<T&>(entry)).load(std::memory_order_relaxed);
}

template <typename T> void StoreRelaxed(T& entry, T value) {
    std::atomic_ref<T>(entry).store(value, std::memory_order_relaxed);
}

uint32_t Grey(uint32_t level) {
    return level << 16 | level << 8 | level;
}

} // namespace

bool WallMask::Set(int32_t row, int32_t column, bool wall) {
    assert(row >= 0 && row < kPlaneSide && column >= 0 && column < kPlaneSide);
    uint8_t& cell = mCells[row * kPlaneSide + column];
    // Leaving here when nothing changes keeps the counts right: a stroke crossing the same cell
    // twice would otherwise count it twice.
    if ((LoadRelaxed(cell) != 0) == wall)
        return false;
    const int32_t change = wall ? 1 : -1;
    // Relaxed throughout: a frame painted meanwhile may show the cell a frame late, no more.
    StoreRelaxed(cell, static_cast<uint8_t>(wall ? 1 : 0));
    // A separate load and store loses no update only because a single thread writes; a second
    // writer would need an atomic add here.
    StoreRelaxed(mRowCounts[row], LoadRelaxed(mRowCounts[row]) + change);
    mTotal.fetch_add(change, std::memory_order_relaxed);
    return true;
}

void WallMask::ShowZeroTension(const float* tensions, int32_t stride, int32_t columns,
                               int32_t rows) {
    columns = std::clamp(columns, 0, kPlaneSide);
    rows = std::clamp(rows, 0, kPlaneSide);
    assert(rows == 0 || columns == 0 || tensions != nullptr);
    assert(stride >= columns);
    int32_t total = 0;
    // The loops cover the full plane, not just the active region, so walls left outside a region
    // that has shrunk are cleared too.
    for (int32_t r = 0; r < kPlaneSide; ++r) {
        int32_t count = 0;
        for (int32_t c = 0; c < kPlaneSide; ++c) {
            // The bounds are tested before the read, so a null plane is never touched when rows or
            // columns is 0.
            const bool wall =
                r < rows && c < columns && tensions[static_cast<ptrdiff_t>(r) * stride + c] == 0.0f;
            uint8_t& cell = mCells[r * kPlaneSide + c];
            // Only the cells that change are stored: a frame painted meanwhile sees each cell
            // either as it was or as it is now.
            if ((LoadRelaxed(cell) != 0) != wall)
                StoreRelaxed(cell, static_cast<uint8_t>(wall ? 1 : 0));
            count += wall;
        }
        StoreRelaxed(mRowCounts[r], count);
        total += count;
    }
    mTotal.store(total, std::memory_order_relaxed);
}

bool WallMask::IsWall(int32_t row, int32_t column) const {
    return LoadRelaxed(mCells[row * kPlaneSide + column]) != 0;
}

bool WallMask::RowHasWalls(int32_t row) const {
    return LoadRelaxed(mRowCounts[row]) != 0;
}

uint32_t WallColor(const uint32_t colorTable[256]) {
    const auto shown = [colorTable](uint32_t color) {
        for (int32_t i = 0; i < 255; ++i)
            if ((colorTable[i] & 0xffffff) == color)
                return true;
        return false;
    };
    // Greys nearest 0x40 first, then the same with a touch of blue: more candidates than the
    // table has entries, so one is always free.
    for (int32_t step = 0; step < 256; ++step) {
        // Steps 0, 1, 2, 3, 4 give offsets 0, 1, -1, 2, -2, so the levels tried are 0x40, 0x41,
        // 0x3f, 0x42, 0x3e and so on outwards.
        const int32_t offset = (step + 1) / 2 * (step % 2 == 0 ? -1 : 1);
        const int32_t level = 0x40 + offset;
        if (level < 0 || level > 255)
            continue;
        if (!shown(Grey(static_cast<uint32_t>(level))))
            return Grey(static_cast<uint32_t>(level));
    }
    // Stops at 254 because adding 1 to the blue of level 255 would carry into green.
    for (uint32_t level = 0; level < 255; ++level)
        if (!shown(Grey(level) + 1))
            return Grey(level) + 1;
    assert(false && "a table of 255 shown entries cannot hold 511 colours");
    return Grey(0x40);
}

void PaintWallCells(const FrameSource& source, const FrameTarget& target, const WallCells& cells) {
    const WallMask& walls = *source.walls;
    const int64_t hZoom = source.horizontalZoom;
    const int64_t vZoom = source.verticalZoom;
    const ptrdiff_t stride = target.bytesPerRow / 4;
    const clipping_rect& bounds = target.windowBounds;
    for (int32_t r = cells.firstRow; r < cells.endRow; ++r) {
        if (!walls.RowHasWalls(r))
            continue;
        const int64_t blockTop = bounds.top + r * vZoom;
        const int64_t top = std::max(blockTop, cells.yStart);
        const int64_t bottom = blockTop + vZoom; // excluded
        for (int32_t c = cells.firstColumn; c < cells.endColumn; ++c) {
            if (!walls.IsWall(r, c))
                continue;
            const int64_t blockLeft = bounds.left + c * hZoom;
            const int64_t left = std::max(blockLeft, cells.xStart);
            const int64_t right = blockLeft + hZoom; // excluded
            for (int64_t y = top; y < bottom; ++y) {
                uint32_t* line = target.frameBuffer + y * stride;
                std::fill(line + left, line + right, source.wallColor);
            }
        }
    }
}
