/*
 * Gives a push button its widget kind; its label, message, value and clicks are handled by the
 * BControl base class.
 */
#include "interface/Button.h"

#include "interface/ServerLink.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32_t resizingMode, uint32_t flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

void BButton::DescribeForServer(ViewRequest* request) const {
    BControl::DescribeForServer(request);
    request->kind = ViewKind::Button;
}
