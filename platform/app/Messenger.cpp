/*
 * Construction reduces a handler or looper to integer tokens, and each send or validity check
 * looks the looper up again by token, so a messenger holds no pointer that could dangle.
 */
#include "app/Messenger.h"

#include "app/Looper.h"
#include "app/LooperRegistry.h"

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
    status_t error = B_OK;
    if (handler != nullptr) {
        BLooper* owner = handler->Looper();
        auto* asLooper = dynamic_cast<const BLooper*>(handler);
        // Tested before the missing-owner case, so that a looper without an owner is addressed by
        // its own token, with mHandlerToken left at -1, instead of failing with B_BAD_HANDLER.
        if (asLooper != nullptr && (owner == nullptr || owner == asLooper)) {
            mLooperToken = asLooper->Token();
        } else if (owner == nullptr) {
            error = B_BAD_HANDLER;
        } else if (looper != nullptr && looper != owner) {
            error = B_MISMATCHED_VALUES;
        } else {
            mLooperToken = owner->Token();
            mHandlerToken = handler->Token();
        }
    } else if (looper != nullptr) {
        mLooperToken = looper->Token();
    } else {
        error = B_BAD_VALUE;
    }
    // After an error both tokens are still -1, so even a caller that passes no result gets
    // B_BAD_PORT_ID from a later send.
    if (result)
        *result = error;
}

BMessenger BMessenger::FromTokens(int32_t looperToken, int32_t handlerToken) {
    BMessenger messenger;
    messenger.mLooperToken = looperToken;
    messenger.mHandlerToken = handlerToken;
    return messenger;
}

status_t BMessenger::SendMessage(uint32_t what, BHandler* replyTo) const {
    BMessage message(what);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t) const {
    if (message == nullptr)
        return B_BAD_VALUE;
    if (mLooperToken < 0)
        return B_BAD_PORT_ID;
    return post_to_looper_token(mLooperToken, mHandlerToken, *message)
               ? B_OK
               : static_cast<status_t>(B_BAD_PORT_ID);
}

bool BMessenger::IsValid() const {
    // The empty callback makes this a bare existence test; the looper may be gone by the next
    // send, whose result still needs checking.
    return mLooperToken >= 0 && looper_registry::WithLooper(mLooperToken, [](BLooper*) {});
}
