/*
 * Packs a colour into a control's int32 value and sizes the control from its cell layout. Both
 * SetValue forms end in BControl::SetValue, so the cache and the server get the same packed word,
 * and ValueAsColor unpacks it again.
 */
#include "interface/ColorControl.h"

#include <algorithm>
#include <cmath>

#include "interface/ServerLink.h"

namespace {

// The 256 cells are split into columns, and the edges are inclusive, hence the - 1. Layout 32 with
// cell size 2 gives 32 × 8 cells of 8 × 4 pixels: 256 by 32, so right is left + 255.
BRect ControlFrame(BPoint leftTop, color_control_layout layout, float cellSize) {
    int32_t columns = layout > 0 ? layout : 32;
    int32_t rows = 256 / columns;
    // A cell of at least 8 × 4 pixels keeps every level of a ramp reachable.
    float cellWidth = std::max(cellSize, 8.0f);
    float cellHeight = std::max(cellSize, 4.0f);
    float width = std::round(columns * cellWidth);
    float height = std::round(rows * cellHeight);
    return BRect(leftTop.x, leftTop.y, leftTop.x + width - 1, leftTop.y + height - 1);
}

} // namespace

BColorControl::BColorControl(BPoint leftTop, color_control_layout layout, float cellSize,
                             const char* name, BMessage* message, bool)
    : BControl(ControlFrame(leftTop, layout, cellSize), name, nullptr, message,
               B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE),
      mLayout(layout), mCellSize(cellSize) {}

void BColorControl::SetValue(int32_t value) {
    // Only the three colour bytes are part of the value.
    BControl::SetValue(static_cast<int32_t>(static_cast<uint32_t>(value) & 0xffffff00u));
}

void BColorControl::SetValue(rgb_color color) {
    // Red 255, green 128, blue 0 packs to 0xff800000; the unsigned casts keep the shift into bit
    // 31 well defined.
    uint32_t packed =
        (uint32_t(color.red) << 24) | (uint32_t(color.green) << 16) | (uint32_t(color.blue) << 8);
    SetValue(static_cast<int32_t>(packed));
}

rgb_color BColorControl::ValueAsColor() const {
    uint32_t packed = static_cast<uint32_t>(Value());
    return rgb_color{uint8_t(packed >> 24), uint8_t(packed >> 16), uint8_t(packed >> 8), 255};
}

void BColorControl::DescribeForServer(ViewRequest* request) const {
    BControl::DescribeForServer(request);
    request->kind = ViewKind::ColorControl;
    request->layout = mLayout;
    request->cellSize = mCellSize;
}
