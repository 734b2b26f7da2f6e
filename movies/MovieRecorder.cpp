#include "movies/MovieRecorder.h"

#include <algorithm>
#include <cstring>

#include "core/medium/Milieu2D.h"
#include "diagnostics/BeDC.h"
#include "media/MediaFile.h"

namespace {

constexpr int64_t kReportFrames = 200;
// The encoder gets two threads: the window's propagation and drawing keep the others.
constexpr int32_t kEncoderThreads = 2;

int32_t Even(int32_t size) {
    return size + (size & 1);
}

} // namespace

MovieRecorder::MovieRecorder(const FrameSource& look, int32_t dimensionX, int32_t dimensionY,
                             int32_t every, bool waitForEncoder)
    : mLook(look), mRows(std::min(dimensionY + 2, kPlaneSide)),
      mShown(WholeFrameSize(look, dimensionX, dimensionY)), mWidth(Even(mShown.width)),
      mHeight(Even(mShown.height)), mEvery(std::max(every, 1)), mWait(waitForEncoder) {}

MovieRecorder::~MovieRecorder() {
    Stop();
}

status_t MovieRecorder::Start(const char* path, BMessenger failed, uint32_t failedWhat) {
    if (mThread >= 0)
        return B_BAD_VALUE;
    mPath = path;
    mPixels.assign(static_cast<size_t>(mWidth) * mHeight, 0);
    mSlots.assign(kSlots, std::vector<float>(static_cast<size_t>(mRows) * kPlaneSide));
    mFailedTarget = failed;
    mFailedWhat = failedWhat;
    mStatus.store(B_OK, std::memory_order_release);
    mStopping.store(false, std::memory_order_relaxed);
    mTables.store(0, std::memory_order_relaxed);
    mWritten.store(0, std::memory_order_relaxed);
    mSkipped.store(0, std::memory_order_relaxed);
    mNextFilled = 0;
    mNextEncoded = 0;
    mFree = create_sem(kSlots, "movie free slots");
    mFilled = create_sem(0, "movie filled slots");
    mOpened = create_sem(0, "movie opened");
    // The movie is opened in the encoding thread, so that the encoder's own workers, which it
    // starts as it opens, are as nice as that thread: the tables come first.
    mThread = spawn_thread(EncodingThread, "movie_encoder", B_LOW_PRIORITY, this);
    status_t status = mThread >= 0 ? resume_thread(mThread) : mThread;
    if (status == B_OK) {
        acquire_sem(mOpened);
        status = mOpenStatus;
    }
    delete_sem(mOpened);
    mOpened = -1;
    if (status != B_OK) {
        if (mThread >= 0)
            wait_for_thread(mThread, nullptr);
        mThread = -1;
        mFile.reset();
        delete_sem(mFree);
        delete_sem(mFilled);
        mFree = mFilled = -1;
    }
    return status;
}

void MovieRecorder::TableDone(const float* values) {
    const int64_t tables = mTables.fetch_add(1, std::memory_order_relaxed) + 1;
    if (tables % mEvery != 0 || mThread < 0)
        return;
    // A failed movie takes no more frames; they are not skipped, there is no movie.
    if (Status() != B_OK)
        return;
    const status_t slot =
        mWait ? acquire_sem(mFree) : acquire_sem_etc(mFree, 1, B_RELATIVE_TIMEOUT, 0);
    if (slot != B_OK) {
        mSkipped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The caller holds the medium semaphore: no cell changes while it is copied.
    std::memcpy(mSlots[mNextFilled].data(), values, mSlots[mNextFilled].size() * sizeof(float));
    mNextFilled = (mNextFilled + 1) % kSlots;
    release_sem(mFilled);
}

status_t MovieRecorder::Stop() {
    if (mThread < 0)
        return Status();
    mStopping.store(true, std::memory_order_release);
    // Wakes the thread once more than there are frames: it encodes them all, then ends.
    release_sem(mFilled);
    wait_for_thread(mThread, nullptr);
    mThread = -1;
    const status_t closed = mFile->CloseFile();
    if (Status() == B_OK && closed != B_OK)
        mStatus.store(closed, std::memory_order_release);
    mFile.reset();
    delete_sem(mFree);
    delete_sem(mFilled);
    mFree = mFilled = -1;
    return Status();
}

void MovieRecorder::Failed(status_t status) {
    status_t expected = B_OK;
    if (mStatus.compare_exchange_strong(expected, status, std::memory_order_acq_rel) &&
        mFailedTarget.IsValid())
        mFailedTarget.SendMessage(mFailedWhat);
}

int32_t MovieRecorder::EncodingThread(void* recorder) {
    static_cast<MovieRecorder*>(recorder)->Encode();
    return 0;
}

void MovieRecorder::Encode() {
    media_video_format format;
    format.width = mWidth;
    format.height = mHeight;
    format.frames_per_second = kFramesPerSecond;
    format.threads = mWait ? 0 : kEncoderThreads;
    auto file = std::make_unique<BMediaFile>(mPath.c_str(), format);
    mOpenStatus = file->InitCheck();
    if (mOpenStatus == B_OK)
        mFile = std::move(file);
    release_sem(mOpened);
    if (mOpenStatus != B_OK)
        return;
    BeDC debug("Ondara", 4);
    FrameSource source = mLook;
    for (;;) {
        acquire_sem(mFilled);
        int32_t waiting = 0;
        get_sem_count(mFree, &waiting);
        // Every slot free: this wake was Stop's.
        if (mStopping.load(std::memory_order_acquire) && waiting == kSlots)
            break;
        if (Status() == B_OK) {
            source.values = mSlots[mNextEncoded].data();
            // The medium's pixels; the padding to even sizes stays black.
            PaintWholeFrame(source, mShown, mPixels.data(), mWidth * 4);
            const status_t status = mFile->WriteFrame(mPixels.data(), mWidth * 4);
            if (status != B_OK)
                Failed(status);
            else if ((mWritten.fetch_add(1, std::memory_order_relaxed) + 1) % kReportFrames == 0)
                debug.SendFormat("Film %lld images, %lld sautees",
                                 static_cast<long long>(FramesWritten()),
                                 static_cast<long long>(FramesSkipped()));
        }
        mNextEncoded = (mNextEncoded + 1) % kSlots;
        release_sem(mFree);
    }
    debug.SendFormat("Film %lld images, %lld sautees", static_cast<long long>(FramesWritten()),
                     static_cast<long long>(FramesSkipped()));
}
