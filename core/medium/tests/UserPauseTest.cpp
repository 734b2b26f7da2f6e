// The user's pause and the table hook: a held medium runs no table until released, and ends
// at once when destroyed; a table with no hook is the plain table to the bit, and a hook runs
// once per table with the semaphore held.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/medium/Milieu2D.h"
#include "core/medium/testing/HeldMedium.h"
#include "testbase/Wait.h"

using ondara_testing::WaitUntil;

namespace {

constexpr bigtime_t kDeadline = 10000000;

// One thread (the propagation) and the test's: the user's pause holds the tables, the drop's
// flag still works beside it, and destruction does not wait for a resume.
TEST(UserPause, HoldsTheTablesUntilReleasedAndDestructionEndsTheThread) {
    auto milieu = std::make_unique<Milieu2D>(64, 64);
    milieu->InitK(1.0f);
    milieu->InitF(1.0f);
    ASSERT_TRUE(WaitUntil([&] { return milieu->mTableCount.load() >= 2; }, kDeadline));
    milieu->mUserPause.store(true);
    // Once the table in progress is over, none starts.
    acquire_sem(milieu->mSem);
    release_sem(milieu->mSem);
    const int64_t held = milieu->mTableCount.load();
    for (int i = 0; i < 20; ++i) {
        snooze(5000);
        ASSERT_EQ(milieu->mTableCount.load(), held);
    }
    // A drop's pause in the middle changes nothing.
    milieu->mPause.store(0);
    milieu->mPause.store(1);
    snooze(20000);
    EXPECT_EQ(milieu->mTableCount.load(), held);
    milieu->mUserPause.store(false);
    EXPECT_TRUE(WaitUntil([&] { return milieu->mTableCount.load() > held + 2; }, kDeadline));

    milieu->mUserPause.store(true);
    const bigtime_t start = system_time();
    milieu.reset();
    EXPECT_LT(system_time() - start, 1000000) << "destruction waited for a resume";
}

struct HookRecord {
    int32_t calls = 0;
    int32_t callsWithSemaphoreFree = 0;
    Milieu2D* medium = nullptr;
};

void RecordCall(Milieu2D& milieu, void* context) {
    auto& record = *static_cast<HookRecord*>(context);
    ++record.calls;
    record.medium = &milieu;
    // The caller holds the semaphore: taking it without waiting must fail.
    if (acquire_sem_etc(milieu.mSem, 1, B_RELATIVE_TIMEOUT, 0) == B_OK) {
        ++record.callsWithSemaphoreFree;
        release_sem(milieu.mSem);
    }
}

TEST(TableHook, NoHookIsThePlainTableAndAHookRunsOncePerTable) {
    HeldMedium plain(100, 80);
    // Held as HeldMedium holds one, without its check that no table was counted: AdvanceTable
    // counts its tables.
    auto advanced = std::make_unique<Milieu2D>(100, 80);
    advanced->mPause.store(0);
    acquire_sem(advanced->mSem);
    release_sem(advanced->mSem);
    // Tables of the zero surface may have run before the hold.
    const int64_t before = advanced->mTableCount.load();
    plain.FillUniform(0.9f, 0.999f);
    advanced->InitK(0.9f);
    advanced->InitF(0.999f);
    for (int y = 30; y < 50; ++y) {
        for (int x = 40; x < 60; ++x) {
            const float value = 0.01f * static_cast<float>((x * 7 + y * 13) % 17);
            plain.Value(y, x) = value;
            advanced->mValeurs[y * kPlaneSide + x] = value;
        }
    }
    for (int table = 0; table < 40; ++table) {
        plain.Table(TableKernel::Auto);
        acquire_sem(advanced->mSem);
        advanced->AdvanceTable();
        release_sem(advanced->mSem);
    }
    EXPECT_EQ(std::memcmp(plain->mValeurs, advanced->mValeurs, sizeof plain->mValeurs), 0);
    EXPECT_EQ(std::memcmp(plain->mVitesses, advanced->mVitesses, sizeof plain->mVitesses), 0);

    HookRecord record;
    acquire_sem(advanced->mSem);
    advanced->mTableHook = RecordCall;
    advanced->mTableHookContext = &record;
    for (int table = 0; table < 5; ++table)
        advanced->AdvanceTable();
    advanced->mTableHook = nullptr;
    advanced->mTableHookContext = nullptr;
    release_sem(advanced->mSem);
    EXPECT_EQ(record.calls, 5);
    EXPECT_EQ(record.callsWithSemaphoreFree, 0);
    EXPECT_EQ(record.medium, advanced.get());
    EXPECT_EQ(advanced->mTableCount.load(), before + 45);
}

} // namespace
