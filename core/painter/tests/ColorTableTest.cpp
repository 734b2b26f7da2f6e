/*
 * Checks the 256-entry table that BuildColorTable fills from two packed colours and a slope. One
 * test compares chosen entries with fixed results, one repeats the build with bits set above the
 * 24 colour bits, and one checks bounds and direction over 200 random colour pairs. The tests
 * share no mutable state, so they can run in any order.
 */
#include "core/painter/ColorTable.h"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// Each channel must be in 0..255: a larger one would spill into its neighbour, a negative one into
// every higher bit.
constexpr int32_t Rgb(int32_t red, int32_t green, int32_t blue) {
    return red << 16 | green << 8 | blue;
}

constexpr int32_t kBlack = Rgb(0, 0, 0);
constexpr int32_t kCyan = Rgb(0, 255, 255);
constexpr int32_t kRed = Rgb(255, 0, 0);
constexpr int32_t kBlue = Rgb(0, 0, 255);

// Comparing text rather than numbers makes a failure name its channels. A non-zero top byte is
// appended, so a stray high bit still breaks the comparison.
std::string Channels(uint32_t pixel) {
    return "(" + std::to_string(pixel >> 16 & 0xff) + ", " + std::to_string(pixel >> 8 & 0xff) +
           ", " + std::to_string(pixel & 0xff) + ")" +
           (pixel >> 24 ? " high bits " + std::to_string(pixel >> 24) : "");
}

// Entries first..last of the table built from colour1, colour2 and slope all equal expected.
struct ScaleCase {
    const char* name;
    int32_t color1;
    int32_t color2;
    float slope;
    int first;
    int last;
    int32_t expected;
};

// Halves are cut off, not rounded: the midpoint 127.5 gives 127 whether the channel rises or
// falls. For the same reason a steep slope shows an end of 255 as 254, on either side, while an
// end of 0 is reached exactly.
const ScaleCase kScaleCases[] = {
    {"worked black-cyan, entry 0", kBlack, kCyan, 0.07f, 0, 0, Rgb(0, 9, 9)},
    {"worked black-cyan, entry 128", kBlack, kCyan, 0.07f, 128, 128, Rgb(0, 127, 127)},
    {"worked black-cyan, entry 255", kBlack, kCyan, 0.07f, 255, 255, Rgb(0, 245, 245)},
    {"worked red-blue, entry 0", kRed, kBlue, 0.07f, 0, 0, Rgb(245, 0, 9)},
    {"worked red-blue, entry 128", kRed, kBlue, 0.07f, 128, 128, Rgb(127, 0, 127)},
    {"worked red-blue, entry 255", kRed, kBlue, 0.07f, 255, 255, Rgb(9, 0, 245)},
    {"slope 0 is the midpoint everywhere", kBlack, kCyan, 0.0f, 0, 255, Rgb(0, 127, 127)},
    {"slope 0, red-blue", kRed, kBlue, 0.0f, 0, 255, Rgb(127, 0, 127)},
    {"negative slope mirrors, entry 0", kBlack, kCyan, -0.07f, 0, 0, Rgb(0, 245, 245)},
    {"negative slope mirrors, entry 128", kBlack, kCyan, -0.07f, 128, 128, Rgb(0, 127, 127)},
    {"negative slope mirrors, entry 255", kBlack, kCyan, -0.07f, 255, 255, Rgb(0, 9, 9)},
    {"steep black-cyan, low step", kBlack, kCyan, 1000.0f, 0, 127, Rgb(0, 0, 0)},
    {"steep black-cyan, middle", kBlack, kCyan, 1000.0f, 128, 128, Rgb(0, 127, 127)},
    {"steep black-cyan, high step", kBlack, kCyan, 1000.0f, 129, 255, Rgb(0, 254, 254)},
    {"steep red-blue, low step", kRed, kBlue, 1000.0f, 0, 127, Rgb(254, 0, 0)},
    {"steep red-blue, middle", kRed, kBlue, 1000.0f, 128, 128, Rgb(127, 0, 127)},
    {"steep red-blue, high step", kRed, kBlue, 1000.0f, 129, 255, Rgb(0, 0, 254)},
    {"equal colours", Rgb(12, 200, 77), Rgb(12, 200, 77), 0.07f, 0, 255, Rgb(12, 200, 77)},
    {"equal colours, high bits set", static_cast<int32_t>(0xff0cc84du),
     static_cast<int32_t>(0x7f0cc84du), 0.07f, 0, 255, Rgb(12, 200, 77)},
};

TEST(ColorTable, EntriesOfTheScale) {
    for (const ScaleCase& c : kScaleCases) {
        uint32_t table[256];
        BuildColorTable(table, c.color1, c.color2, c.slope);
        for (int i = c.first; i <= c.last; ++i)
            ASSERT_EQ(Channels(table[i]), Channels(static_cast<uint32_t>(c.expected)))
                << c.name << ", entry " << i;
    }
}

TEST(ColorTable, HighBitsOfTheColorsAreIgnored) {
    // All eight high bits, the lowest, the sign bit alone, and all but the sign bit; the first and
    // third make the packed colour negative.
    const int32_t highBits[] = {static_cast<int32_t>(0xff000000u), 0x01000000,
                                static_cast<int32_t>(0x80000000u), 0x7f000000};
    const float slopes[] = {0.07f, -0.3f, 0.0f, 1000.0f};
    for (int32_t high : highBits) {
        for (float slope : slopes) {
            uint32_t clear[256];
            uint32_t set[256];
            BuildColorTable(clear, Rgb(200, 30, 140), Rgb(10, 250, 60), slope);
            BuildColorTable(set, Rgb(200, 30, 140) | high, Rgb(10, 250, 60) | high, slope);
            for (int i = 0; i < 256; ++i) {
                ASSERT_EQ(set[i], clear[i]) << "entry " << i << " slope " << slope;
                // Needed besides the comparison above, which would pass if both tables carried the
                // same stray top byte.
                ASSERT_EQ(set[i] >> 24, 0u) << "entry " << i;
            }
        }
    }
}

// Every channel lies between its two ends, moves towards colour 2 as the index grows (for a
// positive slope) and never reaches a higher colour-2 end.
TEST(ColorTable, ChannelsStayBetweenTheirEnds) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int32_t> color(0, 0xffffff);
    // Slopes stay above zero because the direction checks below hold for a rising scale; a
    // negative slope would reverse them.
    std::uniform_real_distribution<float> slope(0.001f, 5.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t color1 = color(random);
        const int32_t color2 = color(random);
        uint32_t table[256];
        BuildColorTable(table, color1, color2, slope(random));
        for (int shift : {0, 8, 16}) {
            const int32_t a = color1 >> shift & 0xff;
            const int32_t b = color2 >> shift & 0xff;
            // Starting from colour 1's channel holds entry 0 to the same direction rule as the
            // rest.
            int32_t previous = a;
            for (int i = 0; i < 256; ++i) {
                const int32_t channel = static_cast<int32_t>(table[i] >> shift & 0xff);
                ASSERT_GE(channel, std::min(a, b)) << "entry " << i;
                ASSERT_LE(channel, std::max(a, b)) << "entry " << i;
                // Equal ends need no branch: the two bounds above already pin the channel to that
                // one value.
                if (b > a) {
                    ASSERT_LT(channel, b) << "entry " << i;
                    ASSERT_GE(channel, previous) << "entry " << i;
                } else if (b < a) {
                    // No strict bound here, since a falling channel may reach its end, as red does
                    // with 0 in the steep red-blue case.
                    ASSERT_LE(channel, previous) << "entry " << i;
                }
                previous = channel;
            }
        }
    }
}

} // namespace
