#pragma once

// A medium whose propagation thread is held, so that a test takes the tables itself and knows
// exactly how many ran.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "medium/Milieu2D.h"

class HeldMedium {
public:
    HeldMedium(int dimensionX, int dimensionY)
        : mMilieu(std::make_unique<Milieu2D>(dimensionX, dimensionY)) {
        mMilieu->mPause.store(0);
        // Waits for the table in progress; once the flag is seen cleared no table starts.
        acquire_sem(mMilieu->mSem);
        release_sem(mMilieu->mSem);
        mHeldAt = mMilieu->mTableCount.load();
    }
    ~HeldMedium() {
        EXPECT_EQ(mMilieu->mTableCount.load(), mHeldAt) << "the thread ran a table while held";
    }

    Milieu2D* operator->() { return mMilieu.get(); }
    Milieu2D& operator*() { return *mMilieu; }

    int32_t Table(TableKernel kernel) {
        acquire_sem(mMilieu->mSem);
        const int32_t cells = mMilieu->Propage(kernel);
        release_sem(mMilieu->mSem);
        return cells;
    }

    float& Value(int x, int y) { return mMilieu->mValeurs[y * kPlaneStride + x]; }
    float& Velocity(int x, int y) { return mMilieu->mVitesses[y * kPlaneStride + x]; }
    float& Tension(int x, int y) { return mMilieu->mTensions[y * kPlaneStride + x]; }
    float& Friction(int x, int y) { return mMilieu->mFrictions[y * kPlaneStride + x]; }

private:
    std::unique_ptr<Milieu2D> mMilieu;
    int64_t mHeldAt = 0;
};

// Every table this processor can run.
inline std::vector<TableKernel> AvailableKernels() {
    std::vector<TableKernel> kernels = {TableKernel::Auto, TableKernel::Portable};
    if (Milieu2D::HasAvx2())
        kernels.push_back(TableKernel::Avx2);
    return kernels;
}

inline const char* KernelName(TableKernel kernel) {
    switch (kernel) {
    case TableKernel::Auto:
        return "Auto";
    case TableKernel::Portable:
        return "Portable";
    case TableKernel::Avx2:
        return "Avx2";
    }
    return "?";
}

inline void PrintTo(TableKernel kernel, std::ostream* out) {
    *out << KernelName(kernel);
}
