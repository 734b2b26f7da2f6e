#pragma once

// MovieRecorder: a movie of what a simulation shows, one frame every K tables, painted by the
// window's own frame painter and encoded in a thread of its own.
//
// Owner: whoever records (the window's tools, a batch run). Threads:
//  - the owner's thread runs Start and Stop;
//  - one table thread (the propagation thread, with the medium semaphore held, so the plane is
//    one whole table) calls TableDone after each table;
//  - the encoding thread opens the movie (Start waits for that), then paints and encodes the
//    copies it is handed; it runs nicer than the tables, and so do the encoder's workers.
// TableDone copies the value plane into one of a few slots and never waits for the encoder
// (unless the recorder was made to, for a batch run): when every slot is still taken the frame
// is skipped and counted. Two counting semaphores, of free and of filled slots, hand the slots
// over, so each slot is written by one thread at a time. The walls are read from the window's
// mask as the drawing thread reads them, relaxed; the image plane and the colour table are
// written before recording starts and read plainly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Messenger.h"
#include "core/painter/FramePainter.h"
#include "kernel/OS.h"

class BMediaFile;

class MovieRecorder {
public:
    static constexpr int32_t kDefaultEvery = 5;
    static constexpr int32_t kFramesPerSecond = 30;
    static constexpr int32_t kSlots = 3;

    // look: the window's frame source (FrameLook::Source; its values are ignored: each frame
    // brings its own); the frame is the whole frame of the medium (WholeFrameSize), as the
    // window shows it, rounded up to even sizes with black. every: tables per frame (at least 1).
    // With waitForEncoder (a batch run, where nothing else waits) TableDone waits for a free slot
    // instead of skipping.
    MovieRecorder(const FrameSource& look, int32_t dimensionX, int32_t dimensionY, int32_t every,
                  bool waitForEncoder = false);
    // Stops first (Stop).
    ~MovieRecorder();
    MovieRecorder(const MovieRecorder&) = delete;
    MovieRecorder& operator=(const MovieRecorder&) = delete;

    // Creates the movie and starts the encoding thread; the file's error when it cannot be
    // made (BMediaFile's InitCheck), and then nothing is left on disk. failed: where a
    // message of that what goes, once, when encoding fails later.
    status_t Start(const char* path, BMessenger failed = BMessenger(), uint32_t failedWhat = 0);
    // Table thread: one more table; every K-th is handed to the encoder.
    void TableDone(const float* values);
    // Ends the encoding thread once it has encoded what it was handed, and closes the movie.
    // Returns the first error met (then no file is left), or B_OK.
    status_t Stop();

    bool Recording() const { return mThread >= 0; }
    status_t Status() const { return mStatus.load(std::memory_order_acquire); }
    int64_t Tables() const { return mTables.load(std::memory_order_relaxed); }
    int64_t FramesWritten() const { return mWritten.load(std::memory_order_relaxed); }
    int64_t FramesSkipped() const { return mSkipped.load(std::memory_order_relaxed); }
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }

private:
    static int32_t EncodingThread(void* recorder);
    void Encode();
    void Failed(status_t status);

    FrameSource mLook;
    int32_t mRows;    // plane rows copied: the medium's and the one below it, which the
                      // translucent mode reads
    FrameSize mShown; // the window's content
    int32_t mWidth;   // the movie's
    int32_t mHeight;
    int32_t mEvery;
    bool mWait;
    std::vector<std::vector<float>> mSlots;
    int32_t mNextFilled = 0;  // table thread's
    int32_t mNextEncoded = 0; // encoding thread's
    sem_id mFree = -1;
    sem_id mFilled = -1;
    std::atomic<bool> mStopping{false};
    std::string mPath;
    // Opening's outcome, written by the encoding thread before it releases mOpened.
    sem_id mOpened = -1;
    status_t mOpenStatus = B_OK;
    std::unique_ptr<BMediaFile> mFile; // made by the encoding thread, closed by Stop
    std::vector<uint32_t> mPixels;     // encoding thread's
    thread_id mThread = -1;
    BMessenger mFailedTarget;
    uint32_t mFailedWhat = 0;
    std::atomic<status_t> mStatus{0};
    std::atomic<int64_t> mTables{0};
    std::atomic<int64_t> mWritten{0};
    std::atomic<int64_t> mSkipped{0};
};
