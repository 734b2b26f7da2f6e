#pragma once

// BTextControl: a label in a column of the divider's width and an editable text beside it.
// When the user commits an edit (Enter, or leaving the field after changing it) the new text
// is in the cache and the control's message is sent. Threads as BControl.

#include <string>

#include "interface/Control.h"

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
                 BMessage* message, uint32_t resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32_t flags = B_WILL_DRAW | B_NAVIGABLE);

    // The committed text (what the user last committed, or the last SetText). The pointer stays
    // valid until the next call of Text or SetText on this control.
    const char* Text() const;
    void SetText(const char* text);
    // The width of the label column, in pixels from the control's left edge.
    void SetDivider(float divider);
    float Divider() const { return mDivider; }

    void DescribeForServer(ViewRequest* request) const override;

private:
    float mDivider;
    mutable std::string mTextCopy;
};
