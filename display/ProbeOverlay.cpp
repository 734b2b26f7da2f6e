/*
 * Carries probe, screen and drag-line positions from the window's thread to the drawing thread
 * without a lock, and paints them as pixels. The setters pack cell coordinates into atomic words
 * and then publish a count or flag with release order; Paint loads those with acquire order first,
 * so the words behind them are at least as new. Paint turns cells into pixels by the zooms, and
 * every pixel goes through Pen, which clips it.
 */
#include "display/ProbeOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/painter/FramePainter.h"

namespace {

// Holds a grid cell or a pixel position: centre in Paint takes the first and returns the second.
struct Cell {
    int32_t x;
    int32_t y;
};

// Undoes Pack: 0x00050003 gives x 3, y 5. Both come back as 0 to 65535, so a negative coordinate
// would not survive the trip.
Cell Unpack(uint32_t word) {
    return {static_cast<int32_t>(word & 0xffff), static_cast<int32_t>(word >> 16)};
}

// Pixels through the target's clip rectangles, each cut to the window bounds.
class Pen {
public:
    Pen(const FrameTarget& target) : mTarget(target) {}
    // Coordinates are those of the frame buffer, not of the window, and all edges are inclusive.
    // With an empty clip list nothing is written.
    void Plot(int32_t x, int32_t y, uint32_t color) const {
        const clipping_rect& bounds = mTarget.windowBounds;
        if (x < bounds.left || x > bounds.right || y < bounds.top || y > bounds.bottom)
            return;
        for (uint32_t i = 0; i < mTarget.clipCount; ++i) {
            const clipping_rect& clip = mTarget.clipList[i];
            if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom) {
                // The row stride is in bytes and the buffer in 32-bit words, hence the division by
                // 4.
                mTarget.frameBuffer[static_cast<int64_t>(y) * (mTarget.bytesPerRow / 4) + x] =
                    color;
                return;
            }
        }
    }

private:
    const FrameTarget& mTarget;
};

} // namespace

void ProbeOverlay::SetProbes(const std::vector<SceneProbe>& probes) {
    // Probes beyond the array's size are dropped, which also keeps Paint's index into kProbeColors
    // in range.
    const size_t count = std::min(probes.size(), mProbes.size());
    for (size_t i = 0; i < count; ++i)
        mProbes[i].store(Pack(probes[i].x, probes[i].y), std::memory_order_relaxed);
    mProbeCount.store(static_cast<int32_t>(count), std::memory_order_release);
}

void ProbeOverlay::SetScreens(const std::vector<SceneScreen>& screens) {
    const size_t count = std::min(screens.size(), mScreens.size());
    // Both ends share one 64-bit word, the first in the low half, so a frame can't join an old end
    // to a new one.
    for (size_t i = 0; i < count; ++i)
        mScreens[i].store(uint64_t{Pack(screens[i].x0, screens[i].y0)} |
                              uint64_t{Pack(screens[i].x1, screens[i].y1)} << 32,
                          std::memory_order_relaxed);
    mScreenCount.store(static_cast<int32_t>(count), std::memory_order_release);
}

void ProbeOverlay::ShowLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color) {
    mLine.store(uint64_t{Pack(x0, y0)} | uint64_t{Pack(x1, y1)} << 32, std::memory_order_relaxed);
    mLineColor.store(color, std::memory_order_relaxed);
    mLineShown.store(true, std::memory_order_release);
}

void ProbeOverlay::HideLine() {
    mLineShown.store(false, std::memory_order_release);
}

void ProbeOverlay::Paint(const FrameTarget& target, int32_t horizontalZoom,
                         int32_t verticalZoom) const {
    const int32_t probes = mProbeCount.load(std::memory_order_acquire);
    const int32_t screens = mScreenCount.load(std::memory_order_acquire);
    const bool line = mLineShown.load(std::memory_order_acquire);
    if (probes == 0 && screens == 0 && !line)
        return;
    const Pen pen(target);
    // The middle pixel of a cell's block.
    const auto centre = [&](Cell cell) {
        // With zoom 4 and the window's left edge at 100, cell 3 is centred on pixel 100 + 12 + 2 =
        // 114.
        return Cell{target.windowBounds.left + cell.x * horizontalZoom + horizontalZoom / 2,
                    target.windowBounds.top + cell.y * verticalZoom + verticalZoom / 2};
    };
    const auto segment = [&](uint64_t packed, uint32_t color) {
        const Cell a = centre(Unpack(static_cast<uint32_t>(packed)));
        const Cell b = centre(Unpack(static_cast<uint32_t>(packed >> 32)));
        // One step per pixel of the longer axis leaves no gaps. From (2,2) to (8,5) there are 6
        // steps, and step 3 plots (5,4). Equal ends give 0 steps and a single pixel.
        const int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int32_t i = 0; i <= steps; ++i) {
            const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
            pen.Plot(a.x + static_cast<int32_t>(std::lround((b.x - a.x) * t)),
                     a.y + static_cast<int32_t>(std::lround((b.y - a.y) * t)), color);
        }
    };
    for (int32_t i = 0; i < screens; ++i)
        segment(mScreens[i].load(std::memory_order_relaxed), kScreenColor);
    if (line)
        segment(mLine.load(std::memory_order_relaxed), mLineColor.load(std::memory_order_relaxed));
    // A ring a little wider than a cell, so the cell itself still shows.
    const int32_t radius = std::max(3, std::max(horizontalZoom, verticalZoom) + 2);
    for (int32_t i = 0; i < probes; ++i) {
        const Cell c = centre(Unpack(mProbes[i].load(std::memory_order_relaxed)));
        // Keeps the pixels whose distance from the centre rounds to the radius, a ring about one
        // pixel thick: radius 3 at zoom 1, 6 at zoom 4.
        for (int32_t dy = -radius - 1; dy <= radius + 1; ++dy)
            for (int32_t dx = -radius - 1; dx <= radius + 1; ++dx)
                if (std::lround(std::sqrt(double(dx * dx + dy * dy))) == radius)
                    pen.Plot(c.x + dx, c.y + dy, kProbeColors[static_cast<size_t>(i)]);
    }
}
