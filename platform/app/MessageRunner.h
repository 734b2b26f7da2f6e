#pragma once

// BMessageRunner: sends a copy of a message to a target once the interval has passed, again
// after each further interval, count times (-1: until the runner is deleted).
//
// Owner: its creator. The sending runs in a platform thread of the runner's own, which the
// destructor asks to stop and joins: nothing is sent once the runner is gone, and deleting it
// never waits longer than a send. Without a message, or with an interval below 1, nothing is
// ever sent.

#include <cstdint>

#include "app/Message.h"
#include "app/Messenger.h"
#include "kernel/OS.h"

class BMessageRunner {
public:
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                   int32_t count = -1);
    ~BMessageRunner();
    BMessageRunner(const BMessageRunner&) = delete;
    BMessageRunner& operator=(const BMessageRunner&) = delete;

private:
    static int32_t Entry(void* runner);

    BMessenger mTarget;
    BMessage mMessage;
    bigtime_t mInterval = 0;
    int32_t mCount = 0;
    thread_id mThread = -1;
};
