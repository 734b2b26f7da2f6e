#pragma once

// What the window tests share: a window that records the messages it handles, with the thread
// and the lock state it handled them in.

#include <mutex>
#include <string>
#include <vector>

#include "app/Application.h"
#include "interface/Window.h"
#include "kernel/OS.h"
#include "testing/UserDriver.h"

struct HandledMessage {
    uint32_t what = 0;
    thread_id thread = -1;
    bool locked = false;
    std::string text;  // a text control's Text() read inside the handler, when asked
    int32_t value = 0; // "be:value"
    BMessage message;
};

class RecordingWindow : public BWindow {
public:
    RecordingWindow(BRect frame, const char* title)
        : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE) {}

    void MessageReceived(BMessage* message) override {
        HandledMessage handled;
        handled.what = message->what;
        handled.thread = find_thread(nullptr);
        handled.locked = IsLocked();
        handled.message = *message;
        message->FindInt32("be:value", &handled.value);
        if (mReadText)
            handled.text = mReadText(message->what);
        std::lock_guard lock(mMutex);
        mHandled.push_back(handled);
    }

    size_t Count(uint32_t what) const {
        std::lock_guard lock(mMutex);
        size_t count = 0;
        for (const HandledMessage& handled : mHandled)
            count += handled.what == what;
        return count;
    }
    // The "be:value" of each message of that code, in the order they were handled.
    std::vector<int32_t> Values(uint32_t what) const {
        std::lock_guard lock(mMutex);
        std::vector<int32_t> values;
        for (const HandledMessage& handled : mHandled)
            if (handled.what == what)
                values.push_back(handled.value);
        return values;
    }
    // The codes of the messages handled, in order.
    std::vector<uint32_t> Codes() const {
        std::lock_guard lock(mMutex);
        std::vector<uint32_t> codes;
        for (const HandledMessage& handled : mHandled)
            codes.push_back(handled.what);
        return codes;
    }
    HandledMessage Last(uint32_t what) const {
        std::lock_guard lock(mMutex);
        for (auto it = mHandled.rbegin(); it != mHandled.rend(); ++it)
            if (it->what == what)
                return *it;
        return HandledMessage();
    }
    // Called in the window's thread for every message; set before Show.
    std::function<std::string(uint32_t)> mReadText;

private:
    mutable std::mutex mMutex;
    std::vector<HandledMessage> mHandled;
};
