#pragma once

// Colour spaces, colours and clipping rectangles: plain values that the window layer, the
// frame painter and the pictures share. The colour-space codes are the platform's own numbers,
// so a code stored or compared anywhere (a frame buffer's pixel format, a bitmap's space)
// means the same as it always has: B_RGB32 is 8.

#include <cstdint>

enum color_space : uint32_t {
    B_NO_COLOR_SPACE = 0x0000,
    B_GRAY1 = 0x0001,
    B_GRAY8 = 0x0002,
    B_RGB24 = 0x0003,
    B_CMAP8 = 0x0004,
    B_RGB16 = 0x0005,
    // 32-bit words 0xAARRGGBB in native order; in memory on x86: blue, green, red, fourth byte.
    B_RGB32 = 0x0008,
    B_RGB15 = 0x0010,
    B_RGBA32 = 0x2008,
};

struct rgb_color {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    constexpr bool operator==(const rgb_color& o) const = default;
};

// A rectangle of whole pixels, edges included, in buffer (screen) coordinates: the clip lists
// of direct windows.
struct clipping_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
