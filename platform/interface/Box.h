#pragma once

// BBox: a framed group of views, with its label drawn in the top border. Threads as BView.

#include <string>

#include "interface/View.h"

class BBox : public BView {
public:
    BBox(BRect frame, const char* name = nullptr,
         uint32_t resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32_t flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER);

    void SetLabel(const char* label);
    const char* Label() const { return mLabel.c_str(); }

    void DescribeForServer(ViewRequest* request) const override;
    bool DrawnByServer() const override { return true; }

private:
    std::string mLabel;
    border_style mBorder;
};
