#include "settings/ColorScaleView.h"

#include "app/Looper.h"
#include "app/Messenger.h"
#include "settings/PanelCodes.h"

ColorScaleView::ColorScaleView(BRect frame, BLooper* target, const uint32_t* table)
    : BView(frame, "ColorScaleView", B_FOLLOW_NONE, B_WILL_DRAW), mTable(table),
      mMessenger(nullptr), mLeftMessage(new BMessage(kColorScaleLeft)),
      mRightMessage(new BMessage(kColorScaleRight)) {
    mMessenger = new BMessenger(nullptr, target);
}

ColorScaleView::~ColorScaleView() {
    delete mRightMessage;
    delete mLeftMessage;
    delete mMessenger;
}

void ColorScaleView::Draw(BRect) {
    BRect bounds = Bounds();
    float width = bounds.right - bounds.left;
    float height = bounds.bottom - bounds.top;
    // Each strip is moved before it is drawn and outlined, not filled: at half a pixel wide
    // the outlines of neighbours overlap and leave no column out. The frame covers both ends.
    constexpr int kEntries = 256;
    constexpr float kStripShare = 1.0f / kEntries; // exactly 0.00390625
    BRect strip(0, 0, width * kStripShare, height);
    for (int i = 0; i < kEntries; i++) {
        strip.OffsetBy(strip.right - strip.left, 0);
        uint32_t entry = mTable[i];
        SetHighColor(static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 8),
                     static_cast<uint8_t>(entry), 255);
        StrokeRect(strip, B_SOLID_HIGH);
    }
    SetHighColor(0, 0, 0, 255);
    StrokeRect(bounds, B_SOLID_HIGH);
}

void ColorScaleView::MouseDown(BPoint where) {
    BRect bounds = Bounds();
    float half = (bounds.right - bounds.left) * 0.5f;
    BMessage* request = where.x <= half ? mLeftMessage : mRightMessage;
    mMessenger->SendMessage(request, nullptr, B_INFINITE_TIMEOUT);
}
