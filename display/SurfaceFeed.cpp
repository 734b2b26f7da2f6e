/*
 * Copies a simulation's colours once, when built, then copies its heights on request until LetGo
 * clears the borrowed pointers.
 */
#include "display/SurfaceFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/medium/Milieu2D.h"
#include "core/painter/WallMask.h"
#include "display/OndaraWindow.h"

SurfaceFeed::SurfaceFeed(OndaraWindow& window)
    : mMilieu(&window.Milieu()), mWalls(&window.Look().walls),
      mColumns(window.Milieu().mDimensionX + 1), mRows(window.Milieu().mDimensionY + 1),
      mWallColor(window.Look().wallColor) {
    std::memcpy(mColorTable, window.Look().colorTable, sizeof mColorTable);
    if (window.Look().renderingMode != RenderingMode::ColorScale) {
        // The image plane is column-major and was written before the window was shown.
        mBackMap.resize(static_cast<size_t>(mColumns) * mRows);
        // Turns columns into rows: with 101 columns, row 2, column 3 comes from 3 * kPlaneSide + 2
        // and goes to 2 * 101 + 3 = 205.
        for (int32_t row = 0; row < mRows; ++row)
            for (int32_t column = 0; column < mColumns; ++column)
                mBackMap[row * mColumns + column] = mMilieu->mImage[column * kPlaneSide + row];
    }
}

bool SurfaceFeed::ReadSurface(float* heights) {
    mLock.Lock();
    // Tested under the lock, which is then held for the whole copy, so the medium and walls cannot
    // be let go halfway.
    if (mMilieu == nullptr) {
        mLock.Unlock();
        return false;
    }
    for (int32_t row = 0; row < mRows; ++row) {
        float* line = heights + static_cast<size_t>(row) * mColumns;
        for (int32_t column = 0; column < mColumns; ++column) {
            const float value = mMilieu->Valeur(row, column);
            // Only NaN differs from itself, and clamp would let it through; 40 becomes 16.
            line[column] = value == value ? std::clamp(value, -kLimit, kLimit) : 0.0f;
        }
        // Walls come second, replacing the values just written.
        if (mWalls->RowHasWalls(row))
            for (int32_t column = 0; column < mColumns; ++column)
                if (mWalls->IsWall(row, column))
                    line[column] = kWallHeight;
    }
    mLock.Unlock();
    return true;
}

void SurfaceFeed::LetGo() {
    mLock.Lock();
    mMilieu = nullptr;
    mWalls = nullptr;
    mLock.Unlock();
}
