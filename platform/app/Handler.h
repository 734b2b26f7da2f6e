#pragma once

// BHandler: something that receives messages in a looper's thread.
//
// A handler belongs to at most one looper at a time and is used only in that looper's thread
// (or, before the looper runs, by the thread that builds it). Every handler has a token, unique
// for the life of the process and never reused, by which messengers and the display server
// address it without holding a pointer.

#include <cstdint>
#include <string>

#include "app/Message.h"

class BLooper;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // The default does nothing: a message no one understands is dropped.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return mLooper; }
    const char* Name() const { return mName.c_str(); }

    // Platform-private: the address of this handler for messengers and the display server.
    int32_t Token() const { return mToken; }

private:
    friend class BLooper;
    friend BHandler* find_handler_of_looper(int32_t token, const BLooper* looper);

    std::string mName;
    BLooper* mLooper = nullptr;
    const int32_t mToken;
};

// Platform-private. The handler with that token if it belongs to the looper, else nullptr. Call
// only in the looper's own thread: handlers are deleted there, so the result stays valid there.
BHandler* find_handler_of_looper(int32_t token, const BLooper* looper);
