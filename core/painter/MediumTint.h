#pragma once

// The medium shown: which cells have a tension or a friction other than the setup's constants,
// and how strongly each is tinted, so that a lens or an absorbing layer can be seen on the
// surface. The frame painter blends each such cell towards its tint colour over what the
// rendering mode paints; walls are painted over it in the wall colour.
//
// Threads: one writer, the simulation window's thread, which builds it from the tension and
// friction planes under the medium semaphore; the drawing thread reads it without a lock while
// it paints. Every entry is therefore read and written as a relaxed atomic: a frame may mix an
// old and a new tint, never see a torn entry. The per-row counts let the painter skip the rows
// without a tint, and the total lets it skip the mask while nothing is tinted, which keeps every
// frame exactly what it was without the mask.

#include <atomic>
#include <cstdint>

#include "core/plane/Plane.h"

class MediumTint {
public:
    // Tints towards which cells are blended: slower (tension below its constant), faster
    // (above it) and absorbing (friction below its constant, so waves lose more per step).
    static constexpr uint32_t kSlowerColor = 0xffa000;    // amber
    static constexpr uint32_t kFasterColor = 0x40ff40;    // green
    static constexpr uint32_t kAbsorbingColor = 0xff3050; // red
    // The blend of the least and of the largest difference, out of 256: even the least shows,
    // and the surface still shows through the largest.
    static constexpr uint32_t kMinStrength = 48;
    static constexpr uint32_t kMaxStrength = 176;

    // Every cell of the active region, `columns` × `rows` cells from (0, 0) (dimension X + 1 by
    // dimension Y + 1), gets the tint of its tension and friction against the two constants;
    // every other cell none. Cells of tension 0 are walls and get none. Planes are row-major
    // with `stride` floats a row; columns and rows are cut to 0..512. Writer's thread.
    void Build(const float* tensions, const float* frictions, int32_t stride, int32_t columns,
               int32_t rows, float tensionConstant, float frictionConstant);
    // No cell tinted. Writer's thread.
    void Clear();

    // The tint of a cell: its colour in the low 24 bits, its strength (0 for none, else
    // kMinStrength..kMaxStrength) in the high 8 bits.
    uint32_t At(int32_t row, int32_t column) const;
    bool RowHasTint(int32_t row) const;
    // pixels[i], the pixel of cell (row, firstColumn + i) for i < count, blended towards the
    // cell's tint: each channel becomes (c × (256 − s) + t × s + 128) / 256 for the pixel's
    // channel c, the tint's t and its strength s; bits 24-31 stay the pixel's. Cells without a
    // tint are left as they are. Any thread.
    void TintRow(int32_t row, int32_t firstColumn, int32_t count, uint32_t* pixels) const;
    bool IsEmpty() const { return mTotal.load(std::memory_order_relaxed) == 0; }
    int32_t Count() const { return mTotal.load(std::memory_order_relaxed); }

    // The tint of one cell, as Build gives it. How strongly a tension shows follows how far
    // its wave speed, which goes as the square root of the tension, lies from the constant's;
    // a friction, how much more of a wave it takes away over kAbsorbingSteps steps.
    static uint32_t CellTint(float tension, float friction, float tensionConstant,
                             float frictionConstant);
    static constexpr int32_t kAbsorbingSteps = 50;

private:
    alignas(64) uint32_t mCells[kPlaneCells] = {};
    int32_t mRowCounts[kPlaneSide] = {};
    std::atomic<int32_t> mTotal{0};
};
