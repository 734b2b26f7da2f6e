#include "core/scene/SourceDriver.h"

#include <cmath>
#include <numbers>

#include "core/medium/Milieu2D.h"

float SourceDriver::WaveAt(const SceneSource& source, int64_t table) {
    const double phase =
        2.0 * std::numbers::pi * static_cast<double>(table) / static_cast<double>(source.period);
    return static_cast<float>(SceneSource::kAmplitude * std::sin(phase));
}

void SourceDriver::Set(TableHooks& hooks, Milieu2D& medium,
                       const std::vector<SceneSource>& sources) {
    mCount = 0;
    for (const SceneSource& source : sources) {
        if (mCount == Scene::kMaxSources)
            break;
        if (source.x < 0 || source.y < 0 || source.x > medium.mDimensionX ||
            source.y > medium.mDimensionY || source.period <= 0)
            continue;
        mSources[mCount++] = source;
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
        const SceneSource& source = driver.mSources[i];
        milieu.SetValeur(source.y, source.x, WaveAt(source, table));
        // At rest, as a drop leaves its cells: the table would otherwise pile the cell's
        // velocity up (to about 9 at the slow period), and the cell would jump by that much
        // once the source is removed. Nothing else reads it: the value is written over anyway.
        milieu.mVitesses[source.y * kPlaneStride + source.x] = 0.0f;
    }
}
