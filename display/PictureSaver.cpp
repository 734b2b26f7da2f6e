#include "display/PictureSaver.h"

#include "app/Message.h"
#include "interface/Bitmap.h"
#include "translation/TranslationUtils.h"

PictureSaver::~PictureSaver() {
    Finish();
}

void PictureSaver::Start(std::unique_ptr<BBitmap> picture, const std::string& path, BMessenger done,
                         uint32_t doneWhat) {
    // The thread of the last picture has written it; it may not have ended yet.
    Finish();
    mPicture = std::move(picture);
    mPath = path;
    mDone = done;
    mDoneWhat = doneWhat;
    mWritten.store(false, std::memory_order_relaxed);
    mThread = spawn_thread(SavingThread, "picture_saver", B_LOW_PRIORITY, this);
    if (mThread < 0) {
        Write();
        return;
    }
    resume_thread(mThread);
}

bool PictureSaver::Saving() const {
    return !mWritten.load(std::memory_order_acquire);
}

void PictureSaver::Finish() {
    if (mThread < 0)
        return;
    wait_for_thread(mThread, nullptr);
    mThread = -1;
}

int32_t PictureSaver::SavingThread(void* saver) {
    static_cast<PictureSaver*>(saver)->Write();
    return 0;
}

void PictureSaver::Write() {
    if (void (*hook)() = sBeforeWrite.load())
        hook();
    const status_t status =
        mPicture ? BTranslationUtils::WriteBitmap(*mPicture, mPath.c_str()) : B_NO_MEMORY;
    // A large picture is hundreds of megabytes: it goes as soon as it is written.
    mPicture.reset();
    BMessage done(mDoneWhat);
    done.AddInt32("status", status);
    done.AddString("path", mPath.c_str());
    mWritten.store(true, std::memory_order_release);
    mDone.SendMessage(&done);
}
