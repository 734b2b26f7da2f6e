#pragma once

// ColorScaleView: the colour-scale preview of the control panel.
//
// Owner: the view it is added to (the "Rendering" box), and so the settings window. Threads:
// Draw and MouseDown run in the settings window's thread, the same thread that rebuilds the
// table, so the table is read without a lock. The table belongs to the settings window and
// outlives the view. A press asks the target looper for a new colour 1 (left half, the middle
// included) or colour 2 (right half).

#include <cstdint>

#include "interface/View.h"

class BLooper;
class BMessage;
class BMessenger;

class ColorScaleView : public BView {
public:
    ColorScaleView(BRect frame, BLooper* target, const uint32_t* table);
    ~ColorScaleView() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;

private:
    const uint32_t* mTable;
    BMessenger* mMessenger;
    BMessage* mLeftMessage;
    BMessage* mRightMessage;
};
