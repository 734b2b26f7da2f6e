#pragma once

// MediumWriter: how anything but the propagation thread writes a running medium, in the one
// order every writer keeps. On construction: the pause flag is cleared (the thread starts no
// table), an outer lock is taken when one is given (a window's looper lock, for the window's
// own state the write touches), and the medium semaphore is taken (the table in progress ends
// first). On destruction: the outer lock is released, then the semaphore, and the flag is set
// again. Nothing may take a lock while it lives: the semaphore is held.
//
// Outer: any type with Lock() and Unlock() (a BLooper); none by default.

#include <atomic>

#include "core/medium/Milieu2D.h"

struct NoOuterLock {
    bool Lock() { return true; }
    void Unlock() {}
};

template <typename Outer = NoOuterLock> class MediumWriter {
public:
    explicit MediumWriter(Milieu2D& medium, Outer* outer = nullptr)
        : mMedium(medium), mOuter(outer) {
        mMedium.mPause.store(0, std::memory_order_release);
        if (mOuter != nullptr)
            mOuter->Lock();
        acquire_sem(mMedium.mSem);
    }
    ~MediumWriter() {
        if (mOuter != nullptr)
            mOuter->Unlock();
        release_sem(mMedium.mSem);
        mMedium.mPause.store(1, std::memory_order_release);
    }
    MediumWriter(const MediumWriter&) = delete;
    MediumWriter& operator=(const MediumWriter&) = delete;

    Milieu2D& operator*() { return mMedium; }
    Milieu2D* operator->() { return &mMedium; }

private:
    Milieu2D& mMedium;
    Outer* mOuter;
};
