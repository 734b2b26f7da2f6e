/*
 * Holds an owned message and a messenger, and sends the one to the other. mTargetSet records
 * whether a target was chosen, which BControl::Invoke uses to fall back to its window.
 */
#include "interface/Invoker.h"

#include "app/Looper.h"

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : mMessage(message) {
    if (handler != nullptr || looper != nullptr)
        SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : mMessage(message) {
    SetTarget(target);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message) {
    // Deletes the message held before, so pointers got from Message() go stale.
    mMessage.reset(message);
    return B_OK;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
    if (handler == nullptr && looper == nullptr) {
        mTarget = BMessenger();
        mTargetSet = false;
        return B_OK;
    }
    status_t result = B_OK;
    // Built in a local first, so a failed lookup leaves the previous target in place.
    BMessenger target(handler, looper, &result);
    if (result != B_OK)
        return result;
    mTarget = target;
    mTargetSet = true;
    return B_OK;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
    mTarget = messenger;
    mTargetSet = messenger.LooperToken() >= 0;
    return B_OK;
}

status_t BInvoker::Invoke(BMessage* message) {
    BMessage* toSend = message != nullptr ? message : mMessage.get();
    if (toSend == nullptr)
        return B_BAD_VALUE;
    return mTarget.SendMessage(toSend);
}
