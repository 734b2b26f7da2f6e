#include "interface/StringView.h"

#include "interface/ServerLink.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32_t resizingMode,
                         uint32_t flags)
    : BView(frame, name, resizingMode, flags), mText(text ? text : "") {}

void BStringView::SetText(const char* text) {
    const std::string newText = text ? text : "";
    // A window's pulse sets the same text again and again: only a change goes to the server.
    if (newText == mText)
        return;
    mText = newText;
    if (Window() != nullptr)
        if (ServerLink* link = server_link())
            link->SetViewLabel(ServerId(), mText);
}

void BStringView::DescribeForServer(ViewRequest* request) const {
    BView::DescribeForServer(request);
    request->kind = ViewKind::StringView;
    request->label = mText;
    request->flags &= ~B_WILL_DRAW;
}
