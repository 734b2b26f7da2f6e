#pragma once

// The presets as scenes: the classic experiments, each built from a few numbers (no
// randomness), so every build writes the same files. ondara-make-maps writes them as setup
// files; the program finds those (Presets.h), not these.
//
// Each has something to see from its first table: steady sources, in phase where there are
// several. Open water ends in an absorbing layer (the friction falls over the outer cells, as
// in the friction-absorbing-edges map), and the water itself keeps 255/256 of its velocity a
// table, a slow fade.

#include <vector>

#include "core/scene/Scene.h"

// The friction of open water, and the layer it falls in towards an open edge.
inline constexpr int32_t kAbsorbingLayer = 40;

// Which edges of a grid open onto more water (absorbing) rather than a wall (reflecting).
struct OpenEdges {
    bool left = true;
    bool right = true;
    bool top = true;
    bool bottom = true;
};

// A grey friction map of the grid's size: 255 inside, falling to 220 over kAbsorbingLayer
// cells towards each open edge.
ScenePicture AbsorbingFriction(int32_t columns, int32_t rows, OpenEdges open = {});

// Every preset, named, in the order the README shows them.
std::vector<Scene> PresetScenes();
