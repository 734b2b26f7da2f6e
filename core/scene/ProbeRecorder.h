#pragma once

// ProbeRecorder: the probes and screens of a running medium. After each table its hook (one of
// the medium's TableHooks readers, so after the sources) reads each probe's cell and each
// screen's cells from the table as it stands, under the medium semaphore: every table is
// recorded, even at full speed, and never half written.
//
// What it keeps: for the probes, the last `recordTables` tables (1,000,000 by default, about
// 40 MB with 8 probes; older ones are dropped), of which a plot copies the last 2,000; for each
// screen, the squares of its cells over its last `average` tables and their running sums.
//
// Owner: whoever runs the medium (a window, a batch run); it must outlive the hook it
// installs: Set it empty, or end the medium's thread, before it goes. Threads: Set runs with
// the medium semaphore held; the hook runs in the propagation thread under it; Record and
// Profiles run in any thread. The recorder's own lock guards what it keeps and is held only
// for an append or a copy, never while the medium semaphore is awaited, so a reader never
// holds up a table for more than its copy.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/scene/ProbeRecord.h"
#include "core/scene/Scene.h"
#include "core/scene/TableHooks.h"

class Milieu2D;

class ProbeRecorder {
public:
    static constexpr int32_t kPlotTables = 2000;
    static constexpr int64_t kRecordTables = 1000000;

    explicit ProbeRecorder(int64_t recordTables = kRecordTables);

    // Replaces what is recorded (the probes and screens inside the medium's active region, at
    // most Scene::kMaxProbes and Scene::kMaxScreens) and starts afresh. The hook goes when
    // there is neither. The caller holds the medium semaphore.
    void Set(TableHooks& hooks, Milieu2D& medium, const std::vector<SceneProbe>& probes,
             const std::vector<SceneScreen>& screens);

    // The last `tables` tables recorded (fewer when fewer were). Any thread.
    ProbeRecord Record(int64_t tables = kRecordTables) const;
    // Each screen's intensity as it stands. Any thread.
    std::vector<ScreenProfile> Profiles() const;
    // Tables recorded since the last Set. Any thread.
    int64_t Tables() const;

private:
    struct Row {
        int64_t table;
        std::array<float, Scene::kMaxProbes> values;
    };
    struct Screen {
        SceneScreen line;
        std::vector<std::pair<int32_t, int32_t>> cells;
        std::vector<double> squares; // average rows of cells.size(), a ring
        std::vector<double> sums;    // per cell, over the squares kept
        int64_t tables = 0;
    };
    // Propagation thread, medium semaphore held.
    static void AfterTable(Milieu2D& milieu, void* recorder);

    const int64_t mRecordTables;
    mutable std::mutex mLock;
    std::vector<SceneProbe> mProbes;
    std::deque<Row> mRows;
    int64_t mTables = 0;
    std::vector<Screen> mScreens;
};
