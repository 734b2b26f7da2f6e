// What the probes and the intensity measure, run in batch and held to theory derived here: the
// table's dispersion from its stencil, the fringes of two sources from their path difference,
// the single slit's first minimum, a probe's period and the speed between two probes.

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/scene/ProbeRecord.h"
#include "setup/Batch.h"
#include "setup/PresetScenes.h"
#include "setup/SetupFile.h"
#include "setup/tests/StencilTheory.h"

namespace fs = std::filesystem;

namespace {

// The wave number along an axis (ky = 0) of a wave of the period, by bisection on
// 2(cos ω − 1) = T·L(k, 0): L falls monotonically from 0 to its value at k = π.
double AxisWaveNumber(double tension, double period) {
    const double target = 2 * (std::cos(2 * std::numbers::pi / period) - 1) / tension;
    double low = 0, high = std::numbers::pi;
    for (int i = 0; i < 100; ++i) {
        const double k = (low + high) / 2;
        (StencilLaplacian(k, 0) > target ? low : high) = k;
    }
    return (low + high) / 2;
}

std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<float> ReadNpyCells(const std::string& path) {
    const std::string bytes = Slurp(path);
    const size_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9])
                                                                     << 8;
    std::vector<float> cells((bytes.size() - 10 - headerLength) / sizeof(float));
    std::memcpy(cells.data(), bytes.data() + 10 + headerLength, cells.size() * sizeof(float));
    return cells;
}

// The probes' CSV read back: the tables and each probe's column.
ProbeRecord ReadProbeCsv(const std::string& path, size_t probes) {
    ProbeRecord record;
    record.probes.resize(probes);
    std::istringstream lines(Slurp(path));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const char* at = line.data();
        const char* end = at + line.size();
        int64_t table = 0;
        at = std::from_chars(at, end, table).ptr;
        record.tables.push_back(table);
        for (size_t p = 0; p < probes; ++p) {
            float value = 0;
            at = std::from_chars(at + 1, end, value).ptr;
            record.values.push_back(value);
        }
    }
    return record;
}

class Measure : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/ondara-measure-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mFolder = name;
    }
    void TearDown() override { fs::remove_all(mFolder); }
    std::string Path(const std::string& leaf) const { return mFolder + "/" + leaf; }

    // Runs the scene in batch; the intensity averaged over `average` tables and the probes.
    void Run(const Scene& scene, int64_t tables, int32_t average) {
        std::string reason;
        ASSERT_TRUE(WriteSetupFile(scene, Waves::Left, Path("scene.ondara"), &reason)) << reason;
        BatchRequest request;
        request.setup = Path("scene.ondara");
        request.tables = tables;
        request.intensity = Path("intensity.npy");
        request.probes = Path("probes.csv");
        request.average = average;
        FILE* err = std::tmpfile();
        ASSERT_EQ(RunBatch(request, err), 0);
        std::fclose(err);
        mIntensity = ReadNpyCells(Path("intensity.npy"));
        mProbes = ReadProbeCsv(Path("probes.csv"), scene.probes.size());
        mColumns = scene.Columns();
    }
    double IntensityAt(int32_t row, int32_t column) const {
        return mIntensity[static_cast<size_t>(row) * mColumns + column];
    }

    std::string mFolder;
    std::vector<float> mIntensity;
    ProbeRecord mProbes;
    int32_t mColumns = 0;
};

// Open water of uniform tension, absorbing at every edge.
Scene OpenWater(int32_t columns, int32_t rows, float tension) {
    Scene scene;
    scene.settings.dimensionX = columns;
    scene.settings.dimensionY = rows;
    scene.settings.tensionConstant = tension;
    scene.settings.frictionSource = ValueSource::Map;
    scene.frictionMap = AbsorbingFriction(scene.Columns(), scene.Rows());
    return scene;
}

} // namespace

TEST_F(Measure, TheBatchIntensityIsTheMeanSquareOfItsLastTables) {
    Scene scene = OpenWater(60, 60, 0.5f);
    scene.sources = {{30, 30, 20}};
    scene.probes = {{30, 30}, {36, 30}};
    Run(scene, 300, 60);
    ASSERT_EQ(mProbes.Rows(), 300u);
    ASSERT_EQ(mProbes.tables.back(), 300);
    // The probe on the source reads the source's wave, table by table.
    for (size_t row = 0; row < mProbes.Rows(); ++row)
        ASSERT_FLOAT_EQ(mProbes.Value(row, 0),
                        static_cast<float>(0.7 * std::sin(2 * std::numbers::pi *
                                                          static_cast<double>(row + 1) / 20)));
    // Three whole periods on the source's cell: 0.7² / 2.
    EXPECT_NEAR(IntensityAt(30, 30), 0.245, 1e-6);
    double mean = 0;
    for (size_t row = 240; row < 300; ++row)
        mean += static_cast<double>(mProbes.Value(row, 1)) * mProbes.Value(row, 1);
    EXPECT_NEAR(IntensityAt(30, 36), mean / 60, 1e-7);
}

TEST_F(Measure, TheProbeReportsItsSourcesPeriod) {
    for (int32_t period : {12, 31, 80}) {
        SCOPED_TRACE(period);
        Scene scene = OpenWater(200, 200, 0.6f);
        scene.sources = {{100, 100, period}};
        scene.probes = {{130, 100}, {100, 60}};
        Run(scene, 1200, 200);
        // The last 700 tables: the front has long passed.
        ProbeRecord steady = mProbes;
        steady.tables.erase(steady.tables.begin(), steady.tables.begin() + 500);
        steady.values.erase(steady.values.begin(), steady.values.begin() + 500 * 2);
        for (size_t p = 0; p < 2; ++p)
            EXPECT_NEAR(MeasureProbe(steady, p).period, period, 0.005 * period);
    }
}

// Two probes on a ray from a source: the later crossings lag by Δr / c, c = ω / k the phase
// speed of the stencil's dispersion (a few per cent below the continuum's √(T(1+2w)/(4+4w))).
TEST_F(Measure, TwoProbesGiveTheStencilsPhaseSpeed) {
    constexpr double kTension = 0.8;
    constexpr int32_t kPeriod = 16;
    Scene scene = OpenWater(300, 300, static_cast<float>(kTension));
    scene.sources = {{150, 150, kPeriod}};
    scene.probes = {{190, 150}, {196, 150}};
    Run(scene, 900, 200);
    const double omega = 2 * std::numbers::pi / kPeriod;
    const double speed = omega / AxisWaveNumber(kTension, kPeriod);
    const double continuum = std::sqrt(kTension * (1 + 2 * kDiagonal) / kDivisor);
    ASSERT_GT(std::fabs(speed - continuum) / continuum, 0.015) << "the test tells them apart";
    // Upward crossings of each probe over the last 500 tables, to the fraction of a table.
    auto crossings = [&](size_t p) {
        std::vector<double> at;
        for (size_t row = 401; row < mProbes.Rows(); ++row) {
            const double before = mProbes.Value(row - 1, p), after = mProbes.Value(row, p);
            if (before < 0 && after >= 0)
                at.push_back(static_cast<double>(mProbes.tables[row - 1]) -
                             before / (after - before));
        }
        return at;
    };
    const std::vector<double> near = crossings(0), far = crossings(1);
    ASSERT_GE(near.size(), 20u);
    double lag = 0;
    size_t pairs = 0;
    for (double t : near) {
        // The far probe's next crossing after this one, less than a period later.
        for (double u : far)
            if (u > t && u < t + kPeriod) {
                lag += u - t;
                ++pairs;
                break;
            }
    }
    ASSERT_GE(pairs, 20u);
    lag /= static_cast<double>(pairs);
    EXPECT_NEAR(6 / lag, speed, 0.005 * speed) << "continuum " << continuum;
}

// Two sources in phase: far from them the two waves have nearly the same amplitude, and the
// mean square along a line follows cos²(π·Δ/λ) of the path difference Δ, λ = 2π / k from the
// stencil; each source's amplitude falls as 1/√r.
TEST_F(Measure, TwoSourcesInPhaseFollowTheCosineSquare) {
    const Scene preset = [] {
        for (const Scene& scene : PresetScenes())
            if (scene.name == "two-sources")
                return scene;
        return Scene{};
    }();
    ASSERT_EQ(preset.sources.size(), 2u);
    ASSERT_EQ(preset.screens.size(), 1u) << "the preset measures its fringes";
    const SceneSource a = preset.sources[0], b = preset.sources[1];
    const SceneScreen line = preset.screens[0];
    Run(preset, 900, 4 * a.period);
    const double lambda =
        2 * std::numbers::pi / AxisWaveNumber(preset.settings.tensionConstant, a.period);
    // The theory up to one scale, fitted by least squares over the line's middle.
    std::vector<double> measured, theory;
    for (const auto& [x, y] : line.Cells()) {
        if (y < 70 || y > 186)
            continue;
        const double ra = std::hypot(x - a.x, y - a.y), rb = std::hypot(x - b.x, y - b.y);
        const double delta = ra - rb;
        const double pa = 1 / std::sqrt(ra), pb = 1 / std::sqrt(rb);
        // (pa − pb)² + 4·pa·pb·cos²(πΔ/λ): the cos² of equal amplitudes, with their small
        // difference.
        const double c = std::cos(std::numbers::pi * delta / lambda);
        theory.push_back((pa - pb) * (pa - pb) + 4 * pa * pb * c * c);
        measured.push_back(IntensityAt(y, x));
    }
    double st = 0, tt = 0;
    for (size_t i = 0; i < theory.size(); ++i) {
        st += measured[i] * theory[i];
        tt += theory[i] * theory[i];
    }
    const double scale = st / tt;
    double peak = 0, worst = 0;
    for (size_t i = 0; i < theory.size(); ++i) {
        peak = std::max(peak, measured[i]);
        worst = std::max(worst, std::fabs(measured[i] - scale * theory[i]));
    }
    EXPECT_LT(worst, 0.1 * peak);
}

// A single slit of width a lit by a plane wave: the first minimum, seen from the slit's
// middle, at sin θ = λ / a; measured on a circle of cells around the slit, far behind it.
TEST_F(Measure, ASingleSlitsFirstMinimumIsAtLambdaOverItsWidth) {
    Scene scene;
    for (const Scene& preset : PresetScenes())
        if (preset.name == "single-slit")
            scene = preset;
    ASSERT_FALSE(scene.sources.empty());
    const int32_t period = scene.sources[0].period;
    // The preset's slit: rows 116..139 open in the wall at columns 120..122.
    const double width = 24, centreY = 128, wallX = 122;
    const double lambda =
        2 * std::numbers::pi / AxisWaveNumber(scene.settings.tensionConstant, period);
    const double expected = std::asin(lambda / width) * 180 / std::numbers::pi;
    Run(scene, 1100, 4 * period);
    // The darkest direction between the bright middle and the first side lobe, on a radius
    // of 140 cells (the far field begins near a² / λ ≈ 70), on both sides.
    constexpr double kRadius = 140;
    for (const int side : {-1, 1}) {
        double darkest = 0, lowest = 1e30;
        for (double degrees = 5; degrees <= 40; degrees += 0.25) {
            const double t = degrees * std::numbers::pi / 180;
            const auto x = static_cast<int32_t>(std::lround(wallX + kRadius * std::cos(t)));
            const auto y =
                static_cast<int32_t>(std::lround(centreY + side * kRadius * std::sin(t)));
            if (IntensityAt(y, x) < lowest) {
                lowest = IntensityAt(y, x);
                darkest = degrees;
            }
        }
        EXPECT_NEAR(darkest, expected, 2.0) << "side " << side;
        EXPECT_LT(lowest, 0.1 * IntensityAt(128, static_cast<int32_t>(wallX + kRadius)));
    }
}
