// The one way to write a running medium: no table runs while the writer lives, an outer lock is
// held inside the pause and outside the semaphore, and the tables go on once it is gone.

#include "core/medium/MediumWriter.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "testbase/Wait.h"

using ondara_testing::WaitUntil;

namespace {

constexpr bigtime_t kDeadline = 10000000;

// Notes what the medium looked like when the writer took and gave back the outer lock.
struct RecordingLock {
    Milieu2D* medium = nullptr;
    std::vector<uint8_t> pauseAtLock;
    std::vector<uint8_t> pauseAtUnlock;
    bool Lock() {
        pauseAtLock.push_back(medium->mPause.load());
        return true;
    }
    void Unlock() { pauseAtUnlock.push_back(medium->mPause.load()); }
};

} // namespace

TEST(MediumWriter, NoTableRunsWhileItLivesAndTheyGoOnAfter) {
    auto medium = std::make_unique<Milieu2D>(64, 64);
    medium->InitK(1.0f);
    medium->InitF(1.0f);
    ASSERT_TRUE(WaitUntil([&] { return medium->mTableCount.load() > 2; }, kDeadline));
    RecordingLock outer;
    outer.medium = medium.get();
    int64_t held = 0;
    {
        MediumWriter<RecordingLock> writer(*medium, &outer);
        held = writer->mTableCount.load();
        writer->SetValeur(30, 30, 1.0f);
        snooze(30000);
        EXPECT_EQ(writer->mTableCount.load(), held);
    }
    // The flag was down before the outer lock was taken and while it was given back.
    EXPECT_EQ(outer.pauseAtLock, std::vector<uint8_t>{0});
    EXPECT_EQ(outer.pauseAtUnlock, std::vector<uint8_t>{0});
    EXPECT_EQ(medium->mPause.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return medium->mTableCount.load() > held + 2; }, kDeadline));
    EXPECT_NE(medium->Valeur(30, 31), 0.0f) << "the write spread";
}
