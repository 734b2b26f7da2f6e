/*
 * The constructor copies its inputs and starts a thread that alternates a sleep with a send, and
 * the destructor joins that thread before the fields it reads are destroyed.
 */
#include "app/MessageRunner.h"

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32_t count)
    : mTarget(target), mInterval(interval), mCount(count) {
    if (message == nullptr || interval < 1)
        return;
    // Copied before the thread exists, because Entry reads mMessage without a lock.
    mMessage = *message;
    mThread = spawn_thread(&BMessageRunner::Entry, "message_runner", B_NORMAL_PRIORITY, this);
    if (mThread >= 0)
        resume_thread(mThread);
}

BMessageRunner::~BMessageRunner() {
    if (mThread < 0)
        return;
    request_thread_stop(mThread);
    wait_for_thread(mThread, nullptr);
}

int32_t BMessageRunner::Entry(void* data) {
    auto* runner = static_cast<BMessageRunner*>(data);
    // With a count of 2 it sleeps, sends, sleeps, sends and ends; 0 ends it before the first
    // sleep.
    for (int32_t sent = 0; runner->mCount < 0 || sent < runner->mCount; ++sent) {
        if (snooze(runner->mInterval) != B_OK)
            break;
        BMessage copy = runner->mMessage;
        runner->mTarget.SendMessage(&copy);
    }
    return 0;
}
