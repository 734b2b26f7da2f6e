#include "support/Locker.h"

#include <chrono>

BLocker::BLocker(const char*) {}

bool BLocker::Lock() {
    mMutex.lock();
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++mCount;
    return true;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
    if (timeout == B_INFINITE_TIMEOUT)
        return Lock() ? B_OK : B_ERROR;
    if (!mMutex.try_lock_for(std::chrono::microseconds(timeout)))
        return B_TIMED_OUT;
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++mCount;
    return B_OK;
}

void BLocker::Unlock() {
    if (!IsLocked())
        return;
    if (--mCount == 0)
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
}

bool BLocker::IsLocked() const {
    return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

int32_t BLocker::CountLocks() const {
    return IsLocked() ? mCount : 0;
}
