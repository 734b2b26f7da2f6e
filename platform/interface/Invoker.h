#pragma once

// BInvoker: a message and the target it is sent to. Used in the thread that owns the object
// it is part of (a control: its window's thread).

#include <memory>

#include "app/Messenger.h"

class BHandler;
class BLooper;

class BInvoker {
public:
    BInvoker() = default;
    // Takes ownership of the message.
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // Takes ownership of the message (nullptr: no message, Invoke then sends nothing).
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return mMessage.get(); }

    // The handler in its looper, or the looper's preferred handler when handler is nullptr.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    BMessenger Messenger() const { return mTarget; }
    bool HasTarget() const { return mTargetSet; }

    // Sends a copy of the message (or of the given one) to the target. B_BAD_VALUE without a
    // message; B_BAD_PORT_ID when the target is gone.
    virtual status_t Invoke(BMessage* message = nullptr);

private:
    std::unique_ptr<BMessage> mMessage;
    BMessenger mTarget;
    bool mTargetSet = false;
};
