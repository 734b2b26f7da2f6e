// One frame of a 510 × 510 medium through a clip list covering the whole window, as the drawing
// thread paints it, at pixel zooms 1, 2, 4, 8 and 16, in colour-scale and translucent-image modes;
// against a memset of the same number of bytes into the same buffer (the bar) and the plain
// pixel-by-pixel painter; and the same bytes written by plain vector stores, to tell memset's
// own speed from the painter's. Bytes per second are bytes of frame buffer painted. The options
// (the scale stopping at its ends, a contrast, the medium tint) are measured on the same frames.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <immintrin.h>

#include <benchmark/benchmark.h>

#include "core/painter/ColorTable.h"
#include "core/painter/FramePainter.h"
#include "core/painter/MediumTint.h"
#include "core/painter/WallMask.h"
#include "core/painter/testing/FramePlanes.h"
#include "core/painter/testing/ReferencePainter.h"
#include "kernel/CpuFeatures.h"

namespace {

constexpr int32_t kDimension = 510;

// Two ripples spreading from drops, as a running simulation shows them: values mostly inside
// the colour scale, slopes of up to about 1/6 per cell, so translucent offsets vary by several
// cells across the picture.
struct Scene : FramePlanes {
    Scene() {
        for (int32_t y = 0; y <= kDimension; ++y) {
            for (int32_t x = 0; x <= kDimension; ++x) {
                const double d1 = std::hypot(x - 170.0, y - 200.0);
                const double d2 = std::hypot(x - 360.0, y - 330.0);
                const double v = 0.35 * std::sin(d1 / 4.0) * std::exp(-d1 / 180.0) +
                                 0.25 * std::cos(d2 / 3.0) * std::exp(-d2 / 120.0);
                values[y * kPlaneSide + x] = static_cast<float>(v);
            }
        }
        for (int32_t x = 0; x < kPlaneSide; ++x)
            for (int32_t y = 0; y < kPlaneSide; ++y)
                image[x * kPlaneSide + y] =
                    static_cast<uint32_t>(((x / 16 + y / 16) % 2) * 0x808080 + x * 0x000101 +
                                          y * 0x010000) &
                    0x00ffffffu;
        BuildColorTable(table, 0x000000, 0x00ffff, 0.07f);
    }
};

const Scene& TheScene() {
    static const std::unique_ptr<Scene> scene = std::make_unique<Scene>();
    return *scene;
}

// A lens of half the tension, a disc of radius 100, and an absorbing border 16 cells wide, as a
// tension map and a friction map would make them (about a fifth of the cells tinted), with a
// wall across the top.
struct Medium {
    std::vector<float> tensions = std::vector<float>(kPlaneCells, 1.0f);
    std::vector<float> frictions = std::vector<float>(kPlaneCells, 1.0f);
    Medium() {
        for (int32_t y = 0; y <= kDimension; ++y) {
            for (int32_t x = 0; x <= kDimension; ++x) {
                if (std::hypot(x - 255.0, y - 255.0) < 100.0)
                    tensions[y * kPlaneSide + x] = 0.5f;
                if (y == 40 && x > 100 && x < 400)
                    tensions[y * kPlaneSide + x] = 0.0f;
                const int32_t edge = std::min({x, y, kDimension - x, kDimension - y});
                if (edge < 16)
                    frictions[y * kPlaneSide + x] = 0.97f + 0.002f * static_cast<float>(edge);
            }
        }
    }
};

const Medium& TheMedium() {
    static const Medium medium;
    return medium;
}

const MediumTint& TheTint() {
    static const std::unique_ptr<MediumTint> tint = [] {
        auto built = std::make_unique<MediumTint>();
        built->Build(TheMedium().tensions.data(), TheMedium().frictions.data(), kPlaneSide,
                     kDimension + 1, kDimension + 1, 1.0f, 1.0f);
        return built;
    }();
    return *tint;
}

// The window of a 510 × 510 medium at one zoom, its frame buffer and its one clip rectangle.
class Window {
public:
    explicit Window(int32_t zoom)
        : mZoom(zoom), mSide(zoom * kDimension + 1),
          mPixels(static_cast<size_t>(mSide) * mSide, 0) {
        mClip = {0, 0, mSide - 1, mSide - 1};
    }

    FrameSource Source(RenderingMode mode) const { return TheScene().Source(mode, mZoom, mZoom); }
    FrameTarget Target() {
        FrameTarget target;
        target.frameBuffer = mPixels.data();
        target.bytesPerRow = mSide * 4;
        target.windowBounds = mClip;
        target.clipCount = 1;
        target.clipList = &mClip;
        return target;
    }
    // The painted part: all but the last pixel column and row.
    int64_t PaintedBytes() const {
        return static_cast<int64_t>(mZoom * kDimension) * (mZoom * kDimension) * 4;
    }
    uint32_t* Pixels() { return mPixels.data(); }

private:
    int32_t mZoom;
    int32_t mSide;
    std::vector<uint32_t> mPixels;
    clipping_rect mClip{};
};

// One window per zoom for the whole run, so that memset, the painter and the plain painter all
// write the very same buffer.
Window& WindowFor(int64_t zoom) {
    static std::unique_ptr<Window> windows[kFrameMaxZoom + 1];
    std::unique_ptr<Window>& window = windows[zoom];
    if (!window)
        window = std::make_unique<Window>(static_cast<int32_t>(zoom));
    return *window;
}

const char* ModeLabel(RenderingMode mode) {
    return mode == RenderingMode::ColorScale ? "colour scale" : "translucent";
}

void BM_Memset(benchmark::State& state) {
    Window& window = WindowFor(state.range(0));
    const size_t bytes = static_cast<size_t>(window.PaintedBytes());
    int value = 0;
    for (auto _ : state) {
        std::memset(window.Pixels(), ++value & 0xff, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * window.PaintedBytes());
}

// The same bytes as BM_Memset, written front to back with plain 32-byte vector stores (16-byte
// without AVX2), the kind of store the painter uses: where memset is faster than this, it is
// memset's own way of writing (its string instructions), not the painter's work, that the
// painter is measured against.
__attribute__((target("avx2"))) void FillAvx2(uint32_t* pixels, size_t words, uint32_t value) {
    const __m256i v = _mm256_set1_epi32(static_cast<int32_t>(value));
    size_t i = 0;
    for (; i + 8 <= words; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), v);
    for (; i < words; ++i)
        pixels[i] = value;
}

void FillSse2(uint32_t* pixels, size_t words, uint32_t value) {
    const __m128i v = _mm_set1_epi32(static_cast<int32_t>(value));
    size_t i = 0;
    for (; i + 4 <= words; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), v);
    for (; i < words; ++i)
        pixels[i] = value;
}

void BM_StoreFill(benchmark::State& state) {
    Window& window = WindowFor(state.range(0));
    const size_t words = static_cast<size_t>(window.PaintedBytes()) / 4;
    const auto fill = cpu_has_avx2() ? FillAvx2 : FillSse2;
    uint32_t value = 0;
    for (auto _ : state) {
        fill(window.Pixels(), words, ++value);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * window.PaintedBytes());
}

void BM_PaintFrame(benchmark::State& state) {
    const auto mode = static_cast<RenderingMode>(state.range(0));
    Window& window = WindowFor(state.range(1));
    const FrameSource source = window.Source(mode);
    const FrameTarget target = window.Target();
    for (auto _ : state) {
        PaintFrame(source, target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * window.PaintedBytes());
    state.SetLabel(std::string(ModeLabel(mode)) + (cpu_has_avx2() ? ", avx2" : ""));
}

// The SSE2 writers, as a processor without AVX2 runs them.
void BM_PaintFrameSse2(benchmark::State& state) {
    const auto mode = static_cast<RenderingMode>(state.range(0));
    Window& window = WindowFor(state.range(1));
    const FrameSource source = window.Source(mode);
    const FrameTarget target = window.Target();
    for (auto _ : state) {
        PaintFrame(source, target, FrameKernel::Sse2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * window.PaintedBytes());
    state.SetLabel(ModeLabel(mode));
}

void BM_PaintFrameNaive(benchmark::State& state) {
    const auto mode = static_cast<RenderingMode>(state.range(0));
    Window& window = WindowFor(state.range(1));
    const FrameSource source = window.Source(mode);
    const FrameTarget target = window.Target();
    for (auto _ : state) {
        reference::PaintFrame(source, target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * window.PaintedBytes());
    state.SetLabel(ModeLabel(mode));
}

// Colour-scale frames with one option on: 0 the scale stopping at its ends, 1 a contrast of ×4,
// 2 the medium tint.
void BM_PaintFrameOption(benchmark::State& state) {
    const int64_t option = state.range(0);
    Window& window = WindowFor(state.range(1));
    FrameSource source = window.Source(RenderingMode::ColorScale);
    const char* label = "scale stops";
    if (option == 0) {
        source.scale.end = ScaleEnd::Stops;
    } else if (option == 1) {
        source.scale.contrastStep = 2;
        label = "contrast x4";
    } else {
        source.tint = &TheTint();
        label = "medium tint";
    }
    const FrameTarget target = window.Target();
    for (auto _ : state) {
        PaintFrame(source, target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * window.PaintedBytes());
    state.SetLabel(std::string(label) + (cpu_has_avx2() ? ", avx2" : ""));
}

// What the window does under the medium semaphore when the tension plane changes: the wall mask
// rebuilt from it (0), the tint (1).
void BM_MaskBuild(benchmark::State& state) {
    const Medium& medium = TheMedium();
    auto walls = std::make_unique<WallMask>();
    auto tint = std::make_unique<MediumTint>();
    for (auto _ : state) {
        if (state.range(0) == 0)
            walls->ShowZeroTension(medium.tensions.data(), kPlaneSide, kDimension + 1,
                                   kDimension + 1);
        else
            tint->Build(medium.tensions.data(), medium.frictions.data(), kPlaneSide, kDimension + 1,
                        kDimension + 1, 1.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "walls from tension" : "medium tint");
}

} // namespace

BENCHMARK(BM_Memset)->ArgName("zoom")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(BM_StoreFill)->ArgName("zoom")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(BM_PaintFrame)->ArgNames({"mode", "zoom"})->ArgsProduct({{0, 1}, {1, 2, 4, 8, 16}});
BENCHMARK(BM_PaintFrameSse2)->ArgNames({"mode", "zoom"})->ArgsProduct({{0, 1}, {1, 2, 4, 8, 16}});
BENCHMARK(BM_MaskBuild)->ArgName("mask")->Arg(0)->Arg(1);
BENCHMARK(BM_PaintFrameOption)
    ->ArgNames({"option", "zoom"})
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8, 16}});
// The plain painter takes a third of a second for one frame at zoom 16.
BENCHMARK(BM_PaintFrameNaive)->ArgNames({"mode", "zoom"})->ArgsProduct({{0, 1}, {1, 2, 4}});

BENCHMARK_MAIN();
