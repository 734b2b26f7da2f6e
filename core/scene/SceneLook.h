#pragma once

// How a scene looks: the frame look a simulation window shows it with, and a batch run paints
// its pictures and movies with, so that both give the same frames of the same values.

#include <cstdint>
#include <memory>

#include "core/painter/FrameLook.h"

class Milieu2D;
struct Scene;

// The look of a scene put into its medium (ApplyScene), at a zoom (1..16): the settings'
// rendering mode, colours and scale slope, the scene's scale options, the medium's image plane,
// and as walls every cell of the active region whose tension is 0, a drawn wall and a map's
// alike. No cell is tinted. The tension plane must be held still meanwhile (the medium semaphore
// held, or the medium's thread held).
std::unique_ptr<FrameLook> LookOf(const Scene& scene, const Milieu2D& medium, int32_t zoom);
