#include "tools/make-maps/ExampleMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct Color {
    double red, green, blue;
};

Color FromWord(uint32_t word) {
    return {double(word >> 16 & 0xff), double(word >> 8 & 0xff), double(word & 0xff)};
}

Color Mix(Color a, Color b, double t) {
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
            a.blue + (b.blue - a.blue) * t};
}

Color Scale(Color c, double factor) {
    return {c.red * factor, c.green * factor, c.blue * factor};
}

uint32_t Channel(double value) {
    return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

uint32_t Word(Color c) {
    return 0xff000000u | Channel(c.red) << 16 | Channel(c.green) << 8 | Channel(c.blue);
}

// A grey pixel whose red component is level (0..255): tension or friction level / 256.
uint32_t Grey(double level) {
    uint32_t v = Channel(level);
    return 0xff000000u | v << 16 | v << 8 | v;
}

double SmoothStep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

template <typename PixelFunction> std::unique_ptr<BBitmap> Paint(PixelFunction pixel) {
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, kMapSize - 1, kMapSize - 1), B_RGB32);
    auto* words = static_cast<uint32_t*>(bitmap->Bits());
    for (int y = 0; y < kMapSize; ++y)
        for (int x = 0; x < kMapSize; ++x)
            words[y * kMapSize + x] = pixel(x, y);
    return bitmap;
}

// Friction is the share of velocity a cell keeps per table. Inside: 255/256, a slow fade.
// Over the outer 48 cells it falls to 220/256 along 255 − 35 t^1.5, t going from 0 (inner side
// of the layer) to 1 (the edge). A wave is damped on its way in and again on its way back from
// the fixed edge, but the damping grows slowly enough (no step, no kink where the layer starts)
// that the layer itself sends back almost nothing: a steeper or stronger layer reflects more
// than it absorbs. Tuned on the default grid (256, tension 1) with the program's drop in the
// middle: what is left once the echo is back is about 2% of what the same medium without the
// layer keeps.
std::unique_ptr<BBitmap> FrictionAbsorbingEdges() {
    constexpr int kLayer = 48;
    constexpr double kInside = 255, kFall = 35;
    return Paint([](int x, int y) {
        int edge = std::min({x, y, kMapSize - 1 - x, kMapSize - 1 - y});
        if (edge >= kLayer)
            return Grey(kInside);
        double t = double(kLayer - edge) / kLayer;
        return Grey(kInside - kFall * t * std::sqrt(t));
    });
}

// Zero tension holds a cell still: a wall. Two slits 8 cells wide, 32 apart, let a plane wave
// from the left through and interfere on the right.
constexpr int kWallLeft = 84;
constexpr int kWallRight = 86;
constexpr int kSlitHeight = 8;
constexpr int kSlitTops[] = {108, 140};

std::unique_ptr<BBitmap> TensionDoubleSlit() {
    constexpr double kField = 128; // tension 0.5
    return Paint([](int x, int y) {
        if (x < kWallLeft || x > kWallRight)
            return Grey(kField);
        for (int top : kSlitTops)
            if (y >= top && y < top + kSlitHeight)
                return Grey(kField);
        return Grey(0);
    });
}

// Wave speed grows with the square root of tension: the disc is about 1.5 times slower than
// its surroundings, like glass in air, and gathers a wave that crosses it. Its rim is blended
// over three pixels so that the staircase of the grid does not scatter.
std::unique_ptr<BBitmap> TensionLens() {
    constexpr double kField = 204; // tension 0.80
    constexpr double kLens = 90;   // tension 0.35
    constexpr double kCentre = 128, kRadius = 48, kRim = 3;
    return Paint([](int x, int y) {
        double distance = std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre);
        double inside = std::clamp((kRadius + kRim / 2 - distance) / kRim, 0.0, 1.0);
        return Grey(kField + (kLens - kField) * inside);
    });
}

// Deep on the left (tension 0.90), shallow on the right (0.10): waves running right slow down,
// shorten and grow, as on a beach.
std::unique_ptr<BBitmap> TensionShallowRamp() {
    constexpr double kDeep = 230, kShallow = 25;
    return Paint([](int x, int) { return Grey(kDeep + (kShallow - kDeep) * x / (kMapSize - 1)); });
}

// Glazed tiles in four colours, 32 pixels with a dark joint; they tile seamlessly.
std::unique_ptr<BBitmap> BackTiles() {
    constexpr int kTile = 32, kJoint = 2;
    static const uint32_t kGlazes[] = {0xc8643c, 0xe8dcc0, 0x4f6d8f, 0x8a9a5b};
    return Paint([](int x, int y) {
        int u = x % kTile, v = y % kTile;
        if (u < kJoint || v < kJoint)
            return Word(FromWord(0x3a3530));
        Color glaze = FromWord(kGlazes[(x / kTile + 2 * (y / kTile)) % 4]);
        // Light from the top left, so each tile reads as a slightly domed surface.
        double shade = 1.08 - 0.18 * (u + v - 2 * kJoint) / (2.0 * (kTile - kJoint));
        return Word(Scale(glaze, shade));
    });
}

// Squared paper: a fine line every 16 pixels, a bold one every 64; tiles seamlessly.
std::unique_ptr<BBitmap> BackGrid() {
    return Paint([](int x, int y) {
        if (x % 64 < 2 || y % 64 < 2)
            return Word(FromWord(0x3d6fa8));
        if (x % 16 == 0 || y % 16 == 0)
            return Word(FromWord(0xa8c0dc));
        return Word(FromWord(0xf5f1e6));
    });
}

// A sunset over the sea: a smooth sky, a low sun with its glow, a line of hills, and water
// with rippled bands and the sun's reflection. Smooth areas and sharp edges side by side show
// how the surface bends the picture.
std::unique_ptr<BBitmap> BackGradient() {
    constexpr double kHorizon = 150;
    constexpr double kSunX = 176, kSunY = 112, kSunRadius = 18;
    const Color zenith = FromWord(0x1c3f78), dusk = FromWord(0xf0a860);
    const Color sun = FromWord(0xfff2c8), glow = FromWord(0xffc878);
    const Color hills = FromWord(0x3b3656);
    const Color shallowSea = FromWord(0x2a5a7a), deepSea = FromWord(0x0d2236);
    return Paint([=](int x, int y) {
        auto sky = [&](double px, double py) {
            Color c = Mix(zenith, dusk, std::pow(py / kHorizon, 1.5));
            double distance = std::hypot(px - kSunX, py - kSunY);
            c = Mix(c, glow, 0.55 * std::exp(-std::max(0.0, distance - kSunRadius) / 22));
            return Mix(c, sun, SmoothStep(kSunRadius + 1 - distance));
        };
        if (y < kHorizon) {
            double phase = kTwoPi * x / kMapSize;
            double ridge =
                kHorizon - (18 + 10 * std::sin(2 * phase + 0.7) + 6 * std::sin(5 * phase + 1.3));
            Color c = sky(x, y);
            // Hills a little hazy, with an edge blended over one pixel.
            return Word(Mix(c, Mix(hills, c, 0.2), SmoothStep(y + 0.5 - ridge)));
        }
        double depth = (y - kHorizon) / (kMapSize - kHorizon);
        Color c = Mix(shallowSea, deepSea, depth);
        c = Scale(c, 0.9 + 0.1 * std::sin(0.6 * y + 3 * std::sin(0.05 * x)));
        double spread = 8 + 26 * depth;
        double streak = std::exp(-std::pow((x - kSunX) / spread, 2)) *
                        (0.5 + 0.5 * std::sin(0.9 * y + 2 * std::sin(0.15 * x)));
        return Word(Mix(c, glow, 0.75 * streak * (1 - depth)));
    });
}

constexpr ExampleMap kMaps[] = {
    {"friction-absorbing-edges.png", FrictionAbsorbingEdges},
    {"tension-double-slit.png", TensionDoubleSlit},
    {"tension-lens.png", TensionLens},
    {"tension-shallow-ramp.png", TensionShallowRamp},
    {"back-tiles.png", BackTiles},
    {"back-grid.png", BackGrid},
    {"back-gradient.png", BackGradient},
};

} // namespace

std::span<const ExampleMap> ExampleMaps() {
    return kMaps;
}
