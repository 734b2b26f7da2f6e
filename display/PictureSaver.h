#pragma once

// PictureSaver: writes a painted picture to its file in a thread of its own, so that the window
// goes on (drops, keys, its pulse) while a large picture is encoded, which takes seconds.
//
// Owner: the window's tools (WindowTools). Threads: Start, Saving, Finish and the destructor
// run in the owner's thread (the window's). The saving thread "picture_saver" only writes the
// bitmap it was handed, lets go of it and posts the done message ("status" int32, "path"
// string) to the messenger it was given; the owner shows what failed from there. One picture
// at a time. Nothing cuts a write short: Finish, and so the destructor, wait for the file the
// user asked for to be whole, which an encoding bounds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Messenger.h"
#include "kernel/OS.h"

class BBitmap;

class PictureSaver {
public:
    PictureSaver() = default;
    // Finish first.
    ~PictureSaver();
    PictureSaver(const PictureSaver&) = delete;
    PictureSaver& operator=(const PictureSaver&) = delete;

    // Writes the picture (nullptr: it could not be painted, B_NO_MEMORY) to the path, then
    // sends done (of that what) to the messenger. The picture under way, if any, is finished
    // first. When no thread can be made, it is written in the calling thread: the file is not
    // lost.
    void Start(std::unique_ptr<BBitmap> picture, const std::string& path, BMessenger done,
               uint32_t doneWhat);
    // A picture is being written: started and not yet done.
    bool Saving() const;
    // Waits until the picture under way, if any, has been written, and joins its thread.
    void Finish();

    // Runs in the saving thread before each write; nullptr (the default) for none. For tests
    // that hold a save in progress.
    static void SetBeforeWrite(void (*hook)()) { sBeforeWrite.store(hook); }

private:
    static int32_t SavingThread(void* saver);
    void Write();

    std::unique_ptr<BBitmap> mPicture;
    std::string mPath;
    BMessenger mDone;
    uint32_t mDoneWhat = 0;
    thread_id mThread = -1; // -1: none to join
    // Set by the saving thread once the file is written (or failed), before it posts done.
    std::atomic<bool> mWritten{true};
    static inline std::atomic<void (*)()> sBeforeWrite{nullptr};
};
