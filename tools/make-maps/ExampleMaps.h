#pragma once

// The example maps that come with Ondara: pictures to pick as tension, friction and back maps.
// Each is computed from fixed formulas (no randomness), so every run writes the same pixels.
// Tension and friction maps are grey: the red component (value / 256) is what counts.

#include <memory>
#include <span>

#include "interface/Bitmap.h"

inline constexpr int kMapSize = 256;

struct ExampleMap {
    const char* fileName;
    std::unique_ptr<BBitmap> (*make)();
};

std::span<const ExampleMap> ExampleMaps();
