#pragma once

// IntensityAverage: each cell's time-averaged value², kept after each table for the intensity
// view, and the plane of it the painter shows through the colour table.
//
// The average is exponential, over samples: each row of cells is sampled once every
// kSampleStride tables, at a table of each stride drawn afresh (Sampled), and each sample moves
// the mean by mean += (value² − mean) · kSampleStride / N, so it forgets with a time constant
// of about N tables (N = 200 by default). A pass over every cell after every table would cost
// more than the table itself (four planes of memory traffic against the table's few); a
// sixteenth of the rows costs a sixteenth of that. The jitter keeps the samples from locking
// onto a wave whose period divides the stride; what noise is left falls as N grows. A true mean
// over the last N tables would need N planes (200 MB at 200); a block average would jump every
// N tables.
//
// The shown plane holds (mean / kTypicalIntensity) / 2 − 1/2, cut to the colour scale: 0 is the
// scale's lowest colour, kTypicalIntensity its middle, twice it and more its highest.
//
// Owner: a simulation window; it must outlive the hook it installs (Stop, or end the medium's
// thread, first). Threads: Start and Stop run with the medium semaphore held; the hook runs in
// the propagation thread under it; the drawing thread reads the shown plane without any lock,
// so its cells are written and read as whole relaxed atomic words.

#include <cstdint>
#include <memory>

#include "core/scene/TableHooks.h"

class Milieu2D;

class IntensityAverage {
public:
    static constexpr int32_t kDefaultTables = 200;
    // The mean value² shown in the middle of the colour scale: waves of amplitude 0.14 (about
    // a fifth of a source's) average to it.
    static constexpr float kTypicalIntensity = 0.01f;
    static constexpr int32_t kSampleStride = 16;

    // Whether the average samples the row after its `table`-th table (counted from 0 at Start):
    // each row once in every kSampleStride tables.
    static bool Sampled(int64_t table, int32_t row);

    IntensityAverage();
    ~IntensityAverage();
    IntensityAverage(const IntensityAverage&) = delete;
    IntensityAverage& operator=(const IntensityAverage&) = delete;

    // Starts averaging from 0 with a time constant of `tables` (at least 1). The caller holds
    // the medium semaphore.
    void Start(TableHooks& hooks, Milieu2D& medium, int32_t tables = kDefaultTables);
    // Removes the hook: nothing is computed any more. The caller holds the semaphore.
    void Stop(TableHooks& hooks, Milieu2D& medium);
    bool Running() const { return mRunning; }

    // The shown plane, 512 × 512 with the value plane's stride; the lowest colour everywhere
    // until started. Any thread, by relaxed atomic loads.
    const float* Shown() const { return mShown.get(); }
    // The mean value² of a cell. Medium semaphore held.
    float Mean(int32_t row, int32_t column) const;

private:
    // Propagation thread, medium semaphore held.
    static void AfterTable(Milieu2D& milieu, void* average);

    std::unique_ptr<float[]> mMean;
    std::unique_ptr<float[]> mShown;
    float mRate = static_cast<float>(kSampleStride) / kDefaultTables;
    int64_t mTables = 0; // since Start
    bool mRunning = false;
};
