#pragma once

// SceneEdit: one edit of a window's scene that can be undone and done again: a stroke (the
// walls and the painted medium of the cells it changed, before and after), the sources before
// and after (a source added, moved, edited or removed), or the waves a Clear took. It holds
// only what it changed, so that a hundred of them stay small.
//
// A plain value: no thread, no lock. Do and Undo put the edit into the scene and into the
// medium of that scene; the caller holds the medium semaphore (or has the propagation held).

#include <cstdint>
#include <vector>

#include "core/scene/Scene.h"

class Milieu2D;

// What a cell of the scene's medium is, walls and paint: a wall or not, and its painted tension
// and friction (Scene::kNotPainted where none).
struct CellMedium {
    bool wall = false;
    float tension = Scene::kNotPainted;
    float friction = Scene::kNotPainted;

    bool operator==(const CellMedium&) const = default;
};

struct CellChange {
    int32_t x = 0;
    int32_t y = 0;
    CellMedium before;
    CellMedium after;
};

CellMedium CellMediumOf(const Scene& scene, int32_t row, int32_t column);
// Sets the cell in the scene and in the medium: a wall has no tension and stands still (its
// value and velocity 0); otherwise the cell takes the painted tension and friction, or what the
// settings and the maps give. The caller holds the medium semaphore.
void ApplyCellMedium(Scene& scene, Milieu2D& medium, int32_t row, int32_t column,
                     const CellMedium& cell);

class SceneEdit {
public:
    enum class Kind : int32_t { Cells, Sources, Waves };

    static SceneEdit OfCells(std::vector<CellChange> changes);
    static SceneEdit OfSources(std::vector<SceneSource> before, std::vector<SceneSource> after);
    // A Clear: the waves it took (the medium's whole surface, as CaptureSurface gives it).
    static SceneEdit OfWaves(SceneSurface taken);

    Kind GetKind() const { return mKind; }
    // Nothing to undo: no cell changed, the sources are as they were.
    bool Empty() const;
    const std::vector<CellChange>& Cells() const { return mCells; }

    void Do(Scene& scene, Milieu2D& medium, SceneDrivers drivers) const;
    void Undo(Scene& scene, Milieu2D& medium, SceneDrivers drivers) const;

private:
    void Apply(bool forward, Scene& scene, Milieu2D& medium, SceneDrivers drivers) const;

    Kind mKind = Kind::Cells;
    std::vector<CellChange> mCells;
    std::vector<SceneSource> mSourcesBefore;
    std::vector<SceneSource> mSourcesAfter;
    SceneSurface mWaves;
};
