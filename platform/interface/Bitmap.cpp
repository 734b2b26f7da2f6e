#include "interface/Bitmap.h"

#include <cmath>
#include <limits>
#include <new>

namespace {

// Integer part of high − low + 1, or 0 when that is not a pixel count an int32 byte length can
// hold (NaN, empty, or wider than 2^31 bytes at four bytes per pixel). Computed in double so
// that no out-of-range float ever reaches an integer conversion.
int64_t PixelCount(float low, float high) {
    double count = std::trunc(static_cast<double>(high) - static_cast<double>(low) + 1.0);
    constexpr double kMax = std::numeric_limits<int32_t>::max() / 4;
    if (!(count >= 1.0 && count <= kMax))
        return 0;
    return static_cast<int64_t>(count);
}

} // namespace

BBitmap::BBitmap(BRect bounds, color_space space) : mBounds(bounds) {
    if (space != B_RGB32)
        return;
    int64_t width = PixelCount(bounds.left, bounds.right);
    int64_t height = PixelCount(bounds.top, bounds.bottom);
    if (width == 0 || height == 0)
        return;
    int64_t bytesPerRow = width * 4;
    if (height > std::numeric_limits<int32_t>::max() / bytesPerRow)
        return;
    mBits.reset(new (std::nothrow) uint32_t[static_cast<size_t>(width * height)]());
    if (mBits == nullptr)
        return;
    mSpace = space;
    mBytesPerRow = static_cast<int32_t>(bytesPerRow);
    mBitsLength = static_cast<int32_t>(bytesPerRow * height);
}

BBitmap::~BBitmap() = default;
