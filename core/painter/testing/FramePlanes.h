#pragma once

// The planes a frame is painted from, laid out as a medium holds them, and the frame source
// that paints them at a mode and zoom. Large: allocate it, do not put it on the stack.

#include <cstdint>

#include "core/painter/FramePainter.h"

struct FramePlanes {
    alignas(64) float values[kPlaneCells] = {};
    alignas(64) uint32_t image[kPlaneCells] = {};
    uint32_t table[256] = {};

    FrameSource Source(RenderingMode mode, int32_t horizontalZoom, int32_t verticalZoom) const {
        FrameSource source;
        source.values = values;
        source.image = image;
        source.colorTable = table;
        source.renderingMode = mode;
        source.horizontalZoom = horizontalZoom;
        source.verticalZoom = verticalZoom;
        return source;
    }
};
