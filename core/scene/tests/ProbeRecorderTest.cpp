// The probes' recorder, the screens' intensity and the intensity view's average, on held media
// (tables taken one by one) and on a free-running one.

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/medium/testing/HeldMedium.h"
#include "core/scene/IntensityAverage.h"
#include "core/scene/ProbeRecorder.h"
#include "core/scene/Scene.h"
#include "core/scene/SourceDriver.h"

namespace {

constexpr int32_t kSide = 60;

struct Recording {
    HeldMedium medium{kSide, kSide};
    TableHooks hooks;
    SourceDriver sources;
    ProbeRecorder recorder;

    explicit Recording(int64_t recordTables = ProbeRecorder::kRecordTables)
        : recorder(recordTables) {
        medium.FillUniform(0.5f, 1.0f);
        // Tables the thread ran before it was held moved nothing: the clock starts at 0.
        medium->mTableCount.store(0);
        medium.CountFromHere();
    }
    // Runs while the members are still alive. They go in reverse order, the medium last, so its
    // hook must be taken away first or it would point at destroyed objects.
    ~Recording() { Set({}, {}, {}); }
    void Set(const std::vector<SceneSource>& s, const std::vector<SceneProbe>& p,
             const std::vector<SceneScreen>& screens) {
        // One hold of the semaphore for both calls, so that no table runs with the new sources and
        // the old probes.
        acquire_sem(medium->mSem);
        sources.Set(hooks, *medium, s);
        recorder.Set(hooks, *medium, p, screens);
        release_sem(medium->mSem);
    }
};

} // namespace

TEST(ProbeRecorderTest, EachTableRecordsTheCellsAsTheTableLeftThem) {
    Recording run;
    // The probe on the source sees the source's own write: the recorder reads after it.
    const std::vector<SceneProbe> probes = {{30, 30}, {33, 30}, {10, 50}, {200, 5}};
    run.Set({{30, 30, 12}}, probes, {});
    std::vector<std::vector<float>> after;
    for (int32_t table = 0; table < 150; ++table) {
        run.medium.Advance(1);
        // Value takes the row first, while a probe is given as x, y: the probe {33, 30} is read as
        // Value(30, 33).
        after.push_back(
            {run.medium.Value(30, 30), run.medium.Value(30, 33), run.medium.Value(50, 10)});
    }
    const ProbeRecord record = run.recorder.Record();
    // The probe at x = 200 lies beyond the 60 columns. Without it a row has three values, which is
    // the stride used below.
    ASSERT_EQ(record.probes.size(), 3u) << "the probe outside the grid is left out";
    ASSERT_EQ(record.Rows(), after.size());
    for (size_t row = 0; row < record.Rows(); ++row) {
        EXPECT_EQ(record.tables[row], static_cast<int64_t>(row) + 1);
        // Compared as bits, since == would let -0 pass for 0.
        for (size_t p = 0; p < 3; ++p)
            ASSERT_EQ(std::memcmp(&after[row][p], &record.values[row * 3 + p], 4), 0)
                << "table " << row + 1 << " probe " << p;
    }
    // Index 100 is table 101. Without this, the comparisons for the second probe could pass on
    // zeros alone.
    EXPECT_NE(after[100][1], 0.0f) << "the wave reached the second probe";
    // The plot's copy is the end of the record.
    const ProbeRecord last = run.recorder.Record(20);
    // The last 20 of 150 tables are 131 to 150, so row 19 of the copy is row 149 of the full
    // record.
    ASSERT_EQ(last.Rows(), 20u);
    EXPECT_EQ(last.tables.front(), 131);
    EXPECT_EQ(last.Value(19, 0), record.Value(149, 0));
}

TEST(ProbeRecorderTest, TheRecordKeepsItsLastTablesAndASetStartsAfresh) {
    Recording run(10);
    run.Set({{30, 30, 12}}, {{30, 30}}, {});
    run.medium.Advance(25);
    ProbeRecord record = run.recorder.Record();
    // Room for 10 tables and 25 run: 1 to 15 have dropped out, 16 to 25 remain.
    ASSERT_EQ(record.Rows(), 10u);
    EXPECT_EQ(record.tables.front(), 16);
    EXPECT_EQ(record.tables.back(), 25);
    run.Set({{30, 30, 12}}, {{31, 30}, {30, 31}}, {});
    // The new set has two probes a row instead of one, so rows of the old layout could not stay in
    // the same record.
    EXPECT_EQ(run.recorder.Record().Rows(), 0u);
    run.medium.Advance(1);
    record = run.recorder.Record();
    ASSERT_EQ(record.Rows(), 1u);
    // Only the record starts afresh, not the medium's clock: the first new row is table 26.
    EXPECT_EQ(record.tables[0], 26);
    run.Set({}, {}, {});
    EXPECT_EQ(run.medium->mTableHook, nullptr) << "no probe and no screen: no hook at all";
}

TEST(ProbeRecorderTest, TheCsvReadsBackTheSameFloats) {
    ProbeRecord record;
    record.probes = {{3, 4}, {120, 7}};
    // Values that a careless format would lose: a negative zero, a subnormal, numbers near both
    // ends of the normal range, and neighbours that differ only in the last bit, such as the float
    // just above 1.
    const float values[] = {0.1f,
                            -0.0f,
                            1e-42f /* subnormal */,
                            3.4e38f,
                            0.70000005f,
                            -1.17549435e-38f,
                            1.0f / 3,
                            std::nextafter(1.0f, 2.0f)};
    for (int64_t row = 0; row < 4; ++row) {
        record.tables.push_back(1000 + row);
        record.values.push_back(values[row * 2]);
        record.values.push_back(values[row * 2 + 1]);
    }
    const std::string csv = ProbeCsv(record);
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "table,x3y4,x120y7");
    for (size_t row = 0; row < 4; ++row) {
        ASSERT_TRUE(std::getline(lines, line));
        const char* at = line.data();
        const char* end = line.data() + line.size();
        int64_t table = 0;
        // The returned pointer stands just after the number, where a comma must follow.
        at = std::from_chars(at, end, table).ptr;
        EXPECT_EQ(table, record.tables[row]);
        for (size_t p = 0; p < 2; ++p) {
            ASSERT_EQ(*at, ',') << line;
            float read = 0;
            const auto result = std::from_chars(at + 1, end, read);
            ASSERT_EQ(result.ec, std::errc()) << line;
            at = result.ptr;
            const float wrote = record.Value(row, p);
            // As bits again, so that the sign of -0 counts.
            EXPECT_EQ(std::memcmp(&read, &wrote, 4), 0) << line;
        }
        // Nothing may follow the last value, not even a trailing comma.
        EXPECT_EQ(at, end);
    }
    // Four rows and no more; a newline at the end of the last one gives no further line.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(ProbeRecorderTest, AMeasureReadsAmplitudeAndPeriod) {
    struct Case {
        double period;
        double offset;
    };
    // A period of 13.7 puts the crossings between tables, and the offsets keep the wave from being
    // centred on 0: 0.2 ± 0.3 runs from -0.1 to 0.5.
    for (const Case c : {Case{40, 0}, Case{13.7, 0.2}, Case{250, -0.1}}) {
        ProbeRecord record;
        record.probes = {{0, 0}};
        for (int64_t t = 1; t <= 2000; ++t) {
            record.tables.push_back(t);
            record.values.push_back(
                static_cast<float>(c.offset + 0.3 * std::sin(2 * std::numbers::pi * t / c.period)));
        }
        const ProbeMeasure measure = MeasureProbe(record, 0);
        // One percent of 13.7 is 0.137 tables, so a period rounded to a whole 14 would fail.
        EXPECT_NEAR(measure.period, c.period, 0.01 * c.period) << c.period;
        // Twice the amplitude of 0.3; the offset must cancel out.
        EXPECT_NEAR(measure.peakToPeak, 0.6, 0.01) << c.period;
        EXPECT_EQ(measure.value, record.values.back());
    }
    ProbeRecord flat;
    flat.probes = {{0, 0}};
    flat.tables = {1, 2, 3};
    flat.values = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(MeasureProbe(flat, 0).period, 0.0) << "no crossing, no period";
    EXPECT_EQ(MeasureProbe(flat, 1).value, 0.0f) << "no such probe";
}

TEST(ProbeRecorderTest, AScreenAveragesTheSquaresOfItsLastTables) {
    Recording run;
    // From (20, 10) to (40, 50), averaged over 30 tables. The longer side has 40 steps, hence 41
    // cells with both ends.
    const SceneScreen line{20, 10, 40, 50, 30};
    run.Set({{30, 30, 16}}, {}, {line});
    const std::vector<std::pair<int32_t, int32_t>> cells = line.Cells();
    ASSERT_EQ(cells.size(), 41u);
    EXPECT_EQ(cells.front(), std::make_pair(20, 10));
    EXPECT_EQ(cells.back(), std::make_pair(40, 50));
    std::vector<std::vector<double>> squares(cells.size());
    for (int32_t table = 0; table < 120; ++table) {
        run.medium.Advance(1);
        for (size_t i = 0; i < cells.size(); ++i) {
            const double v = run.medium.Value(cells[i].second, cells[i].first);
            squares[i].push_back(v * v);
        }
        // Checked twice: after 11 tables, when the window of 30 is not yet full, and after 120,
        // when the first 90 must no longer count.
        if (table != 10 && table != 119)
            continue;
        const std::vector<ScreenProfile> profiles = run.recorder.Profiles();
        ASSERT_EQ(profiles.size(), 1u);
        // 11 at the first check, 30 at the second: a part-filled window is divided by the tables
        // it holds, not by 30.
        const size_t kept = std::min<size_t>(squares[0].size(), 30);
        for (size_t i = 0; i < cells.size(); ++i) {
            double mean = 0;
            for (size_t k = squares[i].size() - kept; k < squares[i].size(); ++k)
                mean += squares[i][k];
            mean /= static_cast<double>(kept);
            // The tolerance follows the mean; the added 1e-12 leaves some room where the mean is
            // 0.
            EXPECT_NEAR(profiles[0].intensity[i], mean, 1e-6 * mean + 1e-12) << i;
        }
    }
    // Cell 20 is the middle of the line, (30, 30), where the source itself sits.
    EXPECT_GT(run.recorder.Profiles()[0].intensity[20], 0.0f) << "the wave crossed the line";
}

TEST(ProbeRecorderTest, AFreeRunningMediumHasEveryTableRecorded) {
    auto medium = std::make_unique<Milieu2D>(100, 100);
    TableHooks hooks;
    SourceDriver sources;
    ProbeRecorder recorder;
    medium->InitK(0.5f);
    medium->InitF(1.0f);
    // This medium's thread is already running, so the hooks may change only under the semaphore.
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {{50, 50, 20}});
    recorder.Set(hooks, *medium, {{50, 50}, {55, 50}}, {{40, 40, 60, 60, 50}});
    release_sem(medium->mSem);
    // A reader copying all along, as the probes window does.
    int64_t seen = 0;
    // Ends once a single copy spans 400 tables, so kPlotTables must be at least that.
    while (seen < 400) {
        const ProbeRecord record = recorder.Record(ProbeRecorder::kPlotTables);
        recorder.Profiles();
        // Neighbouring rows must be one table apart: a gap would mean a table missed, or a copy
        // taken in the middle of a write.
        for (size_t row = 1; row < record.Rows(); ++row)
            ASSERT_EQ(record.tables[row], record.tables[row - 1] + 1);
        if (record.Rows() > 0) {
            seen = record.tables.back() - record.tables.front() + 1;
            // Probe 0 sits on the source, so its value can be computed from the table number
            // alone. The exact match shows that number and value in a copy belong to the same
            // table.
            EXPECT_EQ(record.Value(record.Rows() - 1, 0),
                      SourceDriver::WaveAt({50, 50, 20}, record.tables.back()));
        }
        std::this_thread::yield();
    }
    // The hooks, sources and recorder are destroyed before the medium, whose thread still runs, so
    // they are taken out of it first.
    acquire_sem(medium->mSem);
    recorder.Set(hooks, *medium, {}, {});
    sources.Set(hooks, *medium, {});
    release_sem(medium->mSem);
}

// The mean moves at each of the row's samples, once in every 16 tables, by the sample's share
// of the time constant; over many periods it settles on the mean square of the wave.
TEST(IntensityAverageTest, TheAverageSamplesEachRowOncePerStrideAndShowsOnTheScale) {
    constexpr int32_t kTables = 50;
    constexpr int32_t kStride = IntensityAverage::kSampleStride;
    for (int64_t table = 0; table < 64; ++table) {
        int32_t sampled = 0;
        for (int32_t row = 0; row < kStride; ++row)
            sampled += IntensityAverage::Sampled(table, row) ? 1 : 0;
        ASSERT_EQ(sampled, 1) << "one row in 16 per table";
    }
    // Any 16 tables in a row will do, here 32 to 47; going up to row 39 shows that the pattern
    // repeats beyond the first 16 rows.
    for (int32_t row = 0; row < 40; ++row) {
        int32_t sampled = 0;
        for (int64_t table = 32; table < 48; ++table)
            sampled += IntensityAverage::Sampled(table, row) ? 1 : 0;
        ASSERT_EQ(sampled, 1) << "each row once per stride";
    }
    HeldMedium medium(kSide, kSide);
    medium.FillUniform(0.5f, 1.0f);
    // The clock from 0, whatever the thread ran before it was held: the samples then meet the
    // source's wave at the same phases in every run.
    medium->mTableCount.store(0);
    medium.CountFromHere();
    TableHooks hooks;
    SourceDriver sources;
    IntensityAverage average;
    // Before the start the mean is 0, which the scale shows as -0.5, its lowest value.
    EXPECT_EQ(average.Shown()[30 * kPlaneSide + 30], -0.5f);
    acquire_sem(medium->mSem);
    sources.Set(hooks, *medium, {{30, 30, 20}});
    average.Start(hooks, *medium, kTables);
    release_sem(medium->mSem);
    float mean = 0;
    float sourceMean = 0;
    // 16 / 50 = 0.32: each sample moves the mean by about a third of its distance. A period of 20
    // sampled every 16 tables is met at five phases, and the latest weigh most, so the mean keeps
    // swinging around its long-run value.
    constexpr float kRate = static_cast<float>(kStride) / kTables;
    for (int32_t table = 0; table < 3000; ++table) {
        medium.Advance(1);
        // The loop counts from 0, as the medium's clock does while the hook runs: the table just
        // run is added to it only afterwards.
        if (!IntensityAverage::Sampled(table, 30))
            continue;
        const float v = medium.Value(30, 33);
        // Kept in float and in this order of operations, because the result is compared exactly
        // below; another order could round differently.
        mean = mean + (v * v - mean) * kRate;
        const float s = medium.Value(30, 30);
        sourceMean = sourceMean + (s * s - sourceMean) * kRate;
    }
    EXPECT_EQ(average.Mean(30, 33), mean);
    EXPECT_GT(mean, 0.0f);
    // The source's cell: 0.7 sin, whose mean square is 0.245, within the samples' noise.
    EXPECT_NEAR(average.Mean(30, 30), 0.245, 0.245 * 0.25);
    EXPECT_EQ(average.Mean(30, 30), sourceMean);
    // The scale is linear: a mean of 0 gives -0.5, kTypicalIntensity gives 0, and just under twice
    // that reaches the cap of 126.5 / 256.
    const float shown = average.Shown()[30 * kPlaneSide + 33];
    EXPECT_FLOAT_EQ(
        shown, std::min(mean / IntensityAverage::kTypicalIntensity * 0.5f - 0.5f, 126.5f / 256));
    // The source's own cell is far above the scale, shown in its highest colour.
    EXPECT_EQ(std::trunc(average.Shown()[30 * kPlaneSide + 30] * 256 + 128), 254);
    acquire_sem(medium->mSem);
    average.Stop(hooks, *medium);
    sources.Set(hooks, *medium, {});
    release_sem(medium->mSem);
    // The sources' hook and the average's must both be gone: either one left would keep the
    // pointer set.
    EXPECT_EQ(medium->mTableHook, nullptr);
}
