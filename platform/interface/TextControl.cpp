/*
 * Keeps an editable text in the cache shared with the server, and the divider in the control
 * itself. Changes made while attached are also sent to the server; earlier ones reach it through
 * DescribeForServer.
 */
#include "interface/TextControl.h"

#include "interface/ServerLink.h"

BTextControl::BTextControl(BRect frame, const char* name, const char* label,
                           const char* initialText, BMessage* message, uint32_t resizingMode,
                           uint32_t flags)
    : BControl(frame, name, label, message, resizingMode, flags), mDivider(frame.Width() / 2) {
    Cache()->SetText(initialText ? initialText : "");
}

const char* BTextControl::Text() const {
    // The cache returns its text by value under its lock, so the copy is kept in a member for the
    // returned pointer to outlive this call.
    mTextCopy = Cache()->Text();
    return mTextCopy.c_str();
}

void BTextControl::SetText(const char* text) {
    std::string newText = text ? text : "";
    Cache()->SetText(newText);
    if (Window() != nullptr)
        if (ServerLink* link = server_link())
            link->SetViewText(ServerId(), newText);
}

void BTextControl::SetDivider(float divider) {
    mDivider = divider;
    if (Window() != nullptr)
        if (ServerLink* link = server_link())
            link->SetViewDivider(ServerId(), divider);
}

void BTextControl::DescribeForServer(ViewRequest* request) const {
    BControl::DescribeForServer(request);
    // Set after the base call, so that this kind is the one that stands.
    request->kind = ViewKind::TextControl;
    request->text = Cache()->Text();
    request->divider = mDivider;
}
