#pragma once

// Walls: which cells are shown in the wall colour, over whatever the rendering mode paints
// there, and the colour itself. Set by the user's strokes, or rebuilt from the tension plane so
// that every cell of tension 0 shows as a wall.
//
// Threads: one writer, the simulation window's thread (under the medium semaphore, though the
// mask needs none); the drawing thread reads it without a lock while it paints. Every entry is
// therefore read and written as a relaxed atomic: a frame may show a stroke half drawn, never a
// torn entry. The per-row counts let the painter skip the rows without a wall, and the total
// lets it skip the mask altogether while nothing is drawn, which keeps every frame of a window
// without walls exactly what it was without the mask.

#include <atomic>
#include <cstdint>

#include "core/plane/Plane.h"

struct FrameSource;
struct FrameTarget;

class WallMask {
public:
    // Makes (row, column) a wall cell or not; false when it already was as asked. Rows and
    // columns lie in 0..511. Writer's thread.
    bool Set(int32_t row, int32_t column, bool wall);
    // Makes the mask exactly the cells of tension 0 in the active region, `columns` × `rows`
    // cells from (0, 0) (dimension X + 1 by dimension Y + 1), whatever made them (a drawn wall,
    // a map): every other cell is cleared. The plane is row-major with `stride` floats a row;
    // columns and rows are cut to 0..512. Writer's thread, with the tension plane held still.
    void ShowZeroTension(const float* tensions, int32_t stride, int32_t columns, int32_t rows);
    bool IsWall(int32_t row, int32_t column) const;
    bool RowHasWalls(int32_t row) const;
    bool IsEmpty() const { return mTotal.load(std::memory_order_relaxed) == 0; }
    int32_t Count() const { return mTotal.load(std::memory_order_relaxed); }

private:
    uint8_t mCells[kPlaneCells] = {};
    int32_t mRowCounts[kPlaneSide] = {};
    std::atomic<int32_t> mTotal{0};
};

// The colour walls are shown in: a dark grey that no shown entry of the colour table (entries
// 0..254) has, so a wall never looks like a value of the surface.
uint32_t WallColor(const uint32_t colorTable[256]);

// The cells of one clip rectangle that the frame painter has just painted (rows firstRow ..
// endRow - 1, columns firstColumn .. endColumn - 1; the first pixel column and row written are
// xStart and yStart), and the walls among them painted over in the source's wall colour.
struct WallCells {
    int32_t firstRow = 0;
    int32_t endRow = 0;
    int32_t firstColumn = 0;
    int32_t endColumn = 0;
    int64_t xStart = 0;
    int64_t yStart = 0;
};
void PaintWallCells(const FrameSource& source, const FrameTarget& target, const WallCells& cells);
