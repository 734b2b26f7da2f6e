#pragma once

// BLooper: a message queue and the thread that empties it.
//
// Owner: whoever created it, until its thread runs; from then on the looper owns itself and is
// deleted by its own thread when it quits (Quit). Threads: PostMessage and messengers may be
// used from any thread; the queue is taken one message at a time by the looper's thread, which
// dispatches each with the looper lock held. The looper lock is re-entrant for the thread that
// holds it; another thread that takes it (Lock) waits until the looper's thread is between two
// messages. Loopers are addressed by a token in a registry: a messenger to a looper that is gone
// gets an error, never a dangling pointer.
//
// The thread is a platform thread (kernel/OS.h): it is started by Run, never killed, and joined
// once it has ended (by the application's main thread, or by a thread that called Quit).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Handler.h"
#include "kernel/OS.h"
#include "support/Locker.h"

class BMessenger;

// What messages from other programs may hold of a looper's queue at once: past either bound,
// more are dropped. A program that floods the socket costs at most this much memory.
inline constexpr int32_t kMaxOutsideMessages = 200;
inline constexpr size_t kMaxOutsideBytes = 4 * 1024 * 1024;

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr, int32_t priority = B_NORMAL_PRIORITY);
    ~BLooper() override;

    // Starts the looper's thread (only the first call does anything) and returns its id.
    virtual thread_id Run();
    // In the looper's thread: the thread stops after the message in progress, deletes the
    // looper and ends. From another thread (which must hold the lock, as with the original
    // platform): the lock is released, the looper is told to quit and Quit waits until its
    // thread has ended and joins it. A looper whose thread never ran is deleted at once.
    // Called from the application's main thread, Quit does not wait (the main thread hosts
    // the display server, which never waits for a client): the looper quits on its own.
    virtual void Quit();
    // Asked on B_QUIT_REQUESTED; true lets the looper quit. The default answers true.
    virtual bool QuitRequested();
    // Dispatches one message to its target, in the looper's thread, lock held. B_QUIT_REQUESTED
    // asks QuitRequested and quits when it agrees; everything else goes to the target's
    // MessageReceived.
    virtual void DispatchMessage(BMessage* message, BHandler* target);

    // Queues a copy of the message for the handler (nullptr: the looper itself). Never waits
    // for the looper's thread. B_OK, or B_BAD_VALUE when the handler belongs to another looper.
    status_t PostMessage(uint32_t what);
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr,
                         BHandler* replyTo = nullptr);

    bool Lock();
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const; // true when the calling thread holds the lock
    int32_t CountLocks() const;

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);

    thread_id Thread() const { return mThread.load(std::memory_order_acquire); }
    // The message being dispatched, in the looper's thread; nullptr otherwise.
    BMessage* CurrentMessage() const { return mCurrentMessage; }
    int32_t CountQueuedMessages() const;

    // Platform-private.
    struct Envelope {
        BMessage message;
        int32_t handlerToken = -1; // -1: the looper's preferred handler, itself
        size_t outsideBytes = 0;   // > 0: from another program, counted against the bound
    };
    // Queues an envelope; the way messengers and the display server deliver. Any thread.
    void Enqueue(Envelope envelope);
    // Queues a message from another program for the looper itself, unless the queue holds
    // kMaxOutsideMessages of them already, or kMaxOutsideBytes (their message_footprint): the
    // message is then dropped and the answer is false. Any thread; never waits.
    bool EnqueueFromOutside(BMessage message);
    // True when a request to quit waits in the queue (GetMouse uses it to let a pulse end).
    bool HasPendingQuitRequest() const;
    // Makes the thread stop after the message in progress, without asking. Any thread.
    void RequestQuitNow();

protected:
    // The looper's thread waits at most this long for a message before calling TimedHook;
    // 0 means no timed hook (the default). Called in the looper's thread, lock not held.
    virtual bigtime_t TimedHookInterval() const { return 0; }
    // Called in the looper's thread with the lock held when the interval has passed.
    virtual void TimedHook() {}
    // Called in the looper's thread, lock held, just before the looper deletes itself after
    // its loop ended; a window uses it to take its leave of the display server.
    virtual void LoopEnded() {}
    // True for windows: the application asks them to quit when it quits.
    void MarkAsWindow();
    // Called after a message was queued, in the posting thread, never blocking. A plain
    // function rather than a virtual one: posts may come while the object is being destroyed,
    // when its virtual table is changing.
    using QueuedHook = void (*)(BLooper* looper);
    void SetQueuedHook(QueuedHook hook) { mQueuedHook.store(hook, std::memory_order_release); }
    // Takes the looper out of the registry: messengers can no longer reach it.
    void Unregister();

private:
    friend class BApplication;
    static int32_t ThreadEntry(void* looper);
    void Loop();
    enum class Taken { Message, Timeout, Quit };
    // Waits until the deadline (system_time) for the next message.
    Taken TakeNext(Envelope* envelope, bigtime_t deadline);
    void DispatchEnvelope(Envelope& envelope);

    mutable std::mutex mQueueMutex;
    std::condition_variable mQueueChanged;
    std::deque<Envelope> mQueue;
    bool mQuitNow = false; // guarded by mQueueMutex
    // The messages from other programs in the queue, and their footprint; guarded by
    // mQueueMutex.
    int32_t mOutsideMessages = 0;
    size_t mOutsideBytes = 0;

    BLocker mLock;
    std::atomic<thread_id> mThread{-1};
    std::atomic<bool> mLoopRunning{false};
    std::atomic<QueuedHook> mQueuedHook{nullptr};
    int32_t mPriority;
    BMessage* mCurrentMessage = nullptr;
    bool mQuitting = false; // looper's thread only
    bool mIsWindow = false; // set before the looper is registered as running
    // A window made in another thread belongs to that thread until it runs: the application
    // never deletes it, its maker may still be constructing or showing it.
    const bool mMadeInApplicationThread;
    std::vector<BHandler*> mHandlers;
};

// Platform-private: the looper registry. Queues a copy of the message for the looper of that
// token (handler -1: the looper itself) while the registry is locked, so the looper cannot be
// deleted meanwhile; false when it is gone. Never waits for the looper's thread.
bool post_to_looper_token(int32_t looperToken, int32_t handlerToken, const BMessage& message);
// The tokens of every live window looper, in the order the windows were made.
std::vector<int32_t> window_looper_tokens();
// Looper threads started and not yet joined.
int32_t count_looper_threads();
// Platform-private: true when the calling thread must not wait for another program any
// longer: the application has begun quitting, or the looper whose thread calls is asked to
// quit. Any thread.
bool waits_on_outside_must_end();
