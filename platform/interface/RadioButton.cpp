/*
 * Keeps at most one radio button on among those that share a parent: switching one on first
 * switches off its siblings, then stores its own value through BControl.
 */
#include "interface/RadioButton.h"

#include "interface/ServerLink.h"

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32_t resizingMode, uint32_t flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

void BRadioButton::SetValue(int32_t value) {
    // Any value other than B_CONTROL_OFF counts as on.
    value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
    if (value == B_CONTROL_ON && Parent() != nullptr) {
        for (int32_t i = 0; i < Parent()->CountChildren(); i++) {
            auto* sibling = dynamic_cast<BRadioButton*>(Parent()->ChildAt(i));
            // The qualified call goes straight to BControl, past this override. Siblings already
            // off are skipped, so they get no needless update.
            if (sibling != nullptr && sibling != this && sibling->Value() != B_CONTROL_OFF)
                sibling->BControl::SetValue(B_CONTROL_OFF);
        }
    }
    BControl::SetValue(value);
}

void BRadioButton::DescribeForServer(ViewRequest* request) const {
    BControl::DescribeForServer(request);
    request->kind = ViewKind::RadioButton;
}
