/*
 * An edit keeps both states of what it changed, and Do and Undo share one path, Apply, which picks
 * a state and writes it into the scene and the running medium together, so that the two stay in
 * step. Cell changes go through ApplyCellMedium one by one, sources are replaced as a whole list,
 * and waves are zeroed or copied back. The states are absolute, not differences, so a series of
 * edits must be undone newest first, or an older state overwrites a newer one.
 */
#include "core/scene/SceneEdit.h"

#include <utility>

#include "core/medium/Milieu2D.h"
#include "core/scene/SourceDriver.h"

CellMedium CellMediumOf(const Scene& scene, int32_t row, int32_t column) {
    return {scene.IsWall(row, column), scene.PaintedTension(row, column),
            scene.PaintedFriction(row, column)};
}

void ApplyCellMedium(Scene& scene, Milieu2D& medium, int32_t row, int32_t column,
                     const CellMedium& cell) {
    if (!scene.Contains(row, column))
        return;
    // Read before the setters overwrite it: the tests below compare the old state with the new
    // one.
    const CellMedium was = CellMediumOf(scene, row, column);
    scene.SetWall(row, column, cell.wall);
    scene.PaintTension(row, column, cell.tension);
    scene.PaintFriction(row, column, cell.friction);
    // Only what changed is written: a plane a map source left as it was stays so elsewhere.
    const int32_t at = row * kPlaneSide + column;
    // The scene is asked for the value, after the paint is set, because cell.friction may be
    // kNotPainted, which is a mark and not a friction.
    if (was.friction != cell.friction)
        medium.mFrictions[at] = scene.Friction(row, column);
    // Friction is dealt with before this return, so a stroke of friction alone leaves the tension,
    // value and velocity of a moving cell untouched.
    if (was.wall == cell.wall && was.tension == cell.tension)
        return;
    if (cell.wall) {
        // Paint under a wall is kept in the scene only: a wall painted with tension 0.5 still has
        // 0 in the medium, and 0.5 counts once the wall is gone.
        medium.mTensions[at] = 0.0f;
        if (!was.wall) {
            // With no tension, a moving cell would drift for ever.
            medium.SetValeur(row, column, 0.0f);
            medium.mVitesses[at] = 0.0f;
        }
    } else {
        medium.mTensions[at] = scene.Tension(row, column);
    }
}

SceneEdit SceneEdit::OfCells(std::vector<CellChange> changes) {
    SceneEdit edit;
    edit.mKind = Kind::Cells;
    edit.mCells = std::move(changes);
    return edit;
}

SceneEdit SceneEdit::OfSources(std::vector<SceneSource> before, std::vector<SceneSource> after) {
    SceneEdit edit;
    edit.mKind = Kind::Sources;
    edit.mSourcesBefore = std::move(before);
    edit.mSourcesAfter = std::move(after);
    return edit;
}

SceneEdit SceneEdit::OfWaves(SceneSurface taken) {
    SceneEdit edit;
    edit.mKind = Kind::Waves;
    edit.mWaves = std::move(taken);
    return edit;
}

bool SceneEdit::Empty() const {
    switch (mKind) {
    case Kind::Cells:
        // Compared entry by entry: a cell taken from A to B and back to A makes two entries that
        // differ, so that edit is not empty.
        for (const CellChange& change : mCells)
            if (change.before != change.after)
                return false;
        return true;
    case Kind::Sources:
        return mSourcesBefore == mSourcesAfter;
    case Kind::Waves:
        return false;
    }
    return true;
}

void SceneEdit::Do(Scene& scene, Milieu2D& medium, SceneDrivers drivers) const {
    Apply(true, scene, medium, drivers);
}

void SceneEdit::Undo(Scene& scene, Milieu2D& medium, SceneDrivers drivers) const {
    Apply(false, scene, medium, drivers);
}

void SceneEdit::Apply(bool forward, Scene& scene, Milieu2D& medium, SceneDrivers drivers) const {
    switch (mKind) {
    case Kind::Cells:
        // Backwards in reverse order: a cell changed twice ends as it first was.
        if (forward) {
            for (const CellChange& change : mCells)
                ApplyCellMedium(scene, medium, change.y, change.x, change.after);
        } else {
            for (auto it = mCells.rbegin(); it != mCells.rend(); ++it)
                ApplyCellMedium(scene, medium, it->y, it->x, it->before);
        }
        scene.Compact();
        return;
    case Kind::Sources:
        scene.sources = forward ? mSourcesAfter : mSourcesBefore;
        // With no hooks or driver given, only the scene's list changes.
        if (drivers.hooks != nullptr && drivers.sources != nullptr)
            drivers.sources->Set(*drivers.hooks, medium, scene.sources);
        return;
    case Kind::Waves: {
        // The stored waves are not looked at here: doing the edit again clears whatever waves
        // there are by then.
        if (forward) {
            // The whole plane, as Clear does: drops may have written beyond the active region.
            for (int32_t y = 0; y < kPlaneSide; ++y) {
                for (int32_t x = 0; x < kPlaneSide; ++x) {
                    medium.SetValeur(y, x, 0.0f);
                    medium.mVitesses[y * kPlaneSide + x] = 0.0f;
                }
            }
            return;
        }
        // The waves as Clear found them; the clock goes on where it is.
        const int32_t columns = medium.mDimensionX + 1;
        const int32_t rows = medium.mDimensionY + 1;
        const size_t cells = static_cast<size_t>(columns) * rows;
        // Tested before the first write, so a surface of another size changes nothing. Dimensions
        // of 256 × 256 need 257 × 257 = 66049 values, both edges included.
        if (mWaves.values.size() != cells || mWaves.velocities.size() != cells)
            return;
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t x = 0; x < columns; ++x) {
                // The stored surface is packed, with rows of `columns` values, while the medium's
                // rows are kPlaneSide apart, hence two different indexes.
                const size_t at = static_cast<size_t>(y) * columns + x;
                medium.SetValeur(y, x, mWaves.values[at]);
                medium.mVitesses[y * kPlaneSide + x] = mWaves.velocities[at];
            }
        }
        return;
    }
    }
}
