#pragma once

// ProbeOverlay: what the simulation window draws over the medium's cells: a small ring in its
// own colour around each probe, each screen's line, and the line being dragged (a ruler or a
// screen to be). With none of them it writes no pixel, so the frame is the painter's alone.
//
// Owner: the simulation window. Threads: the window's thread sets what is shown; the drawing
// thread paints it after the frame's cells, inside the same clip rectangles. Every position
// is one atomic word, so a frame may show an old position or a new one, never half of one.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/scene/Scene.h"
#include "support/GraphicsDefs.h"

struct FrameTarget;

// The probes' colours, on the window and in the plots, B_RGB32 words.
inline constexpr std::array<uint32_t, Scene::kMaxProbes> kProbeColors = {
    0xffff4040u, 0xff40ff40u, 0xff4080ffu, 0xffffff40u,
    0xffff40ffu, 0xff40ffffu, 0xffff9020u, 0xffffffffu};
inline constexpr uint32_t kScreenColor = 0xfff0f0f0u;
inline constexpr uint32_t kRulerColor = 0xffffd000u;

class ProbeOverlay {
public:
    // Window's thread.
    void SetProbes(const std::vector<SceneProbe>& probes);
    void SetScreens(const std::vector<SceneScreen>& screens);
    // The line being dragged, from cell to cell; Hide: none.
    void ShowLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
    void HideLine();
    // A line is being dragged. Any thread.
    bool LineShown() const { return mLineShown.load(std::memory_order_acquire); }

    // Drawing thread, after the frame's cells, with the same target and zooms.
    void Paint(const FrameTarget& target, int32_t horizontalZoom, int32_t verticalZoom) const;

private:
    static uint32_t Pack(int32_t x, int32_t y) {
        return static_cast<uint32_t>(x & 0xffff) | static_cast<uint32_t>(y & 0xffff) << 16;
    }

    std::array<std::atomic<uint32_t>, Scene::kMaxProbes> mProbes{};
    std::atomic<int32_t> mProbeCount{0};
    std::array<std::atomic<uint64_t>, Scene::kMaxScreens> mScreens{};
    std::atomic<int32_t> mScreenCount{0};
    std::atomic<uint64_t> mLine{0};
    std::atomic<uint32_t> mLineColor{0};
    std::atomic<bool> mLineShown{false};
};
