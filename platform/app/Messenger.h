#pragma once

// BMessenger: the address of a handler in a looper, by tokens.
//
// A plain value, copied freely and used from any thread. Sending queues a copy of the message
// in the target looper and never waits for it; when the looper is gone the result is
// B_BAD_PORT_ID and the message is dropped.

#include <cstdint>

#include "app/Message.h"
#include "kernel/OS.h"

class BHandler;
class BLooper;

enum : status_t {
    B_BAD_PORT_ID = B_NO_MEMORY + 0x2000,
    B_BAD_HANDLER = B_NO_MEMORY + 0x4000 + 4,
    B_MISMATCHED_VALUES = B_NO_MEMORY + 0x4000 + 2,
};

class BMessenger {
public:
    BMessenger() = default;
    // To the handler (in its looper), or to the looper's preferred handler (itself) when the
    // handler is nullptr. *result: B_OK, B_BAD_HANDLER (a handler in no looper),
    // B_MISMATCHED_VALUES (a handler of another looper) or B_BAD_VALUE (neither given).
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);

    // B_OK, or B_BAD_PORT_ID when the looper is gone (or there never was one). The reply
    // handler is accepted and ignored; nothing waits for a reply, so the timeout never applies.
    status_t SendMessage(uint32_t what, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    // True while the target looper exists.
    bool IsValid() const;
    bool operator==(const BMessenger& other) const = default;

    // Platform-private: the raw address.
    static BMessenger FromTokens(int32_t looperToken, int32_t handlerToken);
    int32_t LooperToken() const { return mLooperToken; }

private:
    int32_t mLooperToken = -1;
    int32_t mHandlerToken = -1; // -1: the looper's preferred handler
};
