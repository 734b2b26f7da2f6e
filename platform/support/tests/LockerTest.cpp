/*
 * Checks that the lock nests for its owner, keeps another thread out and ignores an Unlock without
 * a Lock.
 */
#include "support/Locker.h"

#include <gtest/gtest.h>

namespace {

TEST(Locker, IsReentrantForItsOwner) {
    BLocker locker;
    EXPECT_FALSE(locker.IsLocked());
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    EXPECT_EQ(locker.CountLocks(), 2);
    locker.Unlock();
    EXPECT_TRUE(locker.IsLocked());
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
}

TEST(Locker, ExcludesOtherThreads) {
    // The test thread holds the lock; another thread tries it with a timeout.
    static BLocker locker;
    locker.Lock();
    // A lambda without captures converts to a plain function pointer; it reaches the locker
    // because that is static.
    auto body = [](void*) -> int32_t { return locker.LockWithTimeout(20000); };
    thread_id id = spawn_thread(body, "other", B_NORMAL_PRIORITY, nullptr);
    resume_thread(id);
    status_t result = B_OK;
    wait_for_thread(id, &result);
    EXPECT_EQ(result, B_TIMED_OUT);
    locker.Unlock();
}

TEST(Locker, UnlockByANonOwnerIsIgnored) {
    BLocker locker;
    // Were the count to drop to -1 here, the next Lock would wait forever for 0.
    locker.Unlock();
    EXPECT_TRUE(locker.Lock());
    EXPECT_EQ(locker.CountLocks(), 1);
    locker.Unlock();
}

} // namespace
