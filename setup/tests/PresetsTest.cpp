// The presets: found from the build tree and from an installed prefix; each opens, runs and
// shows its phenomenon where theory puts it. The theory is derived here: the wave number from
// the table's own dispersion, the fringes from the path difference, the foci from the geometry
// read off the scene (the lens by equal optical paths, the mirror by its fitted parabola), the
// box's resonance from its modes.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/Presets.h"
#include "setup/SetupFile.h"
#include "setup/tests/HeldRun.h"
#include "setup/tests/StencilTheory.h"

namespace fs = std::filesystem;

namespace {

// The velocity pass then the value pass make a leapfrog: 2 (cos ω − 1) = T · L(k)
// (StencilTheory.h).
double Omega(double tension, double kx, double ky) {
    return std::acos(1 + tension * StencilLaplacian(kx, ky) / 2);
}

// The wave number along an axis of a wave of the period: solved from the relation above.
double WaveNumber(double tension, int32_t period) {
    const double target = 2 * (std::cos(2 * std::numbers::pi / period) - 1) / tension;
    return std::acos((kDivisor * (target + 1) - 2) / (2 + 4 * kDiagonal));
}

Scene OpenPreset(const std::string& name) {
    const std::string path = std::string(ONDARA_BUILD_DIR) + "/setups/" + name + ".ondara";
    std::string reason;
    std::optional<Scene> scene = ReadSetupFile(path, &reason);
    EXPECT_TRUE(scene) << path << ": " << reason;
    return scene ? *scene : Scene{};
}

float TensionAt(const Scene& scene, int32_t row, int32_t column) {
    return scene.IsWall(row, column) ? 0.0f : scene.BaseTension(row, column);
}

// Σ value² over the last `tables` tables of a run, per cell.
std::vector<double> Intensity(const Scene& scene, int64_t tables, int64_t averaged) {
    std::vector<double> sum(static_cast<size_t>(scene.CellCount()), 0.0);
    RunHeld(scene, tables, tables - averaged, [&](Milieu2D& medium) {
        for (int32_t y = 0; y < scene.Rows(); ++y)
            for (int32_t x = 0; x < scene.Columns(); ++x) {
                const double value = medium.Valeur(y, x);
                sum[static_cast<size_t>(y) * scene.Columns() + x] += value * value;
            }
    });
    return sum;
}

TEST(Presets, FoundInTheBuildTreeAndInstalled) {
    const std::vector<Preset> built =
        PresetsBeside(std::string(ONDARA_BUILD_DIR) + "/settings/ondara");
    std::vector<std::string> names;
    for (const Preset& preset : built)
        names.push_back(preset.name);
    for (const char* name :
         {"single-source", "two-sources", "double-slit", "single-slit", "obstacle", "lens", "ramp",
          "parabolic-mirror", "resonant-box", "waveguide", "two-sources-antiphase", "beats",
          "doppler", "mach-cone", "phased-array"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_GE(built.size(), 17u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    char folder[] = "/tmp/ondara-prefix-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path prefix = folder;
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/ondara/setups");
    fs::copy_file(built.front().path,
                  prefix / "share/ondara/setups" / (built.front().name + ".ondara"));
    std::ofstream(prefix / "share/ondara/setups/notes.txt") << "not a setup";
    const std::vector<Preset> installed = PresetsBeside((prefix / "bin/ondara").string());
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].name, built.front().name);
    EXPECT_EQ(installed[0].path,
              (prefix / "share/ondara/setups" / (built.front().name + ".ondara")).string());
    fs::remove_all(prefix);
}

// Every preset opens and has waves from its first tables; open water ends in an absorbing
// layer, and the closed box has none.
TEST(Presets, EachRunsAtOnceWithAbsorbingEdgesWhereOpen) {
    for (const Preset& preset : PresetsBeside(std::string(ONDARA_BUILD_DIR) + "/settings/ondara")) {
        SCOPED_TRACE(preset.name);
        const Scene scene = OpenPreset(preset.name);
        ASSERT_FALSE(scene.sources.empty());
        const SceneSurface surface = RunHeld(scene, 60);
        double energy = 0;
        for (float value : surface.values)
            energy += double(value) * value;
        EXPECT_GT(energy, 1.0);
        EXPECT_TRUE(std::isfinite(energy));
        const int32_t midX = scene.Columns() / 2, midY = scene.Rows() / 2;
        const float inside = scene.BaseFriction(midY, midX);
        EXPECT_LT(inside, 1.0f);
        const float edge = scene.BaseFriction(midY, 0);
        if (preset.name == "resonant-box") {
            EXPECT_EQ(edge, inside);
        } else {
            EXPECT_LT(edge, inside - 0.05f);
            EXPECT_LT(scene.BaseFriction(0, midX), inside - 0.05f);
        }
    }
}

// Two sources in phase: along a far column the waves cancel where the paths differ by half a
// wavelength and add where they differ by a whole one.
TEST(Presets, TwoSourcesFringesWhereThePathDifferencePredicts) {
    const Scene scene = OpenPreset("two-sources");
    ASSERT_EQ(scene.sources.size(), 2u);
    const SceneSource a = scene.sources[0], b = scene.sources[1];
    const double lambda =
        2 * std::numbers::pi / WaveNumber(scene.settings.tensionConstant, a.period);
    const std::vector<double> intensity = Intensity(scene, 900, 2 * a.period);
    const int32_t column = 200;
    auto at = [&](int32_t y) {
        return intensity[static_cast<size_t>(y) * scene.Columns() + column];
    };
    auto difference = [&](double y) {
        return std::hypot(column - a.x, y - a.y) - std::hypot(column - b.x, y - b.y);
    };
    const double middle = (a.y + b.y) / 2.0;
    // Each dark fringe: the row where the path difference is (m + ½) λ, by bisection.
    for (int32_t m : {-2, -1, 0, 1}) {
        const double wanted = (m + 0.5) * lambda;
        double low = 0, high = scene.settings.dimensionY;
        for (int i = 0; i < 60; ++i) {
            const double y = (low + high) / 2;
            (difference(y) < wanted ? low : high) = y;
        }
        const double dark = low;
        SCOPED_TRACE("fringe " + std::to_string(m) + " at row " + std::to_string(dark));
        ASSERT_GT(dark, 45);
        ASSERT_LT(dark, scene.settings.dimensionY - 45);
        // The darkest row near it, and the bright rows on either side (a whole λ apart in path).
        int32_t darkest = static_cast<int32_t>(dark) - 6;
        for (int32_t y = darkest; y <= static_cast<int32_t>(dark) + 6; ++y)
            if (at(y) < at(darkest))
                darkest = y;
        EXPECT_NEAR(darkest, dark, 2.0);
        EXPECT_LT(at(darkest), 0.2 * at(static_cast<int32_t>(std::lround(middle))));
    }
}

// The focus: the brightest cell along the axis behind the lens or before the mirror.
int32_t BrightestAlong(const std::vector<double>& intensity, const Scene& scene, int32_t row,
                       int32_t first, int32_t last) {
    int32_t best = first;
    for (int32_t x = first; x <= last; ++x)
        if (intensity[static_cast<size_t>(row) * scene.Columns() + x] >
            intensity[static_cast<size_t>(row) * scene.Columns() + best])
            best = x;
    return best;
}

// The lens: its faces read off the tension map; the focus is the point of the axis to which
// every row's optical path (n inside, 1 outside) is the same.
TEST(Presets, TheLensFocusesWhereEqualPathsPutTheFocus) {
    const Scene scene = OpenPreset("lens");
    const int32_t period = scene.sources.front().period;
    const float outside = TensionAt(scene, scene.Rows() / 2, 5);
    struct Row {
        int32_t y;
        double front, back;
    };
    std::vector<Row> rows;
    float glass = outside;
    for (int32_t y = 0; y < scene.Rows(); ++y) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < scene.Columns(); ++x) {
            const float tension = TensionAt(scene, y, x);
            if (tension > 0 && tension < outside - 0.05f) {
                glass = tension;
                last = x;
                if (first < 0)
                    first = x;
            }
        }
        if (first >= 0)
            rows.push_back({y, first - 0.5, last + 0.5});
    }
    ASSERT_GT(rows.size(), 100u);
    const double axis = (rows.front().y + rows.back().y) / 2.0;
    const double n = WaveNumber(glass, period) / WaveNumber(outside, period);
    const double vertex =
        std::max_element(rows.begin(), rows.end(), [](const Row& p, const Row& q) {
            return p.back < q.back;
        })->back;
    double focus = 0, bestSpread = INFINITY;
    for (double f = vertex + 5; f < scene.Columns(); f += 0.1) {
        double sum = 0, squares = 0;
        for (const Row& row : rows) {
            const double path = n * (row.back - row.front) + std::hypot(f - row.back, row.y - axis);
            sum += path;
            squares += path * path;
        }
        const double spread = squares / rows.size() - (sum / rows.size()) * (sum / rows.size());
        if (spread < bestSpread) {
            bestSpread = spread;
            focus = f;
        }
    }
    const std::vector<double> intensity = Intensity(scene, 1500, 2 * period);
    const int32_t found = BrightestAlong(intensity, scene, static_cast<int32_t>(std::lround(axis)),
                                         static_cast<int32_t>(vertex) + 5, scene.Columns() - 45);
    EXPECT_NEAR(found, focus, 3.0) << "n " << n << ", vertex " << vertex;
}

// The mirror: a parabola fitted to the wall's face, x = a + b (y − c)²; its focus lies 1/(4b)
// before its vertex.
TEST(Presets, TheParabolicMirrorFocusesAtItsFocus) {
    const Scene scene = OpenPreset("parabolic-mirror");
    std::vector<std::pair<double, double>> face; // (y, x)
    for (int32_t y = 0; y < scene.Rows(); ++y)
        for (int32_t x = 0; x < scene.Columns(); ++x)
            if (scene.IsWall(y, x)) {
                face.emplace_back(y, x);
                break;
            }
    ASSERT_GT(face.size(), 200u);
    double axis = 0;
    for (const auto& [y, x] : face)
        axis += y;
    axis /= face.size();
    // Least squares for x = a + b u, u = (y − axis)².
    double su = 0, sx = 0, suu = 0, sux = 0;
    for (const auto& [y, x] : face) {
        const double u = (y - axis) * (y - axis);
        su += u, sx += x, suu += u * u, sux += u * x;
    }
    const double count = static_cast<double>(face.size());
    const double b = (count * sux - su * sx) / (count * suu - su * su);
    const double a = (sx - b * su) / count;
    ASSERT_LT(b, 0);
    const double focus = a + 1 / (4 * b);
    const int32_t period = scene.sources.front().period;
    const std::vector<double> intensity = Intensity(scene, 1600, 2 * period);
    const int32_t found = BrightestAlong(intensity, scene, static_cast<int32_t>(std::lround(axis)),
                                         scene.sources.front().x + 60, static_cast<int32_t>(a) - 5);
    EXPECT_NEAR(found, focus, 3.0) << "vertex " << a;
}

// The closed box: of its modes sin(mπx/X) sin(nπy/Y), the one whose frequency is the source's
// holds most of the standing wave once the box has rung up.
TEST(Presets, TheResonantBoxRingsInItsMode) {
    const Scene scene = OpenPreset("resonant-box");
    const int32_t period = scene.sources.front().period;
    const double omega = 2 * std::numbers::pi / period;
    const double dimX = scene.settings.dimensionX, dimY = scene.settings.dimensionY;
    int32_t modeX = 1, modeY = 1;
    for (int32_t m = 1; m <= 30; ++m)
        for (int32_t k = 1; k <= 30; ++k) {
            auto miss = [&](int32_t p, int32_t q) {
                return std::fabs(Omega(scene.settings.tensionConstant, p * std::numbers::pi / dimX,
                                       q * std::numbers::pi / dimY) -
                                 omega);
            };
            if (miss(m, k) < miss(modeX, modeY))
                modeX = m, modeY = k;
        }
    double projected = 0, total = 0;
    RunHeld(scene, 4000, 4000 - period, [&](Milieu2D& medium) {
        double dot = 0, norm = 0, field = 0;
        for (int32_t y = 1; y < dimY; ++y)
            for (int32_t x = 1; x < dimX; ++x) {
                const double shape = std::sin(modeX * std::numbers::pi * x / dimX) *
                                     std::sin(modeY * std::numbers::pi * y / dimY);
                const double value = medium.Valeur(y, x);
                dot += value * shape;
                norm += shape * shape;
                field += value * value;
            }
        projected += dot * dot / norm;
        total += field;
    });
    EXPECT_GT(projected / total, 0.6) << "mode " << modeX << ", " << modeY;
}

} // namespace

// The k in (0, π) where f(k) = 0, f rising through it.
template <typename F> double Root(F&& f) {
    double low = 1e-6, high = std::numbers::pi - 1e-6;
    for (int i = 0; i < 80; ++i) {
        const double k = (low + high) / 2;
        (f(k) < 0 ? low : high) = k;
    }
    return (low + high) / 2;
}

// The wavelength that carries most of a row between two columns: the peak of its spectrum over
// the long waves (wave numbers below 1.5, well under the grid's pitch).
double DominantWavelength(const SceneSurface& surface, const Scene& scene, int32_t row,
                          int32_t first, int32_t last) {
    const float* line = surface.values.data() + static_cast<size_t>(row) * scene.Columns();
    double best = 0, bestK = 0;
    for (double k = 0.05; k < 1.5; k += 0.0005) {
        double re = 0, im = 0;
        for (int32_t x = first; x <= last; ++x) {
            // A Hann window: the ends of the stretch add no leakage.
            const double hann =
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * (x - first) / (last - first));
            re += hann * line[x] * std::cos(k * x);
            im += hann * line[x] * std::sin(k * x);
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            bestK = k;
        }
    }
    return 2 * std::numbers::pi / bestK;
}

// A source moving at v: the waves ahead of it are shorter, those behind longer. Seen from the
// source, each wave keeps the source's frequency ω₀: ahead ω(k) − k·v = ω₀, behind
// ω(k) + k·v = ω₀, ω(k) the table's own dispersion; without dispersion the wavelengths are
// λ₀ ∓ v · period.
TEST(Presets, DopplerWavelengthsAheadAndBehindAsTheoryGives) {
    const Scene scene = OpenPreset("doppler");
    ASSERT_EQ(scene.sources.size(), 1u);
    const SceneSource source = scene.sources[0];
    const double tension = scene.settings.tensionConstant;
    const double speed = std::sqrt(tension * (1 + 2 * kDiagonal) / kDivisor);
    EXPECT_NEAR(source.vx, speed / 2, 0.1 * speed);
    constexpr int64_t kTables = 600;
    const double at = source.x + source.vx * kTables;
    ASSERT_LT(at, scene.settings.dimensionX - 160);
    const SceneSurface surface = RunHeld(scene, kTables);

    const double omega = 2 * std::numbers::pi / source.period;
    const double v = source.vx;
    const double ahead =
        2 * std::numbers::pi / Root([&](double k) { return Omega(tension, k, 0) - k * v - omega; });
    const double behind =
        2 * std::numbers::pi / Root([&](double k) { return Omega(tension, k, 0) + k * v - omega; });
    const double still = 2 * std::numbers::pi / WaveNumber(tension, source.period);

    const auto x = static_cast<int32_t>(at);
    const double measuredAhead = DominantWavelength(surface, scene, source.y, x + 10, x + 130);
    const double measuredBehind = DominantWavelength(surface, scene, source.y, x - 150, x - 15);
    EXPECT_NEAR(measuredAhead, ahead, 0.1 * ahead);
    EXPECT_NEAR(measuredBehind, behind, 0.1 * behind);
    EXPECT_NEAR(measuredAhead, still - v * source.period, 0.1 * (still - v * source.period));
    EXPECT_NEAR(measuredBehind, still + v * source.period, 0.1 * (still + v * source.period));
}

// Eight sources d apart, each Δφ behind the one above: the waves of all eight arrive in phase
// where Δφ = k · d · sin θ, θ below the axis, k the wave number in that direction.
TEST(Presets, ThePhasedArraySteersItsBeamWherePhasesPutIt) {
    const Scene scene = OpenPreset("phased-array");
    ASSERT_EQ(scene.sources.size(), 8u);
    const SceneSource first = scene.sources[0], second = scene.sources[1];
    const double pitch = second.y - first.y;
    double step = (first.phase - second.phase) * std::numbers::pi / 180;
    step = std::remainder(step, 2 * std::numbers::pi);
    const double tension = scene.settings.tensionConstant;
    const double omega = 2 * std::numbers::pi / first.period;
    double theta = std::asin(step / (WaveNumber(tension, first.period) * pitch));
    for (int i = 0; i < 5; ++i) { // the wave number of the direction itself
        const double k = Root([&](double k) {
            return Omega(tension, k * std::cos(theta), k * std::sin(theta)) - omega;
        });
        theta = std::asin(step / (k * pitch));
    }
    const double expected = theta * 180 / std::numbers::pi;
    ASSERT_GT(expected, 15);

    const std::vector<double> intensity = Intensity(scene, 650, 2 * first.period);
    const double cx = first.x;
    const double cy = (scene.sources.front().y + scene.sources.back().y) / 2.0;
    constexpr double kRadius = 150;
    auto sample = [&](double x, double y) {
        const auto x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
        const double fx = x - x0, fy = y - y0;
        auto at = [&](int32_t px, int32_t py) {
            return intensity[static_cast<size_t>(py) * scene.Columns() + px];
        };
        return (1 - fx) * (1 - fy) * at(x0, y0) + fx * (1 - fy) * at(x0 + 1, y0) +
               (1 - fx) * fy * at(x0, y0 + 1) + fx * fy * at(x0 + 1, y0 + 1);
    };
    double best = 0, bestAngle = 0;
    for (double angle = -60; angle <= 60; angle += 0.25) {
        const double a = angle * std::numbers::pi / 180;
        const double x = cx + kRadius * std::cos(a), y = cy + kRadius * std::sin(a);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < scene.Columns() - 1 && y < scene.Rows() - 1);
        const double value = sample(x, y);
        if (value > best) {
            best = value;
            bestAngle = angle;
        }
    }
    EXPECT_NEAR(bestAngle, expected, 3.0);
}
