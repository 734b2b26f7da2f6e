/*
 * Reads and edits a scene's cell planes, and moves scenes into and out of a medium. A cell's
 * tension or friction is resolved in layers: the constant or tiled map, then paint, then walls,
 * which set the tension to 0. ApplyScene writes those layers into the medium in that order,
 * followed by the surface, the clock and the sources; CaptureSurface reads the surface and clock
 * back. Wall and paint planes are allocated at the first real edit, and Compact drops them once
 * they hold nothing.
 */
#include "core/scene/Scene.h"

#include <algorithm>
#include <cassert>

#include "core/medium/Milieu2D.h"
#include "core/scene/SourceDriver.h"

namespace {

// A map pixel as the medium reads it: its red component / 256.
float RedOf(uint32_t word) {
    // Red is bits 16 to 23: 0xFF804020 gives 128 / 256 = 0.5. The highest result is 255 / 256, so
    // a map never reaches 1.
    return static_cast<float>((word >> 16) & 0xff) / 256.0f;
}

// The picture's pixel for a cell: the picture repeats over a larger grid.
uint32_t TiledPixel(const ScenePicture& picture, int32_t row, int32_t column) {
    // The picture must have passed IsValid, or the remainders could divide by 0. In a picture 100
    // wide, column 250 reads pixel column 50.
    return picture
        .pixels[static_cast<size_t>(row % picture.height) * picture.width + column % picture.width];
}

float BaseOf(ValueSource source, float constant, const std::optional<ScenePicture>& map,
             int32_t row, int32_t column) {
    if (source == ValueSource::Constant)
        return constant;
    return map && map->IsValid() ? RedOf(TiledPixel(*map, row, column)) : 0.0f;
}

} // namespace

bool ScenePicture::IsValid() const {
    // The sides are checked before the product, so negative sizes never reach the casts to size_t.
    return width >= 1 && height >= 1 && width <= kPlaneSide && height <= kPlaneSide &&
           pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
}

std::vector<std::pair<int32_t, int32_t>> SceneScreen::Cells() const {
    // Widened first, so that ends far apart can't overflow the subtraction.
    const int64_t dx = int64_t(x1) - x0;
    const int64_t dy = int64_t(y1) - y0;
    const int64_t steps = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    std::vector<std::pair<int32_t, int32_t>> cells;
    cells.reserve(static_cast<size_t>(steps + 1));
    // Rounded halfway up, so the same line always gives the same cells.
    const auto along = [steps](int32_t from, int64_t delta, int64_t i) {
        // Both ends on one cell give that cell alone, and no division by 0.
        if (steps == 0)
            return from;
        // Adding half a step with the sign of delta makes the truncating division round to the
        // nearest cell, halves going away from the start. From (0, 0) to (4, 2) the rows are 0, 1,
        // 1, 2, 2: at i = 1, (2 · 1 · 2 + 4) / 8 = 1.
        const int64_t scaled = delta * i * 2 + (delta >= 0 ? steps : -steps);
        return static_cast<int32_t>(from + scaled / (2 * steps));
    };
    for (int64_t i = 0; i <= steps; ++i)
        cells.emplace_back(along(x0, dx, i), along(y0, dy, i));
    return cells;
}

bool Scene::IsWall(int32_t row, int32_t column) const {
    if (walls.empty() || !Contains(row, column))
        return false;
    // The index assumes that a wall plane which isn't empty has the size of the current grid.
    return walls[static_cast<size_t>(row) * Columns() + column] != 0;
}

bool Scene::SetWall(int32_t row, int32_t column, bool wall) {
    // Clearing a cell while the plane is empty ends here, so only a first real wall allocates it.
    if (!Contains(row, column) || IsWall(row, column) == wall)
        return false;
    if (walls.empty())
        walls.assign(static_cast<size_t>(CellCount()), 0);
    walls[static_cast<size_t>(row) * Columns() + column] = wall ? 1 : 0;
    return true;
}

bool Scene::HasWalls() const {
    return std::any_of(walls.begin(), walls.end(), [](uint8_t cell) { return cell != 0; });
}

namespace {

float PaintedOf(const Scene& scene, const std::vector<float>& plane, int32_t row, int32_t column) {
    // A plane of another size, the empty one included, counts as not painted at all rather than
    // being indexed.
    if (plane.size() != static_cast<size_t>(scene.CellCount()) || !scene.Contains(row, column))
        return Scene::kNotPainted;
    return plane[static_cast<size_t>(row) * scene.Columns() + column];
}

bool PaintOf(Scene& scene, std::vector<float>& plane, int32_t row, int32_t column, float value) {
    // Also ends an erase on an empty plane before anything is allocated.
    if (!scene.Contains(row, column) || PaintedOf(scene, plane, row, column) == value)
        return false;
    // A plane that doesn't match the grid is replaced whole, and whatever paint it held is
    // dropped.
    if (plane.size() != static_cast<size_t>(scene.CellCount()))
        plane.assign(static_cast<size_t>(scene.CellCount()), Scene::kNotPainted);
    plane[static_cast<size_t>(row) * scene.Columns() + column] = value;
    return true;
}

bool Painted(const std::vector<float>& plane) {
    return std::any_of(plane.begin(), plane.end(),
                       [](float cell) { return cell != Scene::kNotPainted; });
}

} // namespace

float Scene::PaintedTension(int32_t row, int32_t column) const {
    return PaintedOf(*this, paintedTension, row, column);
}

float Scene::PaintedFriction(int32_t row, int32_t column) const {
    return PaintedOf(*this, paintedFriction, row, column);
}

bool Scene::PaintTension(int32_t row, int32_t column, float tension) {
    return PaintOf(*this, paintedTension, row, column, tension);
}

bool Scene::PaintFriction(int32_t row, int32_t column, float friction) {
    return PaintOf(*this, paintedFriction, row, column, friction);
}

bool Scene::HasPaint() const {
    return Painted(paintedTension) || Painted(paintedFriction);
}

// Scenes compare their planes member by member, so a plane of zeros or of kNotPainted would differ
// from an empty one though both mean the same.
void Scene::Compact() {
    if (!HasWalls())
        walls.clear();
    if (!Painted(paintedTension))
        paintedTension.clear();
    if (!Painted(paintedFriction))
        paintedFriction.clear();
}

float Scene::Tension(int32_t row, int32_t column) const {
    const float painted = PaintedTension(row, column);
    // kNotPainted is a marker rather than a value, so a painted 0 still overrides the base.
    return painted != kNotPainted ? painted : BaseTension(row, column);
}

float Scene::Friction(int32_t row, int32_t column) const {
    const float painted = PaintedFriction(row, column);
    return painted != kNotPainted ? painted : BaseFriction(row, column);
}

float Scene::BaseTension(int32_t row, int32_t column) const {
    return BaseOf(settings.tensionSource, settings.tensionConstant, tensionMap, row, column);
}

float Scene::BaseFriction(int32_t row, int32_t column) const {
    return BaseOf(settings.frictionSource, settings.frictionConstant, frictionMap, row, column);
}

void ApplyScene(const Scene& scene, Milieu2D& medium, SceneDrivers drivers) {
    // The loops below take their bounds from the scene, so they stay within the medium's active
    // region only if the sizes agree.
    assert(medium.mDimensionX == scene.settings.dimensionX &&
           medium.mDimensionY == scene.settings.dimensionY);
    const SimulationSettings& settings = scene.settings;
    const int32_t columns = scene.Columns();
    const int32_t rows = scene.Rows();
    const bool tensionMap = settings.tensionSource == ValueSource::Map && scene.tensionMap &&
                            scene.tensionMap->IsValid();
    const bool frictionMap = settings.frictionSource == ValueSource::Map && scene.frictionMap &&
                             scene.frictionMap->IsValid();
    const bool backMap = settings.renderingMode == RenderingMode::TranslucentImage &&
                         scene.backMap && scene.backMap->IsValid();
    const size_t cells = static_cast<size_t>(scene.CellCount());
    // Tested once here, so the loop can index the paint directly; a plane of the wrong size is
    // ignored, as in PaintedOf.
    const bool paintedTension = scene.paintedTension.size() == cells;
    const bool paintedFriction = scene.paintedFriction.size() == cells;

    // One hold of the semaphore for the whole scene: no table runs on half of it, and the
    // sources start with the first table after it.
    acquire_sem(medium.mSem);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            // The medium's rows are kPlaneSide apart, the scene's only as long as the active
            // region, so each cell needs two indices: this one and `at` below.
            const int32_t cell = y * kPlaneSide + x;
            // A constant fills the plane, a picture its cells, and a map source without a
            // picture leaves the plane as it was.
            if (settings.tensionSource == ValueSource::Constant)
                medium.mTensions[cell] = settings.tensionConstant;
            if (settings.frictionSource == ValueSource::Constant)
                medium.mFrictions[cell] = settings.frictionConstant;
            if (tensionMap)
                medium.mTensions[cell] = RedOf(TiledPixel(*scene.tensionMap, y, x));
            if (frictionMap)
                medium.mFrictions[cell] = RedOf(TiledPixel(*scene.frictionMap, y, x));
            // The image plane is indexed column first, unlike the tension and friction planes.
            if (backMap)
                medium.mImage[x * kPlaneSide + y] = TiledPixel(*scene.backMap, y, x);
            // The painted medium lies over the maps; the walls over everything.
            const size_t at = static_cast<size_t>(y) * columns + x;
            if (paintedTension && scene.paintedTension[at] != Scene::kNotPainted)
                medium.mTensions[cell] = scene.paintedTension[at];
            if (paintedFriction && scene.paintedFriction[at] != Scene::kNotPainted)
                medium.mFrictions[cell] = scene.paintedFriction[at];
            // Comes last so that neither map nor paint can reopen a wall. The cell's friction is
            // left as the layers above set it.
            if (scene.IsWall(y, x))
                medium.mTensions[cell] = 0.0f;
        }
    }
    // Both planes must match the grid, or neither is written; the table count below is still taken
    // from the surface.
    if (scene.surface && scene.surface->values.size() == cells &&
        scene.surface->velocities.size() == cells) {
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t x = 0; x < columns; ++x) {
                const size_t at = static_cast<size_t>(y) * columns + x;
                medium.SetValeur(y, x, scene.surface->values[at]);
                medium.mVitesses[y * kPlaneSide + x] = scene.surface->velocities[at];
            }
        }
    }
    // The scene's clock: the sources' phase follows it, so a scene starts at its own table,
    // whatever the medium's thread ran before it was put in.
    medium.mTableCount.store(scene.surface ? scene.surface->tableCount : 0,
                             std::memory_order_release);
    // Handed over after the clock is set and before the semaphore is released, so no table can run
    // between the two. Without both drivers, the medium's sources are not touched.
    if (drivers.hooks != nullptr && drivers.sources != nullptr)
        drivers.sources->Set(*drivers.hooks, medium, scene.sources);
    release_sem(medium.mSem);
}

// The counterpart of ApplyScene's surface step: it packs the active region out of the wider
// planes. The table count belongs with the waves, since the sources' phase follows it when the
// scene is put back.
SceneSurface CaptureSurface(const Milieu2D& medium) {
    SceneSurface surface;
    const int32_t columns = medium.mDimensionX + 1;
    const int32_t rows = medium.mDimensionY + 1;
    surface.tableCount = medium.mTableCount.load(std::memory_order_acquire);
    surface.values.resize(static_cast<size_t>(columns) * rows);
    surface.velocities.resize(surface.values.size());
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            const size_t at = static_cast<size_t>(y) * columns + x;
            surface.values[at] = medium.Valeur(y, x);
            surface.velocities[at] = medium.mVitesses[y * kPlaneSide + x];
        }
    }
    return surface;
}
