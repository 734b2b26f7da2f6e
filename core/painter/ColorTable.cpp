#include "core/painter/ColorTable.h"

#include <cmath>

namespace {

// The divisor is 3.1416, not pi: the fraction stays strictly inside (0, 1), so a rising channel
// never reaches colour 2 and the two ends never meet.
constexpr double kHalfTurn = 3.1416;

int32_t Channel(double fraction, int32_t color1, int32_t color2, int shift) {
    const int32_t a = static_cast<int32_t>((static_cast<uint32_t>(color1) >> shift) & 0xff);
    const int32_t b = static_cast<int32_t>((static_cast<uint32_t>(color2) >> shift) & 0xff);
    // Truncation toward zero, not rounding; the result lies between a and b.
    return static_cast<int32_t>(fraction * (b - a) + a);
}

} // namespace

void BuildColorTable(uint32_t table[256], int32_t color1, int32_t color2, float slope) {
    for (int i = 0; i < 256; ++i) {
        const double s = (i - 128.0) * static_cast<double>(slope);
        const double fraction = std::atan(s) / kHalfTurn + 0.5;
        const int32_t red = Channel(fraction, color1, color2, 16);
        const int32_t green = Channel(fraction, color1, color2, 8);
        const int32_t blue = Channel(fraction, color1, color2, 0);
        table[i] = static_cast<uint32_t>(red * 65536 + green * 256 + blue);
    }
}
