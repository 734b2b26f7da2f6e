#pragma once

// BRadioButton: switching one on (by a click or SetValue(B_CONTROL_ON)) switches off the radio
// buttons that share its parent view, and only those. A click sends its message. Threads as
// BControl.

#include "interface/Control.h"

class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32_t resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32_t flags = B_WILL_DRAW | B_NAVIGABLE);

    void SetValue(int32_t value) override;

    void DescribeForServer(ViewRequest* request) const override;
};
