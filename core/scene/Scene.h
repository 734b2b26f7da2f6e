#pragma once

// Scene: everything one simulation is made of, apart from any window. The settings, the three
// pictures as pixels (with the names they came from), the walls the user drew, the sources,
// the probes and, optionally, the surface itself (value and velocity planes with the table
// count). A simulation window holds one and its tools edit it; a setup file stores one; a batch
// run runs one. A plain value, copied whole: no thread, no lock, no window.
//
// Cell planes of the scene cover the active region only, row-major: (dimensionY + 1) rows of
// (dimensionX + 1) cells, edges included. ApplyScene puts a scene into a medium of its size.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plane/Plane.h"
#include "core/scene/SimulationSettings.h"

class Milieu2D;
class SourceDriver;
class TableHooks;

// A picture as the map loaders read it: B_RGB32 words, row-major, opaque (0xFFRRGGBB, the top
// byte as the decoder gives it, which the image plane keeps).
struct ScenePicture {
    std::string name; // the leaf name of the file it came from
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    // 1 to kPlaneSide pixels a side, and every pixel there.
    bool IsValid() const;
    bool operator==(const ScenePicture&) const = default;
};

enum class SourceKind : int32_t { Point = 0, Line = 1 };

// A steady source: each table sets its cells to amplitude · sin(2π · T / period + phase), T the
// medium's table count, and their velocity to 0. One clock for all: sources of one period are
// in phase whenever they were added. A point drives its cell; a line drives every cell of the
// segment from (x, y) to (x2, y2), all in phase (a long one makes a plane wave). A source with a
// velocity is where (x, y) + v · T puts it, turned back at the grid's edges: the position
// follows the clock, so a reopened run goes on exactly.
struct SceneSource {
    static constexpr int32_t kMinPeriod = 4;
    static constexpr int32_t kMaxPeriod = 400;
    static constexpr int32_t kDefaultPeriod = 40;
    static constexpr float kAmplitude = 0.7f;
    static constexpr float kMinAmplitude = 0.05f;
    static constexpr float kMaxAmplitude = 2.0f;
    // 1.5 × the long waves' speed at tension 1, sqrt((1 + 2w) / (4 + 4w)) with w = 0.36: fast
    // enough for a Mach cone.
    static constexpr float kMaxSpeed = 0.84f;

    int32_t x = 0; // column
    int32_t y = 0; // row
    int32_t period = kDefaultPeriod;
    SourceKind kind = SourceKind::Point;
    int32_t x2 = 0; // a line's other end
    int32_t y2 = 0;
    float amplitude = kAmplitude;
    float phase = 0.0f; // degrees
    float vx = 0.0f;    // cells per table
    float vy = 0.0f;

    bool Moves() const { return vx != 0.0f || vy != 0.0f; }
    static bool PeriodAccepted(int32_t period) {
        return period >= kMinPeriod && period <= kMaxPeriod;
    }
    static bool AmplitudeAccepted(float amplitude) {
        return amplitude >= kMinAmplitude && amplitude <= kMaxAmplitude;
    }
    static bool PhaseAccepted(float phase) { return phase >= -360.0f && phase <= 360.0f; }
    static bool SpeedAccepted(float speed) { return speed >= -kMaxSpeed && speed <= kMaxSpeed; }

    bool operator==(const SceneSource&) const = default;
};

// A cell whose value is watched over time.
struct SceneProbe {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const SceneProbe&) const = default;
};

// A line of cells across which the time-averaged intensity (the mean of value² over the last
// `average` tables) is measured: from (x0, y0) to (x1, y1), both ends included.
struct SceneScreen {
    static constexpr int32_t kMinAverage = 1;
    static constexpr int32_t kMaxAverage = 2000;
    static constexpr int32_t kDefaultAverage = 200;

    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t average = kDefaultAverage;

    // The cells along the line, one per step of the longer axis, from (x0, y0) on.
    std::vector<std::pair<int32_t, int32_t>> Cells() const;
    bool operator==(const SceneScreen&) const = default;
};

// The waves: every cell of the active region, and the tables run so far.
struct SceneSurface {
    int64_t tableCount = 0;
    std::vector<float> values;
    std::vector<float> velocities;

    bool operator==(const SceneSurface&) const = default;
};

struct Scene {
    static constexpr int32_t kMaxSources = 64;
    static constexpr int32_t kMaxProbes = 8;
    static constexpr int32_t kMaxScreens = 4;
    static constexpr float kNotPainted = -1.0f;

    // What the window's title names: a preset's or a file's name; empty for a scene made in
    // the panel.
    std::string name;
    SimulationSettings settings;
    // The pictures the settings' map sources and mode read; none where no picture was read.
    std::optional<ScenePicture> tensionMap;
    std::optional<ScenePicture> frictionMap;
    std::optional<ScenePicture> backMap;
    // 1 where the user drew a wall (tension 0), per cell of the active region; empty: none.
    std::vector<uint8_t> walls;
    // The medium the user painted, per cell of the active region: a tension and a friction, or
    // kNotPainted where the cell has what the settings and the maps give it; empty: none.
    std::vector<float> paintedTension;
    std::vector<float> paintedFriction;
    std::vector<SceneSource> sources;
    std::vector<SceneProbe> probes;
    std::vector<SceneScreen> screens;
    std::optional<SceneSurface> surface;
    // How the colour scale shows values: past its ends it wraps round (the default) or stops;
    // its contrast is ×2^contrastStep, -2 to 2 (×¼ to ×4).
    static constexpr int32_t kMinContrastStep = -2;
    static constexpr int32_t kMaxContrastStep = 2;
    bool scaleStops = false;
    int32_t contrastStep = 0;

    int32_t Columns() const { return settings.dimensionX + 1; }
    int32_t Rows() const { return settings.dimensionY + 1; }
    int32_t CellCount() const { return Columns() * Rows(); }
    // Cells are given as (row, column), as the medium takes them: row y, column x.
    bool Contains(int32_t row, int32_t column) const {
        return row >= 0 && column >= 0 && row < Rows() && column < Columns();
    }

    bool IsWall(int32_t row, int32_t column) const;
    // Marks or clears one wall cell; false when it already was as asked or lies outside.
    bool SetWall(int32_t row, int32_t column, bool wall);
    bool HasWalls() const;

    // What the settings and the maps give a cell, before any wall: the constant, or the map's
    // red component / 256 tiled over the grid; 0 where a map source has no picture (as the
    // medium is left when its map cannot be read).
    float BaseTension(int32_t row, int32_t column) const;
    float BaseFriction(int32_t row, int32_t column) const;

    // What the user painted on a cell, or kNotPainted.
    float PaintedTension(int32_t row, int32_t column) const;
    float PaintedFriction(int32_t row, int32_t column) const;
    // Paints a cell's tension or friction (kNotPainted gives back the base); false when it
    // already was as asked or lies outside.
    bool PaintTension(int32_t row, int32_t column, float tension);
    bool PaintFriction(int32_t row, int32_t column, float friction);
    bool HasPaint() const;
    // Empties the wall and paint planes that hold nothing, so that a scene whose edits were
    // all taken back is the scene it was.
    void Compact();
    // What the cell's medium is, walls aside: the painted value where there is one, the base
    // otherwise.
    float Tension(int32_t row, int32_t column) const;
    float Friction(int32_t row, int32_t column) const;

    bool operator==(const Scene&) const = default;
};

// Puts the scene into a medium of its dimensions: the tension, friction and image planes, the
// painted medium, the walls, the surface with its table count when the scene has one (values and
// velocities otherwise as they are, and the table count 0) and, given the drivers, the sources. All
// of it under one hold of the medium semaphore, so that no table sees half a scene and the sources
// drive the first table after it: call it from any thread but the medium's own, without holding the
// semaphore.
struct SceneDrivers {
    TableHooks* hooks = nullptr;
    SourceDriver* sources = nullptr;
};
void ApplyScene(const Scene& scene, Milieu2D& medium, SceneDrivers drivers = {});

// The medium's surface as a scene keeps it. The caller holds the medium semaphore (or has the
// propagation held), so that no table runs meanwhile.
SceneSurface CaptureSurface(const Milieu2D& medium);
