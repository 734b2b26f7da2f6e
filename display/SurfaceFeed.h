#pragma once

// SurfaceFeed: what a 3-D view reads of a simulation window's surface, and no more: the heights
// (value cells read as relaxed atomics, as the drawing thread reads them, so a reading is one
// whole table or a mix the painter's frames also show), the walls, and the colouring copied
// when the feed is made.
//
// Owner: shared by the simulation window's tools and its 3-D view, which may each go first.
// Threads: the 3-D view's drawing thread reads; the simulation window's thread lets go before
// its medium goes, waiting at most for the reading in progress (a copy of the surface). Neither
// the propagation nor the drawing thread ever waits for it: no lock of theirs is taken.

#include <cstdint>
#include <string>
#include <vector>

#include "support/Locker.h"

class Milieu2D;
class OndaraWindow;
class WallMask;

class SurfaceFeed {
public:
    // A wall cell's height in ReadSurface: above any value it ever reports.
    static constexpr float kWallHeight = 1e30f;
    // Values are reported within ±kLimit (NaN as 0): a surface that has blown up stays drawable.
    static constexpr float kLimit = 16.0f;

    // The window's thread, with its medium alive.
    explicit SurfaceFeed(OndaraWindow& window);
    SurfaceFeed(const SurfaceFeed&) = delete;
    SurfaceFeed& operator=(const SurfaceFeed&) = delete;

    // Cells across (columns 0..dimension X) and down.
    int32_t Columns() const { return mColumns; }
    int32_t Rows() const { return mRows; }
    const uint32_t* ColorTable() const { return mColorTable; }
    uint32_t WallColor() const { return mWallColor; }
    // Translucent-image mode: the back map, row after row, Columns × Rows words; else empty.
    const std::vector<uint32_t>& BackMap() const { return mBackMap; }

    // Fills heights (Columns × Rows, row after row) with the surface now; false once the window
    // has let go (heights untouched).
    bool ReadSurface(float* heights);
    // The window's thread: no reading starts from here on, the one in progress has ended.
    void LetGo();

private:
    BLocker mLock;
    const Milieu2D* mMilieu; // nullptr once let go; guarded by mLock
    const WallMask* mWalls;
    int32_t mColumns;
    int32_t mRows;
    uint32_t mColorTable[256];
    uint32_t mWallColor;
    std::vector<uint32_t> mBackMap;
};
