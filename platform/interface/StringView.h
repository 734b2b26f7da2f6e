#pragma once

// BStringView: a line of text that the user reads and does not edit. Threads as BView.

#include <string>

#include "interface/View.h"

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32_t resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32_t flags = B_WILL_DRAW);

    void SetText(const char* text);
    const char* Text() const { return mText.c_str(); }

    void DescribeForServer(ViewRequest* request) const override;
    bool DrawnByServer() const override { return true; }

private:
    std::string mText;
};
