#pragma once

// The medium: the whole state of one simulation.
//
// Five 512 × 512 planes lie inline (value, velocity, tension, friction, image), each with a
// stride of 512 cells. The value, velocity, tension and friction planes are row-major
// (y × 512 + x); the image plane is column-major (x × 512 + y). The active region is columns
// 0..mDimensionX and rows 0..mDimensionY; only its interior is advanced by the propagation.
//
// Threads: the constructor starts the propagation thread "thread_prop". Every write to the
// planes happens under the medium semaphore mSem. The drawing thread reads the value plane
// without it, so value cells are only ever accessed as whole 32-bit atomic words (relaxed);
// Valeur and SetValeur do that. The destructor asks the thread to stop and joins it; it must
// not run while another thread can still use the medium or waits on mSem. Nothing may hold
// mSem across the destructor: the thread could be waiting for it.
//
// Pausing: a writer clears mPause, then takes mSem (waiting for the table in progress). The
// thread checks the flag again once it holds mSem, so no table starts after the flag was seen
// cleared; while the flag stays 0 the thread spins without taking mSem. The user's pause
// (mUserPause) holds the thread the same way, for as long as the user wants: meanwhile it
// sleeps a millisecond at a time instead of spinning.
//
// After each table, while it still holds mSem, the thread calls the table hook when one is set
// (a window's steady sources write their cells there); the hook is set and cleared under mSem.

#include <atomic>
#include <cstdint>

#include "core/plane/Plane.h"
#include "kernel/OS.h"
#include "support/Entry.h"
#include "support/Locker.h"

class BBitmap;

// Which implementation runs a table: plain C++, or AVX2 where the processor has it. Every one
// gives the same bits.
enum class TableKernel { Auto, Plain, Avx2 };

int32_t PropageInfo(void* medium);

class Milieu2D {
public:
    Milieu2D(int dimensionX, int dimensionY);
    ~Milieu2D();
    Milieu2D(const Milieu2D&) = delete;
    Milieu2D& operator=(const Milieu2D&) = delete;

    void InitMilieu();
    void InitK(float tension);
    void InitF(float friction);
    // The first index is the row (y), the second the column (x); no range test, no lock.
    void SetValeur(int row, int column, float value);
    float Valeur(int row, int column) const;
    float* PlanDesValeurs() { return mValeurs; }

    // Picture maps; defined in pictures/ (pictures/MapLoaders.h), not in the core.
    void LoadKMap(entry_ref* ref);
    void LoadFMap(entry_ref* ref);
    void LoadIMap(entry_ref* ref);

    // One table (velocity pass, then value pass) over the interior cells, without taking the
    // semaphore: the caller holds it, or has paused the medium and holds it. Returns the
    // number of cells updated. Asking for Avx2 on a processor without it (cpu_has_avx2) is a bug
    // (asserted).
    int32_t Propage(TableKernel kernel = TableKernel::Auto);
    // One table as the propagation thread runs it: Propage, the table hook, the table count.
    // The caller holds mSem. Returns the number of cells updated.
    int32_t AdvanceTable();

    using TableHook = void (*)(Milieu2D& milieu, void* context);

    int32_t mDimensionX = 0;
    int32_t mDimensionY = 0;
    sem_id mSem = -1;
    alignas(64) float mValeurs[kPlaneCells] = {};
    alignas(64) float mVitesses[kPlaneCells] = {};
    alignas(64) float mTensions[kPlaneCells] = {};
    alignas(64) float mFrictions[kPlaneCells] = {};
    alignas(64) uint32_t mImage[kPlaneCells] = {};
    // 1: tables may start; 0: the thread holds before its next table.
    std::atomic<uint8_t> mPause{1};
    BBitmap* mLoadBitmap = nullptr;
    uint8_t* mLoadPixels = nullptr;
    BLocker* mLocker = nullptr;
    thread_id mThread = -1;
    // Set by the destructor: the propagation thread leaves its loop at the next check.
    std::atomic<bool> mQuit{false};
    // Tables completed since construction (by the thread or by AdvanceTable); a table is
    // counted before mSem is released.
    std::atomic<int64_t> mTableCount{0};
    // true: the user holds the propagation; no table starts until it is false again.
    std::atomic<bool> mUserPause{false};
    // Slow motion: the thread runs one table in this many of its pacing intervals (1: every
    // interval, the full rate).
    std::atomic<int32_t> mSlowDown{1};
    // Guarded by mSem.
    TableHook mTableHook = nullptr;
    void* mTableHookContext = nullptr;
};
