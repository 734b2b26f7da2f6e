#pragma once

// SimulationSettings: the fifteen values a simulation is built from, as the control panel holds
// them. A plain value with its defaults in one place: the panel, the simulation window, the
// setup file and the batch run all take the same value, and a copy is all they share.
//
// The enums keep the panel's numbers (0 constant, 1 map; 0 colour scale, 1 translucent image;
// 1, 2, 3 for the map slots), which messages and the debug console show. The rendering mode is
// the painter's own (core/painter/RenderingMode.h).

#include <cstdint>
#include <optional>

#include "core/painter/RenderingMode.h"
#include "support/Entry.h"

enum class ValueSource : int32_t { Constant = 0, Map = 1 };
// Which map the file panel chooses for; None until the user first presses a Choose button.
enum class MapSlot : int32_t { None = 0, Tension = 1, Friction = 2, Back = 3 };

struct SimulationSettings {
    static constexpr float kDefaultTension = 1.0f;
    static constexpr float kDefaultFriction = 1.0f;
    static constexpr int32_t kDefaultDimension = 256;
    static constexpr int32_t kDefaultZoom = 2;
    static constexpr int32_t kDefaultColor1 = 0x000000;
    static constexpr int32_t kDefaultColor2 = 0x00FFFF;
    static constexpr float kDefaultSlope = 0.07f;

    static constexpr float kMaxTension = 2.0f;
    static constexpr float kMaxFriction = 1.0f;
    static constexpr int32_t kMinDimension = 4;
    static constexpr int32_t kMaxDimension = 510;
    static constexpr int32_t kMinZoom = 1;
    static constexpr int32_t kMaxZoom = 16;

    float tensionConstant = kDefaultTension;
    float frictionConstant = kDefaultFriction;
    std::optional<entry_ref> tensionMap;
    std::optional<entry_ref> frictionMap;
    std::optional<entry_ref> backMap;
    MapSlot mapSlot = MapSlot::None;
    ValueSource tensionSource = ValueSource::Constant;
    ValueSource frictionSource = ValueSource::Constant;
    RenderingMode renderingMode = RenderingMode::ColorScale;
    int32_t dimensionX = kDefaultDimension;
    int32_t dimensionY = kDefaultDimension;
    int32_t zoom = kDefaultZoom;
    int32_t color1 = kDefaultColor1;
    int32_t color2 = kDefaultColor2;
    float scaleSlope = kDefaultSlope;

    bool operator==(const SimulationSettings&) const = default;

    // The accepted values; a NaN passes none of the float tests.
    static bool TensionAccepted(float tension) { return tension > 0 && tension <= kMaxTension; }
    static bool FrictionAccepted(float friction) {
        return friction > 0 && friction <= kMaxFriction;
    }
    static bool ZoomAccepted(int32_t zoom) {
        return static_cast<uint32_t>(zoom) - kMinZoom <= uint32_t(kMaxZoom - kMinZoom);
    }
    static bool DimensionAccepted(int32_t dimension) {
        return static_cast<uint32_t>(dimension) - kMinDimension <=
               uint32_t(kMaxDimension - kMinDimension);
    }
};
