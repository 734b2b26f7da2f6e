/*
 * Computes each pixel from the source alone, carrying nothing from one pixel to the next.
 * PaintFrame cuts each clip to the window and maps its pixels to cells; CellPixel then settles
 * what covers what: a wall hides everything, otherwise a tint is blended over ModePixel's colour.
 * ModePixel reads either the colour table or the image, in both cases steered by the value plane.
 */
#pragma once

// The painting rules written out pixel by pixel, the plainest way: for every pixel of every clip
// rectangle, find its cell, decide whether that cell is painted, and compute the cell's pixel
// from scratch. The tests hold the fast painter to it and the frame benchmark measures it.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"

namespace reference {

// A position outside the plane takes the nearest edge cell's value, so at a border the slope in
// ModePixel is taken between the edge cell and its one neighbour.
inline float LoadValue(const float* plane, int64_t row, int64_t column) {
    row = std::clamp<int64_t>(row, 0, kPlaneSide - 1);
    column = std::clamp<int64_t>(column, 0, kPlaneSide - 1);
    float& cell = const_cast<float&>(plane[row * kPlaneSide + column]);
    return std::atomic_ref<float>(cell).load(std::memory_order_relaxed);
}

// Casting a NaN or an out-of-range double to int is undefined, so those are settled first. The
// lower limit is one below INT32_MIN because anything above it, such as -2147483648.5, still
// truncates to a value that fits.
inline int32_t TruncateSaturated(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 2147483648.0)
        return INT32_MAX;
    if (x <= -2147483649.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

inline uint32_t ScalePixel(const FrameSource& source, int64_t row, int64_t column) {
    const int32_t step = std::clamp(source.scale.contrastStep, ScaleOptions::kMinContrastStep,
                                    ScaleOptions::kMaxContrastStep);
    const double contrast = step >= 0 ? double(1 << step) : 1.0 / double(1 << -step);
    const double v = LoadValue(source.values, row, column);
    // Value 0 lands on entry 128. At contrast 1, value 0.25 gives 64 + 128 = 192.
    const int32_t n = TruncateSaturated(v * 256.0 * contrast + 128.0);
    // Value 0.5 at contrast 1 gives n = 256: with stops it stays at entry 254, otherwise it wraps
    // to entry 0. Entry 255 is shown in neither case.
    if (source.scale.end == ScaleEnd::Stops)
        return source.colorTable[std::clamp(n, 0, 254)];
    int32_t index = n & 255;
    if (index == 255)
        index = 0;
    return source.colorTable[index];
}

// Each channel moved towards the tint's by its strength out of 256, rounded.
inline uint32_t Tinted(uint32_t pixel, uint32_t tint) {
    const uint32_t strength = tint >> 24;
    uint32_t out = pixel & 0xff000000u;
    for (int shift : {0, 8, 16}) {
        const uint32_t from = pixel >> shift & 0xff;
        const uint32_t to = tint >> shift & 0xff;
        // The division comes before the shift, so the rounded-down remainder cannot spill into the
        // channel below. From 100 towards 200 at strength 64: (19200 + 12800 + 128) / 256 = 125.
        out |= (from * (256 - strength) + to * strength + 128) / 256 << shift;
    }
    return out;
}

inline uint32_t ModePixel(const FrameSource& source, int64_t row, int64_t column) {
    if (source.renderingMode == RenderingMode::ColorScale)
        return ScalePixel(source, row, column);
    const float dxf =
        (LoadValue(source.values, row, column + 1) - LoadValue(source.values, row, column - 1)) *
        64.0f;
    const float dyf =
        (LoadValue(source.values, row + 1, column) - LoadValue(source.values, row - 1, column)) *
        64.0f;
    // The slope displaces the position looked up, by 32 cells for a difference of 0.5, and the
    // mask wraps it back into the plane instead of stopping at the edge.
    const int64_t x = (column + TruncateSaturated(dxf)) & kPlaneMask;
    const int64_t y = (row + TruncateSaturated(dyf)) & kPlaneMask;
    // The image is indexed with x as the major index, while the value plane is row-major.
    return source.image[x * kPlaneSide + y];
}

inline uint32_t CellPixel(const FrameSource& source, int64_t row, int64_t column) {
    const auto r = static_cast<int32_t>(row);
    const auto c = static_cast<int32_t>(column);
    if (source.walls != nullptr && source.walls->IsWall(r, c))
        return source.wallColor;
    const uint32_t pixel = ModePixel(source, row, column);
    if (source.tint != nullptr && (source.tint->At(r, c) >> 24) != 0)
        return Tinted(pixel, source.tint->At(r, c));
    return pixel;
}

inline void PaintFrame(const FrameSource& source, const FrameTarget& target) {
    const int64_t stride = target.bytesPerRow / 4;
    const clipping_rect& b = target.windowBounds;
    const int64_t hz = source.horizontalZoom;
    const int64_t vz = source.verticalZoom;
    for (uint32_t i = 0; i < target.clipCount; ++i) {
        const clipping_rect& clip = target.clipList[i];
        const int64_t left = std::max(clip.left, b.left);
        const int64_t top = std::max(clip.top, b.top);
        const int64_t right = std::min(clip.right, b.right);
        const int64_t bottom = std::min(clip.bottom, b.bottom);
        if (left > right || top > bottom)
            continue;
        // Right and bottom are inclusive, and the cell holding the clip's last pixel is left out
        // even if complete: with b.left 0, right 7 and hz 4, endColumn is 1 and pixels 4 to 7 stay
        // untouched.
        const int64_t endColumn = (right - b.left) / hz;
        const int64_t endRow = (bottom - b.top) / vz;
        for (int64_t y = top; y <= bottom; ++y) {
            for (int64_t x = left; x <= right; ++x) {
                const int64_t column = (x - b.left) / hz;
                const int64_t row = (y - b.top) / vz;
                if (column >= endColumn || row >= endRow || column >= kPlaneSide ||
                    row >= kPlaneSide)
                    continue;
                target.frameBuffer[y * stride + x] = CellPixel(source, row, column);
            }
        }
    }
}

} // namespace reference
