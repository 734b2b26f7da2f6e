#pragma once

// SourceDriver: the sources of a running medium. After each table, the propagation thread calls
// its hook (one of the medium's TableHooks) under the medium semaphore, and each source writes
// its cells (SceneSource's wave, at rest). A source at rest holds its cells; a moving one spreads
// itself over the four cells around where it is (bilinear weights, each cell blended with its
// own value by its weight), so that its motion makes no waves of the grid's pitch, and the cells
// it has left run freely again. Without sources it has no hook.
//
// Owner: whoever runs the medium (a window's tools, a batch run); it must outlive the hook it
// installs: remove the sources, or end the medium's thread, before it goes. Threads: Set runs
// with the medium semaphore held; the hook reads the copy it made, under the same semaphore.

#include <array>
#include <cstdint>
#include <vector>

#include "core/scene/Scene.h"
#include "core/scene/TableHooks.h"

class Milieu2D;

class SourceDriver {
public:
    // Replaces the sources the medium's hook writes; those outside the medium's active region
    // are left out, and at most Scene::kMaxSources are kept. The hook is one of the given
    // hooks (the first to run), and goes when no source is left. The caller holds the
    // semaphore.
    void Set(TableHooks& hooks, Milieu2D& medium, const std::vector<SceneSource>& sources);
    int32_t Count() const { return mCount; }

    // The value a source's cells take after table number `table` (counted from 1).
    static float WaveAt(const SceneSource& source, int64_t table);

    struct Cell {
        int32_t x = 0;
        int32_t y = 0;
    };
    // The cells a source drives at rest, inside a grid of dimensions dimX × dimY: its own, or
    // those of its segment.
    static std::vector<Cell> CellsOf(const SceneSource& source, int32_t dimX, int32_t dimY);

    // How far a source has gone from (x, y) after table `table`: v · table, turned back at the
    // interior's edges (columns 1 to dimX − 1, rows 1 to dimY − 1) so that every cell of it
    // stays inside. Computed from the table count alone.
    struct Offset {
        double dx = 0;
        double dy = 0;
    };
    static Offset OffsetAt(const SceneSource& source, int64_t table, int32_t dimX, int32_t dimY);

private:
    // Propagation thread, medium semaphore held.
    static void AfterTable(Milieu2D& milieu, void* driver);

    struct Driven {
        SceneSource source;
        int32_t first = 0; // its cells in mCells
        int32_t count = 0;
    };
    std::array<Driven, Scene::kMaxSources> mSources{};
    std::vector<Cell> mCells;
    int32_t mCount = 0;
};
