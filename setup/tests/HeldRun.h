#pragma once

// A scene run on a held medium, as a paused window steps it: ApplyScene, the sources on the
// hook, then tables one by one under the semaphore. What the batch run is held to.

#include <cstdint>
#include <functional>

#include "core/medium/testing/HeldMedium.h"
#include "core/scene/Scene.h"
#include "core/scene/SourceDriver.h"

// Runs the tables; after each table past `from`, calls `after` (with the medium held).
inline SceneSurface RunHeld(const Scene& scene, int64_t tables, int64_t from = 0,
                            const std::function<void(Milieu2D&)>& after = {}) {
    HeldMedium medium(scene.settings.dimensionX, scene.settings.dimensionY);
    // Tables the thread ran before it was held moved nothing; the sources' clock starts at 0.
    medium->mTableCount.store(0);
    ApplyScene(scene, *medium);
    medium.CountFromHere();
    TableHooks hooks;
    SourceDriver sources;
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, scene.sources);
    release_sem(medium->mSem);
    for (int64_t table = 1; table <= tables; ++table) {
        medium.Advance(1);
        if (after && table > from)
            after(*medium);
    }
    acquire_sem(medium->mSem);
    SceneSurface surface = CaptureSurface(*medium);
    sources.Set(hooks, *medium, {});
    release_sem(medium->mSem);
    return surface;
}
