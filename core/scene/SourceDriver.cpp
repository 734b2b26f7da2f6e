#include "core/scene/SourceDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/medium/Drop.h"
#include "core/medium/Milieu2D.h"

namespace {

// a turned back at lo and hi, as a ball between two walls.
double Fold(double a, double lo, double hi) {
    const double span = hi - lo;
    if (span <= 0)
        return span == 0 ? lo : 0.0; // a line longer than the interior stays
    double m = std::fmod(a - lo, 2 * span);
    if (m < 0)
        m += 2 * span;
    return lo + (m <= span ? m : 2 * span - m);
}

} // namespace

float SourceDriver::WaveAt(const SceneSource& source, int64_t table) {
    // Phase 0 adds an exact 0: a source without one gives the very bits it always gave.
    const double phase =
        2.0 * std::numbers::pi * static_cast<double>(table) / static_cast<double>(source.period) +
        static_cast<double>(source.phase) * (std::numbers::pi / 180.0);
    return static_cast<float>(static_cast<double>(source.amplitude) * std::sin(phase));
}

std::vector<SourceDriver::Cell> SourceDriver::CellsOf(const SceneSource& source, int32_t dimX,
                                                      int32_t dimY) {
    std::vector<Cell> cells;
    // Only interior cells: the fixed edge stays at rest.
    auto inside = [&](int32_t row, int32_t column) {
        return row >= 1 && column >= 1 && row < dimY && column < dimX;
    };
    if (source.kind != SourceKind::Line) {
        if (inside(source.y, source.x))
            cells.push_back({source.x, source.y});
        return cells;
    }
    const int32_t steps = std::max(std::abs(source.x2 - source.x), std::abs(source.y2 - source.y));
    for (int32_t i = 0; i <= steps; ++i) {
        const int32_t x =
            steps == 0 ? source.x
                       : source.x + static_cast<int32_t>(std::lround(
                                        static_cast<double>(source.x2 - source.x) * i / steps));
        const int32_t y =
            steps == 0 ? source.y
                       : source.y + static_cast<int32_t>(std::lround(
                                        static_cast<double>(source.y2 - source.y) * i / steps));
        if (inside(y, x))
            cells.push_back({x, y});
    }
    return cells;
}

SourceDriver::Offset SourceDriver::OffsetAt(const SceneSource& source, int64_t table, int32_t dimX,
                                            int32_t dimY) {
    if (!source.Moves())
        return {};
    const int32_t minX = source.kind == SourceKind::Line ? std::min(source.x, source.x2) : source.x;
    const int32_t maxX = source.kind == SourceKind::Line ? std::max(source.x, source.x2) : source.x;
    const int32_t minY = source.kind == SourceKind::Line ? std::min(source.y, source.y2) : source.y;
    const int32_t maxY = source.kind == SourceKind::Line ? std::max(source.y, source.y2) : source.y;
    const auto t = static_cast<double>(table);
    Offset offset;
    if (source.vx != 0.0f)
        offset.dx = Fold(static_cast<double>(source.vx) * t, 1.0 - minX, dimX - 1.0 - maxX);
    if (source.vy != 0.0f)
        offset.dy = Fold(static_cast<double>(source.vy) * t, 1.0 - minY, dimY - 1.0 - maxY);
    return offset;
}

void SourceDriver::Set(TableHooks& hooks, Milieu2D& medium,
                       const std::vector<SceneSource>& sources) {
    mCount = 0;
    mCells.clear();
    for (const SceneSource& source : sources) {
        if (mCount == Scene::kMaxSources)
            break;
        if (source.x < 0 || source.y < 0 || source.x > medium.mDimensionX ||
            source.y > medium.mDimensionY || source.period <= 0)
            continue;
        const std::vector<Cell> cells = CellsOf(source, medium.mDimensionX, medium.mDimensionY);
        Driven& driven = mSources[mCount++];
        driven.source = source;
        driven.first = static_cast<int32_t>(mCells.size());
        driven.count = static_cast<int32_t>(cells.size());
        mCells.insert(mCells.end(), cells.begin(), cells.end());
    }
    if (mCount > 0)
        hooks.Add(medium, TableHooks::Order::Writes, &SourceDriver::AfterTable, this);
    else
        hooks.Remove(medium, this);
}

void SourceDriver::AfterTable(Milieu2D& milieu, void* context) {
    const auto& driver = *static_cast<const SourceDriver*>(context);
    // The table just run is counted once the hook returns.
    const int64_t table = milieu.mTableCount.load(std::memory_order_relaxed) + 1;
    for (int32_t i = 0; i < driver.mCount; ++i) {
        const Driven& driven = driver.mSources[i];
        const float wave = WaveAt(driven.source, table);
        const Cell* cells = driver.mCells.data() + driven.first;
        if (!driven.source.Moves()) {
            for (int32_t c = 0; c < driven.count; ++c) {
                // A wall drawn over the source holds it: walls stay at rest.
                if (milieu.mTensions[cells[c].y * kPlaneSide + cells[c].x] == 0.0f)
                    continue;
                milieu.SetValeur(cells[c].y, cells[c].x, wave);
                // At rest, as a drop leaves its cells: the table would otherwise pile the
                // cell's velocity up (to about 9 at the slow period), and the cell would jump
                // by that much once the source is removed. Nothing else reads it: the value is
                // written over anyway.
                milieu.mVitesses[cells[c].y * kPlaneSide + cells[c].x] = 0.0f;
            }
            continue;
        }
        // The cells it covers move with the wave, so that a cell it leaves goes on smoothly.
        const double rate = static_cast<double>(wave) - WaveAt(driven.source, table - 1);
        const Offset offset =
            OffsetAt(driven.source, table, milieu.mDimensionX, milieu.mDimensionY);
        // The quadratic B-spline around the nearest cell: its weights add up to 1 and change
        // smoothly as the source goes from cell to cell, so that its crossings make no ripple.
        const double nearX = std::round(offset.dx);
        const double nearY = std::round(offset.dy);
        const double fx = offset.dx - nearX;
        const double fy = offset.dy - nearY;
        const double wx[3] = {(0.5 - fx) * (0.5 - fx) / 2, 0.75 - fx * fx,
                              (0.5 + fx) * (0.5 + fx) / 2};
        const double wy[3] = {(0.5 - fy) * (0.5 - fy) / 2, 0.75 - fy * fy,
                              (0.5 + fy) * (0.5 + fy) / 2};
        const auto shiftX = static_cast<int32_t>(nearX);
        const auto shiftY = static_cast<int32_t>(nearY);
        for (int32_t c = 0; c < driven.count; ++c) {
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t k = 0; k < 3; ++k) {
                    const double weight = wx[k] * wy[j];
                    if (weight <= 0)
                        continue;
                    const int32_t x = cells[c].x + shiftX + k - 1;
                    const int32_t y = cells[c].y + shiftY + j - 1;
                    if (!MovesFreely(milieu, y, x))
                        continue;
                    float& velocity = milieu.mVitesses[y * kPlaneSide + x];
                    const double own = milieu.Valeur(y, x);
                    milieu.SetValeur(y, x, static_cast<float>(weight * wave + (1 - weight) * own));
                    velocity = static_cast<float>(weight * rate + (1 - weight) * velocity);
                }
            }
        }
    }
}
