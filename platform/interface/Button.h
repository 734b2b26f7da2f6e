#pragma once

// BButton: a push button; a click sends its message. Threads as BControl.

#include "interface/Control.h"

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32_t resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32_t flags = B_WILL_DRAW | B_NAVIGABLE);

    void DescribeForServer(ViewRequest* request) const override;
};
