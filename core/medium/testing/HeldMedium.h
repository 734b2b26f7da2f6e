#pragma once

// A medium whose propagation thread is held, so that a test or a benchmark takes the tables
// itself and knows exactly how many ran. Shared by the medium's tests and the table benchmark.

#include <cassert>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "core/medium/Milieu2D.h"
#include "kernel/CpuFeatures.h"

// How the medium's own thread is kept from running tables.
enum class Hold {
    // The pause flag is cleared: the thread spins before its next table and the semaphore stays
    // free, so the fills (InitK, InitF, InitMilieu) can be called. Table takes the semaphore.
    Paused,
    // The semaphore is held for the fixture's whole life: the thread sleeps waiting for it and
    // takes no processor time from what is measured. Table runs under it; nothing that takes
    // the semaphore may be called.
    Semaphore,
};

class HeldMedium {
public:
    HeldMedium(int dimensionX, int dimensionY, Hold hold = Hold::Paused)
        : mMilieu(std::make_unique<Milieu2D>(dimensionX, dimensionY)), mHold(hold) {
        if (hold == Hold::Paused)
            mMilieu->mPause.store(0);
        // Waits for the table in progress; once the flag is seen cleared no table starts.
        acquire_sem(mMilieu->mSem);
        if (hold == Hold::Paused)
            release_sem(mMilieu->mSem);
        mHeldAt = mMilieu->mTableCount.load();
    }
    ~HeldMedium() {
        assert(mMilieu->mTableCount.load() == mHeldAt && "the thread ran a table while held");
        if (mHold == Hold::Semaphore)
            release_sem(mMilieu->mSem);
    }
    HeldMedium(const HeldMedium&) = delete;
    HeldMedium& operator=(const HeldMedium&) = delete;

    Milieu2D* operator->() { return mMilieu.get(); }
    Milieu2D& operator*() { return *mMilieu; }

    int32_t Table(TableKernel kernel) {
        if (mHold == Hold::Semaphore)
            return mMilieu->Propage(kernel);
        acquire_sem(mMilieu->mSem);
        const int32_t cells = mMilieu->Propage(kernel);
        release_sem(mMilieu->mSem);
        return cells;
    }

    // Tables as the propagation thread runs them: the table hook and the table count included.
    void Advance(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            if (mHold == Hold::Paused)
                acquire_sem(mMilieu->mSem);
            mMilieu->AdvanceTable();
            if (mHold == Hold::Paused)
                release_sem(mMilieu->mSem);
        }
        mHeldAt += count;
    }
    // The test set the table count itself (a surface put back): count from there.
    void CountFromHere() { mHeldAt = mMilieu->mTableCount.load(); }

    // Uniform tension and friction over the active region, written straight into the planes:
    // the thread is held, so this works in both modes.
    void FillUniform(float tension, float friction) {
        for (int y = 0; y <= mMilieu->mDimensionY; ++y) {
            for (int x = 0; x <= mMilieu->mDimensionX; ++x) {
                Tension(y, x) = tension;
                Friction(y, x) = friction;
            }
        }
    }

    // The sum of the squares of every value and velocity of the active region.
    double Energy() {
        double energy = 0;
        for (int y = 0; y <= mMilieu->mDimensionY; ++y) {
            for (int x = 0; x <= mMilieu->mDimensionX; ++x) {
                const double value = Value(y, x);
                const double velocity = Velocity(y, x);
                energy += value * value + velocity * velocity;
            }
        }
        return energy;
    }

    // Cells as the medium's own SetValeur takes them: (row, column).
    float& Value(int row, int column) { return mMilieu->mValeurs[row * kPlaneSide + column]; }
    float& Velocity(int row, int column) { return mMilieu->mVitesses[row * kPlaneSide + column]; }
    float& Tension(int row, int column) { return mMilieu->mTensions[row * kPlaneSide + column]; }
    float& Friction(int row, int column) { return mMilieu->mFrictions[row * kPlaneSide + column]; }

private:
    std::unique_ptr<Milieu2D> mMilieu;
    Hold mHold;
    int64_t mHeldAt = 0;
};

// Every table this processor can run.
inline std::vector<TableKernel> AvailableKernels() {
    std::vector<TableKernel> kernels = {TableKernel::Auto, TableKernel::Plain};
    if (cpu_has_avx2())
        kernels.push_back(TableKernel::Avx2);
    return kernels;
}

inline const char* KernelName(TableKernel kernel) {
    switch (kernel) {
    case TableKernel::Auto:
        return "Auto";
    case TableKernel::Plain:
        return "Plain";
    case TableKernel::Avx2:
        return "Avx2";
    }
    return "?";
}

inline void PrintTo(TableKernel kernel, std::ostream* out) {
    *out << KernelName(kernel);
}
