#pragma once

// BControl: a view the user operates, with a label, a value and a message (BInvoker).
//
// Threads as BView: the window's thread. The value (and a text control's text) is cached on
// the client side: the display server updates the cache at once, and its report of the user's
// act carries the value (or text) as it was then. The window's thread puts that into the cache
// before it sends the control's message, so the handler reads, and the message carries, what
// the user chose by that act, even when the user has acted again since. A control that has no
// target sends its message to its window. Invoke adds the field "be:value" (int32) with the
// value.

#include <memory>
#include <string>

#include "interface/Invoker.h"
#include "interface/View.h"

struct ControlCache;

class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32_t resizingMode, uint32_t flags);
    ~BControl() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return mLabel.c_str(); }
    virtual void SetValue(int32_t value);
    int32_t Value() const;
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled; }

    status_t Invoke(BMessage* message = nullptr) override;

    // Platform-private.
    void DescribeForServer(ViewRequest* request) const override;
    bool DrawnByServer() const override { return true; }
    const std::shared_ptr<ControlCache>& Cache() const { return mCache; }
    // The user operated the control: the report holds the state it left ("be:value", int32,
    // or "be:text", string); it becomes the cached state and the message is sent.
    virtual void InvokedByUser(const BMessage& report);

protected:
    // Sets the cached value without telling the server (the server already shows it).
    void SetValueQuietly(int32_t value);

private:
    std::string mLabel;
    bool mEnabled = true;
    std::shared_ptr<ControlCache> mCache;
};
