/*
 * Set chooses the cells to watch and installs the hook; AfterTable then appends one row of probe
 * values and updates each screen's sums after each table; Record, Profiles and Tables copy results
 * out under the recorder's lock. Set and the hook both run with the medium semaphore held and take
 * the lock inside it, so the order is always semaphore first, lock second.
 */
#include "core/scene/ProbeRecorder.h"

#include <algorithm>

#include "core/medium/Milieu2D.h"

// At least one row: with a limit of 0 the hook would pop from an empty deque.
ProbeRecorder::ProbeRecorder(int64_t recordTables)
    : mRecordTables(std::max<int64_t>(1, recordTables)) {}

void ProbeRecorder::Set(TableHooks& hooks, Milieu2D& medium, const std::vector<SceneProbe>& probes,
                        const std::vector<SceneScreen>& screens) {
    // The dimensions are the last valid indices, not counts, hence <= on both.
    const auto inside = [&medium](int32_t row, int32_t column) {
        return row >= 0 && column >= 0 && row <= medium.mDimensionY && column <= medium.mDimensionX;
    };
    std::lock_guard lock(mLock);
    mProbes.clear();
    for (const SceneProbe& probe : probes)
        if (inside(probe.y, probe.x) && mProbes.size() < Scene::kMaxProbes)
            mProbes.push_back(probe);
    // Old rows can't be kept: their values are ordered by the previous probe list.
    mRows.clear();
    mTables = 0;
    mScreens.clear();
    for (const SceneScreen& line : screens) {
        // The minimum average also keeps the ring from having no rows, which the hook's modulo
        // relies on.
        if (!inside(line.y0, line.x0) || !inside(line.y1, line.x1) ||
            line.average < SceneScreen::kMinAverage || line.average > SceneScreen::kMaxAverage ||
            mScreens.size() >= Scene::kMaxScreens)
            continue;
        Screen screen;
        screen.line = line;
        screen.cells = line.Cells();
        // Zeros let the hook subtract a slot that was never filled without changing the sum.
        screen.squares.assign(screen.cells.size() * static_cast<size_t>(line.average), 0.0);
        screen.sums.assign(screen.cells.size(), 0.0);
        mScreens.push_back(std::move(screen));
    }
    if (mProbes.empty() && mScreens.empty())
        hooks.Remove(medium, this);
    else
        hooks.Add(medium, TableHooks::Order::Reads, &ProbeRecorder::AfterTable, this);
}

void ProbeRecorder::AfterTable(Milieu2D& milieu, void* context) {
    auto& recorder = *static_cast<ProbeRecorder*>(context);
    // The medium counts the table once its hooks have run.
    const int64_t table = milieu.mTableCount.load(std::memory_order_relaxed) + 1;
    // The empty braces zero the slots past the last probe.
    Row row{table, {}};
    // Read before the lock is taken: only Set changes the probe list, and it holds the semaphore
    // this hook runs under.
    for (size_t i = 0; i < recorder.mProbes.size(); ++i)
        row.values[i] = milieu.Valeur(recorder.mProbes[i].y, recorder.mProbes[i].x);
    std::lock_guard lock(recorder.mLock);
    if (!recorder.mProbes.empty()) {
        if (static_cast<int64_t>(recorder.mRows.size()) >= recorder.mRecordTables)
            recorder.mRows.pop_front();
        recorder.mRows.push_back(row);
    }
    ++recorder.mTables;
    for (Screen& screen : recorder.mScreens) {
        const size_t cells = screen.cells.size();
        // The slot about to be reused holds the oldest squares. With an average of 200, table
        // index 200 falls on slot 0 again, and the loop swaps that row's squares for the new ones
        // in each sum.
        double* squares = screen.squares.data() +
                          static_cast<size_t>(screen.tables % screen.line.average) * cells;
        for (size_t i = 0; i < cells; ++i) {
            const float v = milieu.Valeur(screen.cells[i].second, screen.cells[i].first);
            // A float's square is exact in double, and kept so: what is taken away later is
            // what was added, and the sum drifts by double roundings only.
            const double square = static_cast<double>(v) * v;
            screen.sums[i] += square - squares[i];
            squares[i] = square;
        }
        ++screen.tables;
    }
}

ProbeRecord ProbeRecorder::Record(int64_t tables) const {
    ProbeRecord record;
    std::lock_guard lock(mLock);
    record.probes = mProbes;
    // A negative request counts as 0, and one beyond the rows kept gives them all.
    const size_t count = std::min(mRows.size(), static_cast<size_t>(std::max<int64_t>(0, tables)));
    record.tables.reserve(count);
    record.values.reserve(count * mProbes.size());
    for (auto row = mRows.end() - static_cast<std::ptrdiff_t>(count); row != mRows.end(); ++row) {
        record.tables.push_back(row->table);
        // Only the slots in use are copied, so the values stay packed at the probe count per row,
        // as ProbeRecord::Value indexes them.
        record.values.insert(record.values.end(), row->values.begin(),
                             row->values.begin() + static_cast<std::ptrdiff_t>(mProbes.size()));
    }
    return record;
}

std::vector<ScreenProfile> ProbeRecorder::Profiles() const {
    std::vector<ScreenProfile> profiles;
    std::lock_guard lock(mLock);
    for (const Screen& screen : mScreens) {
        ScreenProfile profile;
        profile.screen = screen.line;
        profile.cells = screen.cells;
        profile.tables = screen.tables;
        // Until the ring is full the divisor is the tables seen: after 50 tables of an average of
        // 200, the sum is divided by 50.
        const int64_t kept = std::min<int64_t>(screen.tables, screen.line.average);
        profile.intensity.reserve(screen.cells.size());
        for (double sum : screen.sums)
            profile.intensity.push_back(
                kept == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(kept)));
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

int64_t ProbeRecorder::Tables() const {
    std::lock_guard lock(mLock);
    return mTables;
}
