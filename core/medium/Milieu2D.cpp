#include "core/medium/Milieu2D.h"

#include <cassert>

#include "core/medium/Propagation.h"
#include "diagnostics/BeDC.h"
#include "kernel/CpuFeatures.h"

namespace {

constexpr int32_t kReportTables = 200;
// The thread's rest after each table, which paces it and leaves the semaphore to the writers.
constexpr bigtime_t kRestAfterTable = 1000;
// How often a thread held by the user's pause looks whether it may go on.
constexpr bigtime_t kUserPausePoll = 1000;
constexpr double kMicrosecondsPerSecond = 1000000;

void RelaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

Milieu2D::Milieu2D(int dimensionX, int dimensionY) {
    // The active region plus one column and row of neighbours must lie inside the stride.
    assert(dimensionX < kPlaneSide && dimensionY < kPlaneSide);
    mSem = create_sem(1, "h_Sem");
    mPause.store(1, std::memory_order_release);
    mLocker = new BLocker();
    mDimensionX = dimensionX;
    mDimensionY = dimensionY;
    InitMilieu();
    mThread = spawn_thread(PropageInfo, "thread_prop", B_NORMAL_PRIORITY, this);
    resume_thread(mThread);
}

Milieu2D::~Milieu2D() {
    // The thread watches mQuit wherever it can linger (the pause spin, between tables, between
    // report lines); the stop request cuts its snooze and a blocked send short.
    mQuit.store(true, std::memory_order_release);
    request_thread_stop(mThread);
    wait_for_thread(mThread, nullptr);
    delete_sem(mSem);
    delete mLocker;
}

void Milieu2D::InitMilieu() {
    acquire_sem(mSem);
    for (int32_t y = 0; y <= mDimensionY; ++y) {
        for (int32_t x = 0; x <= mDimensionX; ++x) {
            StoreValue(mValeurs[y * kPlaneSide + x], 0.0f);
            mVitesses[y * kPlaneSide + x] = 0.0f;
        }
    }
    release_sem(mSem);
}

void Milieu2D::InitK(float tension) {
    acquire_sem(mSem);
    for (int32_t y = 0; y <= mDimensionY; ++y)
        for (int32_t x = 0; x <= mDimensionX; ++x)
            mTensions[y * kPlaneSide + x] = tension;
    release_sem(mSem);
}

void Milieu2D::InitF(float friction) {
    acquire_sem(mSem);
    for (int32_t y = 0; y <= mDimensionY; ++y)
        for (int32_t x = 0; x <= mDimensionX; ++x)
            mFrictions[y * kPlaneSide + x] = friction;
    release_sem(mSem);
}

void Milieu2D::SetValeur(int row, int column, float value) {
    StoreValue(mValeurs[row * kPlaneSide + column], value);
}

float Milieu2D::Valeur(int row, int column) const {
    // atomic_ref needs a mutable object; the load does not change it.
    float& cell = const_cast<float&>(mValeurs[row * kPlaneSide + column]);
    return std::atomic_ref<float>(cell).load(std::memory_order_relaxed);
}

int32_t Milieu2D::Propage(TableKernel kernel) {
    switch (kernel) {
    case TableKernel::Auto:
        return cpu_has_avx2() ? PropageAvx2(*this) : PropagePlain(*this);
    case TableKernel::Avx2:
        assert(cpu_has_avx2());
        return PropageAvx2(*this);
    case TableKernel::Plain:
        break;
    }
    return PropagePlain(*this);
}

int32_t Milieu2D::AdvanceTable() {
    const int32_t cells = Propage();
    if (mTableHook != nullptr)
        mTableHook(*this, mTableHookContext);
    mTableCount.fetch_add(1, std::memory_order_release);
    return cells;
}

int32_t PropageInfo(void* medium) {
    Milieu2D& milieu = *static_cast<Milieu2D*>(medium);
    auto quit = [&milieu] { return milieu.mQuit.load(std::memory_order_acquire); };

    BeDC debug("Ondara", 3);
    debug.SendMessage("PropageInfo");
    bigtime_t elapsed = 0;
    int32_t cells = 0;
    int32_t tables = 0;
    debug.SendFormat("x %d y %d", milieu.mDimensionX - 1, milieu.mDimensionY - 1);

    while (!quit()) {
        if (milieu.mPause.load(std::memory_order_acquire) == 0) {
            RelaxCpu();
            continue;
        }
        // The user's pause may last minutes: no spinning through it.
        if (milieu.mUserPause.load(std::memory_order_acquire)) {
            snooze(kUserPausePoll);
            continue;
        }
        const bigtime_t start = real_time_clock_usecs();
        acquire_sem(milieu.mSem);
        // A writer may have cleared the flag (or the user paused) while this thread waited for
        // the semaphore; it expects no table to start after that.
        if (milieu.mPause.load(std::memory_order_acquire) == 0 ||
            milieu.mUserPause.load(std::memory_order_acquire)) {
            release_sem(milieu.mSem);
            continue;
        }
        ++tables;
        // Counted before the release: whoever takes the semaphore next sees this table counted.
        cells += milieu.AdvanceTable();
        release_sem(milieu.mSem);
        snooze(kRestAfterTable);
        // Slow motion waits out the intervals it skips, each as long as this one was.
        const int32_t slowDown = milieu.mSlowDown.load(std::memory_order_relaxed);
        if (slowDown > 1 && !quit())
            snooze(static_cast<bigtime_t>(slowDown - 1) * (real_time_clock_usecs() - start));
        elapsed += real_time_clock_usecs() - start;

        if (tables == kReportTables && !quit()) {
            const double time = static_cast<double>(elapsed);
            debug.SendFormat("Calcul %f Tables/s", kReportTables / time * kMicrosecondsPerSecond);
            if (quit())
                break;
            debug.SendFormat("Calcul %f Cellules/s", cells / time * kMicrosecondsPerSecond);
            if (quit())
                break;
            debug.SendFormat("Calcul %f Cellules/Table",
                             static_cast<double>(cells) / kReportTables);
            cells = 0;
            elapsed = 0;
            tables = 0;
        }
    }
    return 0;
}
