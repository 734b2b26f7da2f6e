#pragma once

// A picture in memory: rows of pixels in one colour space, with inclusive bounds.
//
// Contract: whoever creates a BBitmap owns it and deletes it. The pixel buffer is allocated
// once by the constructor, zeroed, and never moves or changes size while the bitmap lives, so
// Bits() stays valid until destruction. A BBitmap is a plain block of memory: it takes no lock
// and touches no other object; threads that share one arrange their own exclusion.
//
// Only B_RGB32 is supported: 32-bit words, rows of width words with no padding
// (BytesPerRow() == 4 × width). Any other space, empty or absurd bounds, or a buffer that
// cannot be allocated gives an invalid bitmap: IsValid() false, Bits() nullptr, BitsLength()
// and BytesPerRow() 0, ColorSpace() B_NO_COLOR_SPACE. Bounds() always returns what was asked.

#include <cstdint>
#include <memory>

#include "support/GraphicsDefs.h"
#include "support/Rect.h"

class BBitmap {
public:
    // Width is right − left + 1 and height bottom − top + 1 (integer parts).
    BBitmap(BRect bounds, color_space space);
    ~BBitmap();

    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    bool IsValid() const { return mBits != nullptr; }
    void* Bits() const { return mBits.get(); }
    int32_t BitsLength() const { return mBitsLength; }
    int32_t BytesPerRow() const { return mBytesPerRow; }
    BRect Bounds() const { return mBounds; }
    color_space ColorSpace() const { return mSpace; }

private:
    BRect mBounds;
    color_space mSpace = B_NO_COLOR_SPACE;
    int32_t mBytesPerRow = 0;
    int32_t mBitsLength = 0;
    std::unique_ptr<uint32_t[]> mBits;
};
