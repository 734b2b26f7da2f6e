/*
 * The mutex is held only while the owner and count are read or changed, not for as long as a
 * caller holds the lock. Waiting threads sleep on the condition until the count is 0.
 */
#include "support/Locker.h"

#include <chrono>

BLocker::BLocker(const char*) {}

bool BLocker::Lock() {
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(mMutex);
    // The owner must be let in before the wait below, or it would wait for itself.
    if (mOwner == self) {
        ++mCount;
        return B_OK;
    }
    auto free = [this] { return mCount == 0; };
    // Timeouts beyond a century are waits without end (chrono would overflow).
    constexpr bigtime_t kLongestWait = 100LL * 365 * 24 * 3600 * 1000000;
    if (timeout >= kLongestWait) {
        mReleased.wait(lock, free);
    } else if (!mReleased.wait_for(lock, std::chrono::microseconds(timeout), free)) {
        return B_TIMED_OUT;
    }
    mOwner = self;
    mCount = 1;
    return B_OK;
}

void BLocker::Unlock() {
    std::lock_guard lock(mMutex);
    // An Unlock by a thread that does not hold the lock changes nothing.
    if (mOwner != std::this_thread::get_id() || mCount == 0)
        return;
    if (--mCount == 0) {
        mOwner = std::thread::id();
        // Waking one thread is enough, as only one can take the lock.
        mReleased.notify_one();
    }
}

bool BLocker::IsLocked() const {
    std::lock_guard lock(mMutex);
    return mCount > 0 && mOwner == std::this_thread::get_id();
}

int32_t BLocker::CountLocks() const {
    std::lock_guard lock(mMutex);
    return mOwner == std::this_thread::get_id() ? mCount : 0;
}
