#include "core/painter/FramePainter.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/painter/testing/FramePlanes.h"
#include "core/painter/testing/ReferencePainter.h"
#include "kernel/CpuFeatures.h"

namespace {

constexpr uint32_t kSentinel = 0xdeadbeefu;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The medium's two planes as the painter sees them, and a colour table whose entry i is
// 0x00a00000 + i, and a back map whose pixel (column x, row y) encodes x and y, so that every
// pixel says where it came from.
struct Planes : FramePlanes {
    Planes() {
        for (uint32_t i = 0; i < 256; ++i)
            table[i] = 0x00a00000u + i;
        for (uint32_t x = 0; x < kPlaneSide; ++x)
            for (uint32_t y = 0; y < kPlaneSide; ++y)
                image[x * kPlaneSide + y] = ImagePixel(y, x);
    }

    static uint32_t ImagePixel(uint32_t row, uint32_t column) {
        return 0x01000000u | column << 12 | row;
    }
    float& Value(int32_t row, int32_t column) { return values[row * kPlaneSide + column]; }
};

// A frame buffer with a guard of sentinel pixels all around the window's content, and some
// slack at the end of each line. Coordinates given to it are window coordinates.
class Canvas {
public:
    Canvas(int32_t width, int32_t height, int32_t guard = 8, int32_t slack = 3)
        : mWidth(width), mHeight(height), mGuard(guard), mStride(width + 2 * guard + slack),
          mPixels(static_cast<size_t>(mStride) * (height + 2 * guard), kSentinel) {}

    clipping_rect Bounds() const {
        return {mGuard, mGuard, mGuard + mWidth - 1, mGuard + mHeight - 1};
    }
    clipping_rect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
        return {left + mGuard, top + mGuard, right + mGuard, bottom + mGuard};
    }
    FrameTarget Target(const std::vector<clipping_rect>& clips, int32_t extraBytes = 0) {
        FrameTarget target;
        target.frameBuffer = mPixels.data();
        target.bytesPerRow = mStride * 4 + extraBytes;
        target.windowBounds = Bounds();
        target.clipCount = static_cast<uint32_t>(clips.size());
        target.clipList = clips.empty() ? nullptr : clips.data();
        return target;
    }

    // Window coordinates; the guard lies at -guard..-1 and width..width + guard - 1.
    uint32_t At(int32_t x, int32_t y) const {
        return mPixels[static_cast<size_t>(y + mGuard) * mStride + (x + mGuard)];
    }
    // Whole buffer, guard and slack included, as buffer coordinates.
    int32_t BufferWidth() const { return mStride; }
    int32_t BufferHeight() const { return mHeight + 2 * mGuard; }
    uint32_t AtBuffer(int32_t x, int32_t y) const {
        return mPixels[static_cast<size_t>(y) * mStride + x];
    }
    int32_t Guard() const { return mGuard; }
    const std::vector<uint32_t>& Pixels() const { return mPixels; }

private:
    int32_t mWidth;
    int32_t mHeight;
    int32_t mGuard;
    int32_t mStride;
    std::vector<uint32_t> mPixels;
};

// Every test runs with each writer this processor has.
class FramePainterTest : public ::testing::TestWithParam<FrameKernel> {
protected:
    void SetUp() override {
        if (GetParam() == FrameKernel::Avx2 && !cpu_has_avx2())
            GTEST_SKIP() << "no AVX2 on this processor";
    }

    void Paint(Canvas& canvas, const std::vector<clipping_rect>& clips, RenderingMode mode,
               int32_t zoom) {
        PaintFrame(mPlanes->Source(mode, zoom, zoom), canvas.Target(clips), GetParam());
    }

    // Every pixel of the whole buffer: inside `painted` (window coordinates, edges included) it
    // must be cellPixel(row, column) of the cell that holds it; everywhere else, the guard
    // included, the sentinel.
    static void ExpectPainted(const Canvas& canvas, clipping_rect painted, int32_t zoom,
                              const std::function<uint32_t(int32_t, int32_t)>& cellPixel,
                              const std::string& what = "") {
        int failures = 0;
        for (int32_t by = 0; by < canvas.BufferHeight() && failures < 5; ++by) {
            for (int32_t bx = 0; bx < canvas.BufferWidth() && failures < 5; ++bx) {
                const int32_t x = bx - canvas.Guard();
                const int32_t y = by - canvas.Guard();
                const bool inside = x >= painted.left && x <= painted.right && y >= painted.top &&
                                    y <= painted.bottom;
                const uint32_t expected = inside ? cellPixel(y / zoom, x / zoom) : kSentinel;
                const uint32_t actual = canvas.AtBuffer(bx, by);
                if (actual != expected) {
                    ++failures;
                    ADD_FAILURE() << what << " pixel (" << x << ", " << y << "): " << std::hex
                                  << actual << " instead of " << expected;
                }
            }
        }
    }

    static void ExpectUntouched(const Canvas& canvas, const std::string& what) {
        for (size_t i = 0; i < canvas.Pixels().size(); ++i)
            ASSERT_EQ(canvas.Pixels()[i], kSentinel) << what << ": word " << i << " was written";
    }

    uint32_t Entry(int index) const { return mPlanes->table[index]; }
    uint32_t BackMap(int32_t row, int32_t column) const {
        return mPlanes->image[column * kPlaneSide + row];
    }

    std::unique_ptr<Planes> mPlanes = std::make_unique<Planes>();
};

TEST_P(FramePainterTest, MediumAtRestShowsTheMiddleEntry) {
    const int32_t zoom = 3;
    Canvas canvas(zoom * 9 + 1, zoom * 6 + 1);
    Paint(canvas, {canvas.Bounds()}, RenderingMode::ColorScale, zoom);
    ExpectPainted(canvas, {0, 0, zoom * 9 - 1, zoom * 6 - 1}, zoom,
                  [&](int32_t, int32_t) { return Entry(128); });
}

TEST_P(FramePainterTest, CellValuesPickTheirEntries) {
    struct Case {
        float value;
        int entry;
    };
    const Case cases[] = {
        {0.0f, 128},       {0.49609375f, 0}, {0.5f, 0},          {0.7f, 51},
        {-0.5f, 0},        {0.25f, 192},     {-0.25f, 64},       {0.49f, 253},
        {-0.50390625f, 0}, {-0.6f, 231},     {1.0f, 128},        {1e-45f, 128},
        {8388607.0f, 128}, {8388608.0f, 0},  {-8388608.0f, 128}, {-8388609.0f, 0},
        {1e30f, 0},        {-1e30f, 0},      {kInf, 0},          {-kInf, 0},
        {kNaN, 0},         {-kNaN, 0},       {0.48828125f, 253}, {-0.49609375f, 1},
    };
    const int32_t count = static_cast<int32_t>(std::size(cases));
    for (int32_t i = 0; i < count; ++i)
        mPlanes->Value(2, i) = cases[i].value;

    const int32_t zoom = 2;
    Canvas canvas(zoom * (count + 1) + 1, zoom * 4 + 1);
    Paint(canvas, {canvas.Bounds()}, RenderingMode::ColorScale, zoom);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t dy = 0; dy < zoom; ++dy)
            for (int32_t dx = 0; dx < zoom; ++dx)
                EXPECT_EQ(canvas.At(zoom * i + dx, zoom * 2 + dy), Entry(cases[i].entry))
                    << "value " << cases[i].value;
    }
}

TEST_P(FramePainterTest, FullClipPaintsAllButTheLastColumnAndRow) {
    struct Case {
        int32_t zoom;
        RenderingMode mode;
        int32_t dimensionX;
        int32_t dimensionY;
    };
    constexpr RenderingMode kScale = RenderingMode::ColorScale;
    constexpr RenderingMode kImage = RenderingMode::TranslucentImage;
    const Case cases[] = {{1, kScale, 7, 5},     {1, kImage, 7, 5},  {2, kScale, 4, 4},
                          {4, kImage, 10, 3},    {16, kScale, 5, 6}, {3, kImage, 6, 9},
                          {1, kScale, 510, 510}, {1, kImage, 510, 4}};
    for (const Case& c : cases) {
        Canvas canvas(c.zoom * c.dimensionX + 1, c.zoom * c.dimensionY + 1);
        Paint(canvas, {canvas.Bounds()}, c.mode, c.zoom);
        const auto cellPixel = [&](int32_t row, int32_t column) {
            return c.mode == RenderingMode::ColorScale ? Entry(128) : BackMap(row, column);
        };
        ExpectPainted(canvas, {0, 0, c.zoom * c.dimensionX - 1, c.zoom * c.dimensionY - 1}, c.zoom,
                      cellPixel,
                      "zoom " + std::to_string(c.zoom) + " mode " +
                          std::to_string(static_cast<int32_t>(c.mode)) + " " +
                          std::to_string(c.dimensionX) + "x" + std::to_string(c.dimensionY));
    }
}

TEST_P(FramePainterTest, ClipStartingInsideACellPaintsFromItsEdge) {
    // Cell (r, c) shows entry 10 + 16 r + c.
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            mPlanes->Value(r, c) = (10 + 16 * r + c - 128 + 0.5f) / 256.0f;
    const auto cellPixel = [&](int32_t row, int32_t column) {
        return Entry(10 + 16 * row + column);
    };
    const int32_t zoom = 4;
    Canvas canvas(zoom * 6 + 1, zoom * 6 + 1);
    // Starts 2 pixels into cell (1, 2); its right edge lies in column 5, its bottom in row 6.
    Paint(canvas, {canvas.Rect(10, 6, 20, 24)}, RenderingMode::ColorScale, zoom);
    ExpectPainted(canvas, {10, 6, 19, 23}, zoom, cellPixel);
    EXPECT_EQ(canvas.At(10, 6), Entry(10 + 16 * 1 + 2));
    EXPECT_EQ(canvas.At(9, 6), kSentinel);
    EXPECT_EQ(canvas.At(10, 5), kSentinel);
}

TEST_P(FramePainterTest, ClipsThatPaintNothing) {
    const int32_t zoom = 4;
    Canvas canvas(zoom * 6 + 1, zoom * 6 + 1);
    struct Case {
        const char* name;
        clipping_rect clip; // window coordinates
    };
    const Case cases[] = {
        {"narrower than a cell, both edges in cell 2", {9, 0, 11, 24}},
        {"shorter than a cell, both edges in row 3", {0, 12, 24, 15}},
        {"one pixel", {5, 5, 5, 5}},
        {"left beyond right", {12, 0, 4, 24}},
        {"top below bottom", {0, 20, 24, 3}},
        {"left of the window", {-8, 0, -1, 24}},
        {"below the window", {0, 25, 24, 32}},
        {"the last pixel column only", {24, 0, 24, 24}},
    };
    for (const Case& c : cases) {
        for (RenderingMode mode : {RenderingMode::ColorScale, RenderingMode::TranslucentImage}) {
            Paint(canvas, {canvas.Rect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom)}, mode,
                  zoom);
            ExpectUntouched(canvas, c.name);
        }
    }
    Paint(canvas, {}, RenderingMode::ColorScale, zoom);
    ExpectUntouched(canvas, "empty clip list");
}

TEST_P(FramePainterTest, ClipsAreCutToTheWindowBounds) {
    const int32_t zoom = 2;
    const int32_t dimensionX = 9;
    const int32_t dimensionY = 7;
    const clipping_rect whole = {0, 0, zoom * dimensionX - 1, zoom * dimensionY - 1};
    const auto cellPixel = [&](int32_t row, int32_t column) { return BackMap(row, column); };
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const std::vector<clipping_rect> clipLists[] = {
        {{-8, -8, zoom * dimensionX + 7, zoom * dimensionY + 7}}, // into the guard all round
        {{kMin, kMin, kMax, kMax}},                               // no overflow either
        // Three pieces; each loses the cells of its right and bottom edges, so they overlap.
        {{-8, -8, 6, 6}, {6, -8, 40, 6}, {-8, 6, 40, 40}},
    };
    for (const auto& windowClips : clipLists) {
        Canvas canvas(zoom * dimensionX + 1, zoom * dimensionY + 1);
        std::vector<clipping_rect> clips;
        for (const clipping_rect& c : windowClips) {
            // Offset by the guard without overflowing the extreme case.
            const auto shift = [&](int32_t v) {
                return v == kMin || v == kMax ? v : v + canvas.Guard();
            };
            clips.push_back({shift(c.left), shift(c.top), shift(c.right), shift(c.bottom)});
        }
        Paint(canvas, clips, RenderingMode::TranslucentImage, zoom);
        ExpectPainted(canvas, whole, zoom, cellPixel);
    }
}

TEST_P(FramePainterTest, FullScreenIsCutToThePlane) {
    mPlanes->Value(kPlaneSide - 1, kPlaneSide - 1) = 0.25f; // entry 192
    mPlanes->Value(0, kPlaneSide - 1) = -0.25f;             // entry 64
    for (int32_t zoom : {1, 2}) {
        Canvas canvas(zoom * kPlaneSide + 190, zoom * kPlaneSide + 75);
        Paint(canvas, {canvas.Bounds()}, RenderingMode::ColorScale, zoom);
        ExpectPainted(
            canvas, {0, 0, zoom * kPlaneSide - 1, zoom * kPlaneSide - 1}, zoom,
            [&](int32_t row, int32_t column) {
                if (row == kPlaneSide - 1 && column == kPlaneSide - 1)
                    return Entry(192);
                if (row == 0 && column == kPlaneSide - 1)
                    return Entry(64);
                return Entry(128);
            },
            "zoom " + std::to_string(zoom));
    }
}

TEST_P(FramePainterTest, TranslucentFlatSurfaceShowsTheBackMap) {
    for (float& v : mPlanes->values)
        v = 0.3f;
    const int32_t zoom = 2;
    Canvas canvas(zoom * 12 + 1, zoom * 9 + 1);
    Paint(canvas, {canvas.Bounds()}, RenderingMode::TranslucentImage, zoom);
    ExpectPainted(canvas, {0, 0, zoom * 12 - 1, zoom * 9 - 1}, zoom,
                  [&](int32_t row, int32_t column) { return BackMap(row, column); });
}

TEST_P(FramePainterTest, TranslucentSlopesShiftTheBackMap) {
    // Rising to the right by 1/64 per cell: dx = 2, except in column 0, whose missing left
    // neighbour is the cell itself (dx = 1), and at the plane's right edge.
    for (int32_t r = 0; r < kPlaneSide; ++r)
        for (int32_t c = 0; c < kPlaneSide; ++c)
            mPlanes->Value(r, c) = static_cast<float>(c) / 64.0f;
    {
        Canvas canvas(20 + 1, 6 + 1);
        Paint(canvas, {canvas.Bounds()}, RenderingMode::TranslucentImage, 1);
        ExpectPainted(canvas, {0, 0, 19, 5}, 1, [&](int32_t row, int32_t column) {
            return BackMap(row, column == 0 ? 1 : column + 2);
        });
    }
    {
        // Full screen: column 511's missing right neighbour is itself (dx = 1); the sums wrap.
        Canvas canvas(600, 4);
        Paint(canvas, {canvas.Bounds()}, RenderingMode::TranslucentImage, 1);
        ExpectPainted(canvas, {0, 0, kPlaneSide - 1, 2}, 1, [&](int32_t row, int32_t column) {
            if (column == 0)
                return BackMap(row, 1);
            if (column == kPlaneSide - 1)
                return BackMap(row, 0);
            return BackMap(row, (column + 2) % kPlaneSide);
        });
    }
    // Falling downwards by 1/64 per row: dy = -2 (row 0: -1), wrapped into the plane.
    for (int32_t r = 0; r < kPlaneSide; ++r)
        for (int32_t c = 0; c < kPlaneSide; ++c)
            mPlanes->Value(r, c) = -static_cast<float>(r) / 64.0f;
    {
        const int32_t zoom = 3;
        Canvas canvas(zoom * 5 + 1, zoom * 7 + 1);
        Paint(canvas, {canvas.Bounds()}, RenderingMode::TranslucentImage, zoom);
        ExpectPainted(
            canvas, {0, 0, zoom * 5 - 1, zoom * 7 - 1}, zoom, [&](int32_t row, int32_t column) {
                return BackMap(row == 0 ? kPlaneSide - 1 : (row - 2 + kPlaneSide) % kPlaneSide,
                               column);
            });
    }
}

// One value at cell (3, 5) of a flat zero surface; its four neighbours show where the offsets
// it causes point to. Saturation makes +inf a shift of INT32_MAX (one column back, modulo 512),
// -inf a shift of INT32_MIN (a multiple of 512: no shift), NaN no shift.
TEST_P(FramePainterTest, TranslucentOffsetsOfExtremeValues) {
    struct Case {
        const char* name;
        float value;
        int32_t leftColumn;  // shown by cell (3, 4)
        int32_t rightColumn; // shown by cell (3, 6)
        int32_t upperRow;    // shown by cell (2, 5)
        int32_t lowerRow;    // shown by cell (4, 5)
    };
    const Case cases[] = {
        {"one", 1.0f, 68, 454, 66, 452},
        {"+inf", kInf, 3, 6, 1, 4},
        {"-inf", -kInf, 4, 5, 2, 3},
        {"NaN", kNaN, 4, 6, 2, 4},
        {"1e30", 1e30f, 3, 6, 1, 4},
        {"-1e30", -1e30f, 4, 5, 2, 3},
        {"3e38 overflows to inf", 3e38f, 3, 6, 1, 4},
    };
    for (const Case& c : cases) {
        mPlanes->Value(3, 5) = c.value;
        Canvas canvas(9, 9);
        Paint(canvas, {canvas.Bounds()}, RenderingMode::TranslucentImage, 1);
        EXPECT_EQ(canvas.At(4, 3), BackMap(3, c.leftColumn)) << c.name;
        EXPECT_EQ(canvas.At(6, 3), BackMap(3, c.rightColumn)) << c.name;
        EXPECT_EQ(canvas.At(5, 2), BackMap(c.upperRow, 5)) << c.name;
        EXPECT_EQ(canvas.At(5, 4), BackMap(c.lowerRow, 5)) << c.name;
        EXPECT_EQ(canvas.At(5, 3), BackMap(3, 5)) << c.name;
    }
    // inf - inf is NaN: no shift.
    mPlanes->Value(3, 5) = kInf;
    mPlanes->Value(3, 3) = kInf;
    Canvas canvas(9, 9);
    Paint(canvas, {canvas.Bounds()}, RenderingMode::TranslucentImage, 1);
    EXPECT_EQ(canvas.At(4, 3), BackMap(3, 4));
}

// Random surfaces with the odd non-finite or huge cell, random zooms (not always equal), window
// positions, line lengths and clip lists, both modes: the fast painter writes exactly what the
// pixel-by-pixel rules write, guard and slack included.
TEST_P(FramePainterTest, AgreesWithThePixelByPixelRules) {
    const float specials[] = {kInf, -kInf, kNaN, 1e30f, -1e30f, 8388608.0f, -3e38f};
    int64_t paintedWords = 0;
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        std::mt19937 random(seed);
        const auto uniform = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        std::uniform_real_distribution<float> ripple(-0.8f, 0.8f);
        for (float& v : mPlanes->values)
            v = uniform(0, 99) == 0
                    ? specials[uniform(0, static_cast<int32_t>(std::size(specials)) - 1)]
                    : ripple(random);
        for (uint32_t& p : mPlanes->image)
            p = static_cast<uint32_t>(random()) & 0x00ffffffu;

        // 2: any mode but the colour scale is translucent.
        const auto mode = static_cast<RenderingMode>(uniform(0, 2));
        // Every eighth case is a full screen wider and taller than the plane.
        const bool fullScreen = seed % 8 == 0;
        const int32_t hZoom = fullScreen      ? uniform(1, 2)
                              : seed % 3 == 0 ? uniform(1, 16)
                                              : uniform(1, 4);
        const int32_t vZoom = fullScreen ? uniform(1, 2) : seed % 5 == 0 ? uniform(1, 16) : hZoom;
        const int32_t width = fullScreen ? kPlaneSide * hZoom + uniform(1, 40)
                                         : hZoom * uniform(1, 900 / (hZoom * 8)) + 1;
        const int32_t height = fullScreen ? kPlaneSide * vZoom + uniform(1, 40)
                                          : vZoom * uniform(1, 900 / (vZoom * 8)) + 1;
        Canvas fast(width, height, uniform(1, 12), uniform(0, 5));
        Canvas slow(width, height, fast.Guard(), fast.BufferWidth() - width - 2 * fast.Guard());

        std::vector<clipping_rect> clips;
        const int32_t clipCount = uniform(0, 6);
        for (int32_t i = 0; i < clipCount; ++i) {
            const int32_t left = uniform(-10, width + 5);
            const int32_t top = uniform(-10, height + 5);
            // Mostly proper rectangles, sometimes inverted ones.
            const int32_t right =
                uniform(0, 9) == 0 ? left - uniform(1, 5) : left + uniform(0, width + 10);
            const int32_t bottom = top + uniform(-2, height + 10);
            clips.push_back(fast.Rect(left, top, right, bottom));
        }
        const int32_t extraBytes = uniform(0, 3); // bytes per row need not be a multiple of 4

        FrameSource source = mPlanes->Source(mode, hZoom, vZoom);
        PaintFrame(source, fast.Target(clips, extraBytes), GetParam());
        reference::PaintFrame(source, slow.Target(clips, extraBytes));

        int failures = 0;
        for (size_t i = 0; i < fast.Pixels().size() && failures < 5; ++i) {
            paintedWords += slow.Pixels()[i] != kSentinel;
            if (fast.Pixels()[i] != slow.Pixels()[i]) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << " mode " << static_cast<int32_t>(mode)
                              << " zoom " << hZoom << "x" << vZoom << " " << width << "x" << height
                              << ": word " << i << " is " << std::hex << fast.Pixels()[i]
                              << " instead of " << slow.Pixels()[i];
            }
        }
    }
    // The cases must paint something, or agreeing would prove nothing.
    EXPECT_GT(paintedWords, 200000);
}

// Every zoom, with the rectangle's left and top edges at several places inside a cell and
// every width from one cell to a few groups of the wide stores: where the writers switch from
// wide stores to single cells, they must still write exactly what the rules write.
TEST_P(FramePainterTest, EveryZoomOffsetAndWidthAgrees) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> ripple(-0.8f, 0.8f);
    for (float& v : mPlanes->values)
        v = ripple(random);
    for (int32_t zoom = 1; zoom <= kFrameMaxZoom; ++zoom) {
        for (int32_t skip : {0, 1, zoom / 2, zoom - 1}) {
            if (skip >= zoom)
                continue;
            for (int32_t width = 1; width <= 19; ++width) {
                for (RenderingMode mode :
                     {RenderingMode::ColorScale, RenderingMode::TranslucentImage}) {
                    Canvas fast(zoom * 24 + 1, zoom * 3 + 1);
                    Canvas slow(zoom * 24 + 1, zoom * 3 + 1);
                    // From `skip` pixels into cell 1 to the cell `width` cells on.
                    const std::vector<clipping_rect> clips = {
                        fast.Rect(zoom + skip, skip, zoom * (1 + width) + skip, zoom * 3)};
                    const FrameSource source = mPlanes->Source(mode, zoom, zoom);
                    PaintFrame(source, fast.Target(clips), GetParam());
                    reference::PaintFrame(source, slow.Target(clips));
                    ASSERT_EQ(fast.Pixels(), slow.Pixels())
                        << "zoom " << zoom << " skip " << skip << " width " << width << " mode "
                        << static_cast<int32_t>(mode);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, FramePainterTest,
                         ::testing::Values(FrameKernel::Sse2, FrameKernel::Avx2),
                         [](const ::testing::TestParamInfo<FrameKernel>& info) {
                             return info.param == FrameKernel::Avx2 ? "Avx2" : "Sse2";
                         });

} // namespace
