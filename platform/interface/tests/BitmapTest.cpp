/*
 * Checks which bounds and colour spaces make a valid BBitmap, and the row length, total length and
 * buffer that follow from them. A table of cases drives the bounds test, each row giving the input
 * with its expected sizes; the other tests cover the refused colour spaces, the value of B_RGB32,
 * and a buffer that starts zeroed and can be written to its end.
 */
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "interface/Bitmap.h"

namespace {

struct BoundsCase {
    const char* what;
    BRect bounds;
    bool valid;
    // Edges are inclusive and pixels take 4 bytes: (0, 0, 9, 4) is 10 × 5 pixels, so 40 bytes a
    // row and 200 in all. Fractions are dropped first: 9.5 by 2.75 counts as 10 × 3, giving 40 and
    // 120.
    int32_t bytesPerRow;
    int32_t bitsLength;
};

class BitmapBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BitmapBounds, SizesFollowInclusiveBounds) {
    const BoundsCase& c = GetParam();
    BBitmap bitmap(c.bounds, B_RGB32);
    EXPECT_EQ(bitmap.IsValid(), c.valid);
    EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
    EXPECT_EQ(bitmap.BitsLength(), c.bitsLength);
    EXPECT_EQ(bitmap.Bits() != nullptr, c.valid);
    EXPECT_EQ(bitmap.ColorSpace(), c.valid ? B_RGB32 : B_NO_COLOR_SPACE);
    // Bounds are kept as given, even when they do not make a bitmap.
    BRect b = bitmap.Bounds();
    // Compared as bytes because a NaN edge is unequal to itself, which would fail a comparison of
    // floats.
    EXPECT_TRUE(std::memcmp(&b, &c.bounds, sizeof b) == 0);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapBounds,
    ::testing::Values(BoundsCase{"ten by five", BRect(0, 0, 9, 4), true, 40, 200},
                      BoundsCase{"one pixel", BRect(5, 7, 5, 7), true, 4, 4},
                      BoundsCase{"away from the origin", BRect(10, 20, 13, 21), true, 16, 32},
                      BoundsCase{"fractional edges", BRect(0, 0, 9.5f, 2.75f), true, 40, 120},
                      BoundsCase{"empty", BRect(0, 0, -1, -1), false, 0, 0},
                      BoundsCase{"no width", BRect(3, 0, 2, 9), false, 0, 0},
                      BoundsCase{"not a number", BRect(0, 0, kNaN, 9), false, 0, 0},
                      BoundsCase{"infinite", BRect(0, 0, INFINITY, 9), false, 0, 0},
                      // 16384 × 4 × 32768 bytes is one past what an int32 length can hold.
                      BoundsCase{"length overflows", BRect(0, 0, 16383, 32767), false, 0, 0},
                      BoundsCase{"far too wide", BRect(0, 0, 1e30f, 0), false, 0, 0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "ten by five" becomes
        // "ten_by_five".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Bitmap, OnlyRgb32IsSupported) {
    for (color_space space : {B_RGBA32, B_RGB24, B_CMAP8, B_GRAY8, B_NO_COLOR_SPACE}) {
        BBitmap bitmap(BRect(0, 0, 3, 3), space);
        EXPECT_FALSE(bitmap.IsValid()) << space;
        EXPECT_EQ(bitmap.Bits(), nullptr);
        EXPECT_EQ(bitmap.BitsLength(), 0);
    }
}

TEST(Bitmap, SpaceCodeIsThePlatformsOwn) {
    EXPECT_EQ(static_cast<uint32_t>(B_RGB32), 8u);
}

TEST(Bitmap, BufferStartsZeroAndSpansItsLength) {
    BBitmap bitmap(BRect(0, 0, 12, 6), B_RGB32);
    // Ends the test here on failure, before the buffer is read.
    ASSERT_TRUE(bitmap.IsValid());
    auto* bytes = static_cast<uint8_t*>(bitmap.Bits());
    for (int32_t i = 0; i < bitmap.BitsLength(); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // Every byte of the stated length is ours to write (the sanitizers watch the last one).
    std::memset(bytes, 0xab, static_cast<size_t>(bitmap.BitsLength()));
    EXPECT_EQ(bytes[bitmap.BitsLength() - 1], 0xab);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t), 0u);
}

} // namespace
