#include "setup/PresetScenes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kInside = 255, kEdge = 220;
// What a map gives for tension 1 (its red component is at most 255).
constexpr uint32_t kFullRed = 255;

uint32_t Grey(double level) {
    const auto value = static_cast<uint32_t>(std::clamp(std::lround(level), 0L, 255L));
    return value << 16 | value << 8 | value;
}

ScenePicture Paint(const char* name, int32_t columns, int32_t rows,
                   const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    ScenePicture picture;
    picture.name = name;
    picture.width = columns;
    picture.height = rows;
    picture.pixels.resize(static_cast<size_t>(columns) * rows);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            picture.pixels[static_cast<size_t>(y) * columns + x] = 0xff000000u | pixel(x, y);
    return picture;
}

// A grid of open water at tension 1 (as a map gives it: 255/256), shown at zoom 2.
Scene Water(const char* name, int32_t dimensionX, int32_t dimensionY, OpenEdges open = {}) {
    Scene scene;
    scene.name = name;
    scene.settings.dimensionX = dimensionX;
    scene.settings.dimensionY = dimensionY;
    scene.settings.zoom = 2;
    scene.settings.tensionConstant = kFullRed / 256.0f;
    scene.settings.frictionSource = ValueSource::Map;
    scene.frictionMap = AbsorbingFriction(scene.Columns(), scene.Rows(), open);
    return scene;
}

// A tension map of the grid's size from a tension per cell.
void SetTension(Scene& scene, const std::function<double(int32_t, int32_t)>& tension) {
    scene.settings.tensionSource = ValueSource::Map;
    scene.settings.mapSlot = MapSlot::Tension;
    scene.tensionMap = Paint("tension.png", scene.Columns(), scene.Rows(),
                             [&](int32_t x, int32_t y) { return Grey(tension(x, y) * 256); });
}

// A plane wave: a line source down column x from row first to row last. A held line sends back
// what a screen reflects onto it; at 0.3 the standing wave between them stays within the colour
// scale.
void PlaneWave(Scene& scene, int32_t x, int32_t first, int32_t last, int32_t period) {
    SceneSource line{x, first, period};
    line.amplitude = 0.3f;
    line.kind = SourceKind::Line;
    line.x2 = x;
    line.y2 = last;
    scene.sources.push_back(line);
}

void Wall(Scene& scene, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            scene.SetWall(y, x, true);
}

// A wall across the grid at columns x..x+2, open in the given row ranges [top, bottom).
void Screen(Scene& scene, int32_t x, std::initializer_list<std::pair<int32_t, int32_t>> openings) {
    for (int32_t y = 0; y <= scene.settings.dimensionY; ++y) {
        const bool open = std::any_of(openings.begin(), openings.end(), [y](const auto& range) {
            return y >= range.first && y < range.second;
        });
        if (!open)
            Wall(scene, x, y, x + 2, y);
    }
}

// The table's dispersion along a grid axis: the wave number of a wave of the given period at
// the given tension (the nine-point neighbourhood, then the velocity and value passes).
double WaveNumber(double tension, int32_t period) {
    constexpr double kDiagonal = 0.36f;
    constexpr double kDivisor = 4 + 4 * kDiagonal;
    const double omega = 2 * std::numbers::pi / period;
    const double laplacian = 2 * (std::cos(omega) - 1) / tension;
    return std::acos((kDivisor * (laplacian + 1) - 2) / (2 + 4 * kDiagonal));
}

Scene SingleSource() {
    Scene scene = Water("single-source", 256, 256);
    scene.sources = {{128, 128, 20}};
    // Two probes a few wavelengths apart on a ray: the period, and the speed from their lag.
    scene.probes = {{160, 128}, {176, 128}};
    return scene;
}

Scene TwoSources() {
    Scene scene = Water("two-sources", 256, 256);
    scene.sources = {{64, 112, 16}, {64, 144, 16}};
    // The fringes across the far side, and a probe on the bright middle one and on a dark one.
    scene.screens = {{200, 40, 200, 216, 200}};
    scene.probes = {{200, 128}, {200, 110}};
    return scene;
}

Scene DoubleSlit() {
    Scene scene = Water("double-slit", 320, 256);
    Screen(scene, 120, {{108, 116}, {140, 148}});
    PlaneWave(scene, 30, 4, 252, 12);
    scene.screens = {{260, 40, 260, 216, 200}};
    scene.probes = {{100, 128}, {260, 128}};
    return scene;
}

Scene SingleSlit() {
    Scene scene = Water("single-slit", 320, 256);
    Screen(scene, 120, {{116, 140}});
    PlaneWave(scene, 30, 4, 252, 12);
    // An arc would follow the angle; a line far enough behind shows the same minima.
    scene.screens = {{270, 40, 270, 216, 200}};
    scene.probes = {{100, 128}, {270, 128}};
    return scene;
}

Scene Grating() {
    Scene scene = Water("grating", 320, 256);
    Screen(scene, 100, {{86, 90}, {102, 106}, {118, 122}, {134, 138}, {150, 154}, {166, 170}});
    PlaneWave(scene, 30, 4, 252, 12);
    scene.screens = {{260, 40, 260, 216, 200}};
    scene.probes = {{260, 128}};
    return scene;
}

Scene Obstacle() {
    Scene scene = Water("obstacle", 320, 256);
    for (int32_t y = 0; y <= 256; ++y)
        for (int32_t x = 0; x <= 320; ++x)
            if (std::hypot(x - 140.0, y - 128.0) <= 20)
                scene.SetWall(y, x, true);
    PlaneWave(scene, 30, 4, 252, 16);
    // The shadow behind the obstacle, and the water beside it.
    scene.screens = {{220, 60, 220, 196, 200}};
    scene.probes = {{180, 128}, {180, 80}};
    return scene;
}

// A plano-convex lens of slow water: flat on the side the plane wave comes from, its other face
// the hyperbola that brings the whole wave to one point in the water behind it (every path to
// the focus takes the same time). A stop on either side lets only the lens's aperture through.
Scene Lens() {
    Scene scene = Water("lens", 360, 256);
    constexpr int32_t kPeriod = 12;
    constexpr double kOutside = kFullRed / 256.0, kGlass = 115 / 256.0;
    constexpr double kFlat = 110, kCentre = 128, kAperture = 100, kRim = 6, kFocalLength = 120;
    const double n = WaveNumber(kGlass, kPeriod) / WaveNumber(kOutside, kPeriod);
    // The sag u at height h: h² = 2f(n − 1)u + (n² − 1)u², from equal times to the focus.
    auto sag = [&](double h) {
        const double a = n * n - 1, b = 2 * kFocalLength * (n - 1);
        return (-b + std::sqrt(b * b + 4 * a * h * h)) / (2 * a);
    };
    const double vertex = kFlat + kRim + sag(kAperture);
    SetTension(scene, [&](int32_t x, int32_t y) {
        const double h = y + 0.5 - kCentre;
        if (std::fabs(h) > kAperture || x + 0.5 < kFlat)
            return kOutside;
        return x + 0.5 <= vertex - sag(std::fabs(h)) ? kGlass : kOutside;
    });
    const auto apertureTop = static_cast<int32_t>(kCentre - kAperture);
    const auto apertureBottom = static_cast<int32_t>(kCentre + kAperture);
    Wall(scene, 104, 0, 106, apertureTop - 1);
    Wall(scene, 104, apertureBottom, 106, 256);
    PlaneWave(scene, 30, 4, 252, kPeriod);
    // Along the axis through the focus, and a probe there.
    const auto focus = static_cast<int32_t>(std::lround(vertex + kFocalLength));
    scene.screens = {{static_cast<int32_t>(vertex) + 20, 128, 350, 128, 200}};
    scene.probes = {{focus, 128}, {80, 128}};
    return scene;
}

// Deep water on the left, shallowing to the right: the waves slow down, shorten and turn
// towards the shallows.
Scene Ramp() {
    Scene scene = Water("ramp", 400, 200);
    SetTension(scene, [](int32_t x, int32_t) {
        const double t = std::clamp((x - 120.0) / 240.0, 0.0, 1.0);
        return (kFullRed + (30.0 - kFullRed) * t) / 256.0;
    });
    scene.sources = {{60, 40, 20}};
    // The same period in deep water and in the shallows, where the waves are slower.
    scene.probes = {{100, 40}, {340, 100}};
    return scene;
}

// A parabola of wall opening to the left, its focus 100 cells before its vertex.
Scene ParabolicMirror() {
    Scene scene = Water("parabolic-mirror", 400, 300);
    constexpr double kVertex = 380, kCentre = 150, kFocalLength = 100, kHalfWidth = 140;
    for (int32_t y = 0; y <= 300; ++y) {
        const double h = y - kCentre;
        if (std::fabs(h) > kHalfWidth)
            continue;
        const auto x = static_cast<int32_t>(std::lround(kVertex - h * h / (4 * kFocalLength)));
        Wall(scene, x, y, x + 2, y);
    }
    PlaneWave(scene, 20, 24, 276, 12);
    // The focus, 100 cells before the vertex, and across it.
    scene.probes = {{280, 150}, {200, 150}};
    scene.screens = {{280, 100, 280, 200, 200}};
    return scene;
}

// A closed box (the grid's fixed edges) driven at the frequency of its (5, 3) mode: the
// tension is chosen so that the mode's period is the source's.
Scene ResonantBox() {
    Scene scene;
    scene.name = "resonant-box";
    scene.settings.dimensionX = 200;
    scene.settings.dimensionY = 120;
    scene.settings.zoom = 3;
    scene.settings.frictionConstant = 0.998f;
    constexpr int32_t kPeriod = 80, kModeX = 5, kModeY = 3;
    constexpr double kDiagonal = 0.36f;
    const double kx = kModeX * std::numbers::pi / 200, ky = kModeY * std::numbers::pi / 120;
    const double laplacian =
        (2 * std::cos(kx) + 2 * std::cos(ky) + 4 * kDiagonal * std::cos(kx) * std::cos(ky)) /
            (4 + 4 * kDiagonal) -
        1;
    const double omega = 2 * std::numbers::pi / kPeriod;
    scene.settings.tensionConstant = static_cast<float>(2 * (std::cos(omega) - 1) / laplacian);
    assert(SimulationSettings::TensionAccepted(scene.settings.tensionConstant));
    // At an antinode of the mode.
    scene.sources = {{20, 20, kPeriod}};
    // An antinode of the mode far from the source, and a nodal line.
    scene.probes = {{100, 60}, {80, 60}};
    return scene;
}

// A channel between two walls carries the waves of a source at its closed end, and lets them
// spread at its open one.
Scene Waveguide() {
    Scene scene = Water("waveguide", 320, 160);
    Wall(scene, 0, 60, 240, 62);
    Wall(scene, 0, 98, 240, 100);
    scene.sources = {{6, 80, 16}};
    scene.probes = {{120, 80}, {280, 80}};
    return scene;
}

// A plane wave at 45° onto slower water (tension 0.35): it bends towards the normal.
Scene Refraction() {
    Scene scene = Water("refraction", 320, 256);
    SetTension(scene, [](int32_t x, int32_t) { return x < 170 ? kFullRed / 256.0 : 90 / 256.0; });
    SceneSource line{10, 128, 14};
    line.amplitude = 0.3f;
    line.kind = SourceKind::Line;
    line.x2 = 136;
    line.y2 = 254;
    scene.sources.push_back(line);
    // One probe on either side of the boundary, where the wavelength changes.
    scene.probes = {{150, 128}, {200, 128}};
    return scene;
}

// The long waves' speed at a tension, cells per table.
double WaveSpeed(double tension) {
    constexpr double kDiagonal = 0.36f;
    return std::sqrt(tension * (1 + 2 * kDiagonal) / (4 + 4 * kDiagonal));
}

// A source moving right at half the waves' speed: shorter waves ahead of it, longer behind.
Scene Doppler() {
    Scene scene = Water("doppler", 480, 256);
    SceneSource source{100, 128, 30};
    source.vx = static_cast<float>(0.5 * WaveSpeed(scene.settings.tensionConstant));
    scene.sources.push_back(source);
    return scene;
}

// A source faster than its waves: they pile into a cone behind it, of half-angle asin(c / v).
Scene MachCone() {
    Scene scene = Water("mach-cone", 480, 256);
    SceneSource source{60, 128, 16};
    source.vx = static_cast<float>(1.4 * WaveSpeed(scene.settings.tensionConstant));
    scene.sources.push_back(source);
    return scene;
}

// Two sources half a period apart: still water along their mid-line, where they were loud.
Scene TwoSourcesAntiphase() {
    Scene scene = Water("two-sources-antiphase", 256, 256);
    scene.sources = {{64, 112, 16}, {64, 144, 16}};
    scene.sources[1].phase = 180.0f;
    return scene;
}

// Eight sources down a column, kPitch cells apart, each one behind the one above it by
// Δφ = 2π · d · sin θ / λ: the beam leaves at θ below the axis.
Scene PhasedArray() {
    Scene scene = Water("phased-array", 400, 320);
    constexpr int32_t kPeriod = 20, kPitch = 5, kCount = 8, kColumn = 60, kCentre = 160;
    constexpr double kAngle = 30; // degrees below the axis
    const double wavelength =
        2 * std::numbers::pi / WaveNumber(scene.settings.tensionConstant, kPeriod);
    const double step = 360 * kPitch * std::sin(kAngle * std::numbers::pi / 180) / wavelength;
    for (int32_t n = 0; n < kCount; ++n) {
        SceneSource source{kColumn, kCentre + (2 * n - (kCount - 1)) * kPitch / 2, kPeriod};
        source.phase = static_cast<float>(-std::fmod(n * step, 360.0));
        scene.sources.push_back(source);
    }
    return scene;
}

// Two sources of close periods, side by side: their sum swells and fades every
// 1 / (1/20 − 1/22) = 220 tables.
Scene Beats() {
    Scene scene = Water("beats", 256, 256);
    scene.sources = {{124, 128, 20}, {132, 128, 22}};
    return scene;
}

} // namespace

ScenePicture AbsorbingFriction(int32_t columns, int32_t rows, OpenEdges open) {
    return Paint("friction.png", columns, rows, [&](int32_t x, int32_t y) {
        int32_t edge = kAbsorbingLayer;
        if (open.left)
            edge = std::min(edge, x);
        if (open.right)
            edge = std::min(edge, columns - 1 - x);
        if (open.top)
            edge = std::min(edge, y);
        if (open.bottom)
            edge = std::min(edge, rows - 1 - y);
        if (edge >= kAbsorbingLayer)
            return Grey(kInside);
        const double t = static_cast<double>(kAbsorbingLayer - edge) / kAbsorbingLayer;
        return Grey(kInside - (kInside - kEdge) * t * std::sqrt(t));
    });
}

std::vector<Scene> PresetScenes() {
    return {SingleSource(), TwoSources(), TwoSourcesAntiphase(),
            Beats(),        DoubleSlit(), SingleSlit(),
            Grating(),      Obstacle(),   Lens(),
            Ramp(),         Refraction(), ParabolicMirror(),
            ResonantBox(),  Waveguide(),  Doppler(),
            MachCone(),     PhasedArray()};
}
