/*
 * Runs a message queue on a thread of its own. Posting threads append envelopes under the queue
 * mutex; Loop takes them off one at a time and dispatches each under the looper lock, a separate
 * lock. A token registry with its own mutex lets others reach a looper without holding a pointer.
 * Once Run has resumed the thread, the looper ends by deleting itself at the bottom of Loop, so
 * code in other threads copies what it needs before the looper can go. Windows also report their
 * start and their end to the application.
 */
#include "app/Looper.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>

#include "app/LooperRegistry.h"

namespace {

// The looper whose thread this is; nullptr in every other thread.
thread_local const BLooper* tCallingLooper = nullptr;

} // namespace

BLooper::BLooper(const char* name, int32_t priority)
    : BHandler(name), mPriority(priority),
      mMadeInApplicationThread(looper_registry::IsApplicationThread()) {
    BHandler::mLooper = this;
    std::lock_guard lock(looper_registry::Mutex());
    looper_registry::Add(Token(), this);
}

BLooper::~BLooper() {
    bool wasWindow = false;
    {
        std::lock_guard lock(looper_registry::Mutex());
        wasWindow = mIsWindow;
        looper_registry::Remove(Token(), wasWindow);
    }
    // Handlers are detached, not deleted: they belong to others. With mLooper cleared, their own
    // destructors later do not call RemoveHandler on a looper that is gone.
    for (BHandler* handler : mHandlers) {
        std::lock_guard lock(handler_table::Mutex());
        handler->mLooper = nullptr;
    }
    mHandlers.clear();
    BHandler::mLooper = nullptr;
    // Posted after the registry mutex is released, since post_to_looper_token locks the registry
    // itself.
    if (wasWindow) {
        BMessage gone(looper_registry::kWindowGone);
        gone.AddInt32("token", Token());
        post_to_looper_token(looper_registry::ApplicationToken(), -1, gone);
    }
}

void BLooper::MarkAsWindow() {
    std::lock_guard lock(looper_registry::Mutex());
    if (!mIsWindow) {
        mIsWindow = true;
        looper_registry::AddWindow(Token());
    }
}

thread_id BLooper::Run() {
    if (Thread() >= 0)
        return Thread();
    thread_id thread = spawn_thread(&BLooper::ThreadEntry, Name(), mPriority, this);
    bool isWindow = false;
    {
        std::lock_guard lock(looper_registry::Mutex());
        isWindow = mIsWindow;
    }
    if (thread < 0) {
        // Nobody checks a window's Run: it would show and never answer, and quitting would
        // wait for it for ever.
        if (isWindow)
            fatal_platform_error(
                ("cannot start the thread of window \"" + std::string(Name()) + "\"").c_str());
        return thread;
    }
    looper_registry::ThreadStarted(thread, isWindow);
    int32_t token = Token(); // once resumed, the looper may quit and be gone at any time
    // The id is stored before the thread is resumed, so Loop and a Quit called in the new thread
    // already see a looper that has run.
    mThread.store(thread, std::memory_order_release);
    resume_thread(thread);
    if (isWindow) {
        // A window shown while the application quits must be asked (or told) too.
        BMessage started(looper_registry::kWindowStarted);
        started.AddInt32("token", token);
        post_to_looper_token(looper_registry::ApplicationToken(), -1, started);
    }
    return thread;
}

int32_t BLooper::ThreadEntry(void* looper) {
    static_cast<BLooper*>(looper)->Loop();
    return 0;
}

// A quit request wins over queued messages, which then stay undelivered, and a queued message wins
// over a deadline already past. The loop checks everything again after each wake, so a spurious
// one does no harm: with a deadline of 5000 and a clock at 3000 it waits 2000 microseconds, then
// looks again.
BLooper::Taken BLooper::TakeNext(Envelope* envelope, bigtime_t deadline) {
    std::unique_lock lock(mQueueMutex);
    while (true) {
        if (mQuitNow)
            return Taken::Quit;
        if (!mQueue.empty()) {
            *envelope = std::move(mQueue.front());
            mQueue.pop_front();
            if (envelope->outsideBytes > 0) {
                --mOutsideMessages;
                mOutsideBytes -= envelope->outsideBytes;
            }
            return Taken::Message;
        }
        bigtime_t now = system_time();
        if (now >= deadline)
            return Taken::Timeout;
        // An infinite deadline gets a plain wait, as adding so large a span to the clock could
        // overflow.
        if (deadline == B_INFINITE_TIMEOUT)
            mQueueChanged.wait(lock);
        else
            mQueueChanged.wait_for(lock, std::chrono::microseconds(deadline - now));
    }
}

void BLooper::Loop() {
    tCallingLooper = this;
    mLoopRunning.store(true, std::memory_order_release);
    bigtime_t nextTimed = B_INFINITE_TIMEOUT;
    while (!mQuitting) {
        bigtime_t interval = TimedHookInterval();
        // The deadline is set once and kept while messages come in, so they do not push the hook
        // back. With an interval of 50000 set at 1000000 it falls at 1050000, even if a message is
        // handled at 1020000. After the hook it is counted afresh from the current time, so missed
        // periods are not made up.
        if (interval <= 0)
            nextTimed = B_INFINITE_TIMEOUT;
        else if (nextTimed == B_INFINITE_TIMEOUT)
            nextTimed = system_time() + interval;
        Envelope envelope;
        Taken taken = TakeNext(&envelope, nextTimed);
        if (taken == Taken::Quit)
            break;
        // Taken after the wait, so other threads can hold the looper lock while the queue is
        // empty.
        Lock();
        if (taken == Taken::Message) {
            DispatchEnvelope(envelope);
        } else {
            TimedHook();
            nextTimed = B_INFINITE_TIMEOUT;
        }
        Unlock();
    }
    // No one can reach the looper any more once it is out of the registry.
    Unregister();
    Lock();
    LoopEnded();
    Unlock();
    // Copied out because the member dies with the looper; the thread is reported as ended after
    // the destructor has finished.
    thread_id thread = Thread();
    tCallingLooper = nullptr;
    delete this;
    looper_registry::ThreadEnded(thread);
}

// The token is resolved now, not when the message was posted, so a handler deleted or moved to
// another looper in between gets nothing. The previous current message is put back afterwards,
// which keeps CurrentMessage right if dispatches nest.
void BLooper::DispatchEnvelope(Envelope& envelope) {
    BHandler* target = envelope.handlerToken < 0
                           ? static_cast<BHandler*>(this)
                           : find_handler_of_looper(envelope.handlerToken, this);
    if (target == nullptr)
        return; // the handler is gone: the message is dropped
    BMessage* previous = mCurrentMessage;
    mCurrentMessage = &envelope.message;
    DispatchMessage(&envelope.message, target);
    mCurrentMessage = previous;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target) {
    if (message->what == B_QUIT_REQUESTED && target == this) {
        bool agreed = QuitRequested();
        bool asked = false;
        // A refusal is answered as well as an agreement, and the answer is posted before Quit is
        // called.
        if (message->FindBool(looper_registry::kAskedByApplication, &asked) == B_OK && asked) {
            BMessage answer(looper_registry::kQuitAnswer);
            answer.AddInt32("token", Token());
            answer.AddBool("agreed", agreed);
            post_to_looper_token(looper_registry::ApplicationToken(), -1, answer);
        }
        if (agreed)
            Quit();
        return;
    }
    target->MessageReceived(message);
}

bool BLooper::QuitRequested() {
    return true;
}

void BLooper::Quit() {
    thread_id thread = Thread();
    if (thread < 0) {
        // Never ran: the caller owns it.
        if (IsLocked())
            while (CountLocks() > 0)
                Unlock();
        delete this;
        return;
    }
    if (find_thread(nullptr) == thread) {
        // Sets a flag and returns, because the dispatch in progress still uses the looper; Loop
        // sees the flag after that message and does the deletion.
        mQuitting = true;
        return;
    }
    // The looper's thread needs this lock to finish its message and to run LoopEnded, so joining
    // while still holding it would deadlock. After RequestQuitNow the looper may be deleted, so
    // the join uses the copied id and no member.
    while (IsLocked())
        Unlock();
    RequestQuitNow();
    if (!looper_registry::IsApplicationThread())
        looper_registry::JoinThread(thread);
}

void BLooper::RequestQuitNow() {
    // Read before the looper's thread may see the request and delete the looper.
    thread_id thread = Thread();
    bool loopRunning = mLoopRunning.load(std::memory_order_acquire);
    {
        // Notified under the lock: once it is released the looper may be gone.
        std::lock_guard lock(mQueueMutex);
        mQuitNow = true;
        mQueueChanged.notify_all();
    }
    // Cuts short a snooze in a hook. Only once the loop runs: a thread stopped before its
    // function started would never run it, and the looper would never be deleted.
    if (thread >= 0 && loopRunning)
        request_thread_stop(thread);
}

status_t BLooper::PostMessage(uint32_t what) {
    BMessage message(what);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler*) {
    if (message == nullptr)
        return B_BAD_VALUE;
    int32_t handlerToken = -1;
    if (handler != nullptr && handler != this) {
        if (handler->Looper() != this)
            return B_BAD_VALUE;
        handlerToken = handler->Token();
    }
    Enqueue(Envelope{*message, handlerToken});
    return B_OK;
}

void BLooper::Enqueue(Envelope envelope) {
    {
        std::lock_guard lock(mQueueMutex);
        mQueue.push_back(std::move(envelope));
        mQueueChanged.notify_one();
    }
    // Called with the queue mutex released, so a hook may look at the queue without deadlocking.
    if (QueuedHook hook = mQueuedHook.load(std::memory_order_acquire))
        hook(this);
}

bool BLooper::EnqueueFromOutside(BMessage message) {
    size_t bytes = message_footprint(message);
    {
        std::lock_guard lock(mQueueMutex);
        // Compared with the room left rather than by adding, so a huge footprint cannot overflow
        // the sum. With 3 MiB waiting, 1 MiB is left: a message of 2 MiB is refused, one of
        // exactly 1 MiB fits.
        if (mOutsideMessages >= kMaxOutsideMessages || bytes > kMaxOutsideBytes - mOutsideBytes)
            return false;
        ++mOutsideMessages;
        mOutsideBytes += bytes;
        mQueue.push_back(Envelope{std::move(message), -1, bytes});
        mQueueChanged.notify_one();
    }
    if (QueuedHook hook = mQueuedHook.load(std::memory_order_acquire))
        hook(this);
    return true;
}

void BLooper::Unregister() {
    std::lock_guard lock(looper_registry::Mutex());
    // Passes false even for a window; the destructor calls Remove again with the real flag, just
    // before it reports the window gone.
    looper_registry::Remove(Token(), false);
}

// Does not see a request already being dispatched, since TakeNext has taken it off the queue; one
// addressed to another handler does not count either.
bool BLooper::HasPendingQuitRequest() const {
    std::lock_guard lock(mQueueMutex);
    if (mQuitNow)
        return true;
    return std::any_of(mQueue.begin(), mQueue.end(), [](const Envelope& envelope) {
        return envelope.message.what == B_QUIT_REQUESTED && envelope.handlerToken < 0;
    });
}

bool waits_on_outside_must_end() {
    if (looper_registry::ApplicationQuitting())
        return true;
    return tCallingLooper != nullptr && tCallingLooper->HasPendingQuitRequest();
}

int32_t BLooper::CountQueuedMessages() const {
    std::lock_guard lock(mQueueMutex);
    return static_cast<int32_t>(mQueue.size());
}

bool BLooper::Lock() {
    return mLock.Lock();
}
status_t BLooper::LockWithTimeout(bigtime_t timeout) {
    return mLock.LockWithTimeout(timeout);
}
void BLooper::Unlock() {
    mLock.Unlock();
}
bool BLooper::IsLocked() const {
    return mLock.IsLocked();
}
int32_t BLooper::CountLocks() const {
    return mLock.CountLocks();
}

void BLooper::AddHandler(BHandler* handler) {
    if (handler == nullptr || handler == this)
        return;
    if (handler->mLooper != nullptr && handler->mLooper != this)
        handler->mLooper->RemoveHandler(handler);
    {
        // Changed under the table mutex because find_handler_of_looper reads mLooper under it,
        // possibly from another looper's thread. Adding a handler twice leaves a single entry in
        // the list.
        std::lock_guard lock(handler_table::Mutex());
        handler->mLooper = this;
    }
    if (std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end())
        mHandlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler) {
    auto it = std::find(mHandlers.begin(), mHandlers.end(), handler);
    if (it == mHandlers.end())
        return false;
    mHandlers.erase(it);
    std::lock_guard lock(handler_table::Mutex());
    handler->mLooper = nullptr;
    return true;
}
