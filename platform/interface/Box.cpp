/*
 * Keeps a box's label and border style and hands them to the server, which paints them. A label
 * set before the box is in a window is only stored; DescribeForServer delivers it later.
 */
#include "interface/Box.h"

#include "interface/ServerLink.h"

BBox::BBox(BRect frame, const char* name, uint32_t resizingMode, uint32_t flags,
           border_style border)
    : BView(frame, name, resizingMode, flags), mBorder(border) {}

void BBox::SetLabel(const char* label) {
    mLabel = label ? label : "";
    if (Window() != nullptr)
        if (ServerLink* link = server_link())
            link->SetViewLabel(ServerId(), mLabel);
}

void BBox::DescribeForServer(ViewRequest* request) const {
    BView::DescribeForServer(request);
    request->kind = ViewKind::Box;
    request->label = mLabel;
    request->value = mBorder;
    // The server draws the box; no recorded drawing.
    request->flags &= ~B_WILL_DRAW;
}
