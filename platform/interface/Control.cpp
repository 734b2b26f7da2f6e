/*
 * Keeps a control's label, value and enabled state on the client and passes changes to the server
 * once the control is in a window. Before that they are only stored, and DescribeForServer hands
 * them over together with the shared cache. A user's act comes back through InvokedByUser, which
 * updates the cache and then sends the message.
 */
#include "interface/Control.h"

#include "interface/ServerLink.h"
#include "interface/Window.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32_t resizingMode, uint32_t flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr, nullptr),
      mLabel(label ? label : ""), mCache(std::make_shared<ControlCache>()) {}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) {
    mLabel = label ? label : "";
    if (Window() != nullptr)
        if (ServerLink* link = server_link())
            link->SetViewLabel(ServerId(), mLabel);
}

void BControl::SetValue(int32_t value) {
    mCache->value.store(value, std::memory_order_relaxed);
    if (Window() != nullptr)
        if (ServerLink* link = server_link())
            link->SetViewValue(ServerId(), value);
}

// For values that came from the server: going through SetValue would send the value back and could
// overwrite a newer choice there.
void BControl::SetValueQuietly(int32_t value) {
    mCache->value.store(value, std::memory_order_relaxed);
}

int32_t BControl::Value() const {
    return mCache->value.load(std::memory_order_relaxed);
}

void BControl::SetEnabled(bool enabled) {
    mEnabled = enabled;
    if (Window() != nullptr)
        if (ServerLink* link = server_link())
            link->SetViewEnabled(ServerId(), enabled);
}

status_t BControl::Invoke(BMessage* message) {
    BMessage* source = message != nullptr ? message : Message();
    if (source == nullptr)
        return B_BAD_VALUE;
    // Works on a copy so the stored message stays as it was. Removing the field first leaves
    // exactly one "be:value" even when the source already had one.
    BMessage copy(*source);
    copy.RemoveName("be:value");
    copy.AddInt32("be:value", Value());
    // A control without a target speaks to its window.
    if (!HasTarget()) {
        if (Window() == nullptr)
            return B_BAD_VALUE;
        return Window()->PostMessage(&copy);
    }
    return BInvoker::Invoke(&copy);
}

// The cache must be updated before Invoke, which reads Value() for the message.
void BControl::InvokedByUser(const BMessage& report) {
    int32_t value = 0;
    if (report.FindInt32("be:value", &value) == B_OK)
        SetValueQuietly(value);
    std::string text;
    if (report.FindString("be:text", &text) == B_OK)
        mCache->SetText(std::move(text));
    Invoke();
}

void BControl::DescribeForServer(ViewRequest* request) const {
    BView::DescribeForServer(request);
    request->label = mLabel;
    request->value = Value();
    request->enabled = mEnabled;
    request->cache = mCache;
    // Controls are drawn by the server's widgets.
    request->flags &= ~B_WILL_DRAW;
}
