#pragma once

// SourceDriver: the sources of a running medium. After each table, the propagation thread calls
// its hook (one of the medium's TableHooks) under the medium semaphore, and each source writes
// its cell (SceneSource's wave, at rest). Without sources it has no hook.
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

    // The value a source's cell takes after table number `table` (counted from 1).
    static float WaveAt(const SceneSource& source, int64_t table);

private:
    // Propagation thread, medium semaphore held.
    static void AfterTable(Milieu2D& milieu, void* driver);

    std::array<SceneSource, Scene::kMaxSources> mSources{};
    int32_t mCount = 0;
};
