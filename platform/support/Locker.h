#pragma once

// A mutual-exclusion lock that its owner may take again: each Lock needs its Unlock.
// Any thread may use it.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/OS.h"

class BLocker {
public:
    BLocker() = default;
    explicit BLocker(const char* name);
    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    bool Lock();
    // B_OK, or B_TIMED_OUT when the lock could not be had within the timeout.
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const; // true when the calling thread holds it
    int32_t CountLocks() const;

private:
    // A plain mutex and condition guard the owner and count: both are seen by ThreadSanitizer,
    // which a timed recursive mutex's clock-based lock is not.
    mutable std::mutex mMutex;
    std::condition_variable mReleased;
    std::thread::id mOwner;
    int32_t mCount = 0;
};
