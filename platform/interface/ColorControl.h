#pragma once

// BColorControl: ramps of red, green, blue and grey from which the user picks a colour. Each
// pick changes one component (grey: all three) and sends a copy of the message with the int32
// field "be:value": red in bits 24–31, green 16–23, blue 8–15. Threads as BControl.
//
// The control keeps its top-left corner; its size follows from the layout and cell size:
// 32 columns by 8 rows of cells, a cell taken to be at least 8 pixels wide and 1.625 high, so
// the ramps stay usable in the small picker window.

#include "interface/Control.h"

enum color_control_layout : int32_t {
    B_CELLS_4x64 = 4,
    B_CELLS_8x32 = 8,
    B_CELLS_16x16 = 16,
    B_CELLS_32x8 = 32,
    B_CELLS_64x4 = 64,
};

class BColorControl : public BControl {
public:
    BColorControl(BPoint leftTop, color_control_layout layout, float cellSize, const char* name,
                  BMessage* message = nullptr, bool bufferedDrawing = false);

    // value packs red in bits 24–31, green 16–23, blue 8–15.
    void SetValue(int32_t value) override;
    void SetValue(rgb_color color);
    rgb_color ValueAsColor() const;
    color_control_layout Layout() const { return mLayout; }

    void DescribeForServer(ViewRequest* request) const override;

private:
    color_control_layout mLayout;
    float mCellSize;
};
