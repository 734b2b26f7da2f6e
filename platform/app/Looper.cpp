#include "app/Looper.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>

#include "app/LooperRegistry.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<int32_t, BLooper*> loopers;
    std::vector<int32_t> windows; // in the order they were made
};

Registry& TheRegistry() {
    static Registry* registry = new Registry; // never destroyed: threads may outlive statics
    return *registry;
}

struct ThreadBook {
    std::mutex mutex;
    std::set<thread_id> live;
    std::set<thread_id> windows; // the live threads that run windows
    std::vector<thread_id> ended;
};

ThreadBook& Threads() {
    static ThreadBook* book = new ThreadBook;
    return *book;
}

std::atomic<int32_t> gNextToken{1};
std::atomic<int32_t> gApplicationToken{-1};
std::atomic<std::thread::id> gApplicationThread{};
std::atomic<bool> gApplicationQuitting{false};
// The looper whose thread this is; nullptr in every other thread.
thread_local const BLooper* tCallingLooper = nullptr;

} // namespace

namespace looper_registry {

int32_t NextToken() {
    return gNextToken.fetch_add(1, std::memory_order_relaxed);
}
int32_t ApplicationToken() {
    return gApplicationToken.load(std::memory_order_acquire);
}
void SetApplicationToken(int32_t token) {
    gApplicationToken.store(token, std::memory_order_release);
}
bool IsApplicationThread() {
    return gApplicationThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}
void SetApplicationThread(bool isIt) {
    gApplicationThread.store(isIt ? std::this_thread::get_id() : std::thread::id(),
                             std::memory_order_release);
}
void SetApplicationQuitting(bool quitting) {
    gApplicationQuitting.store(quitting, std::memory_order_release);
}

void ThreadStarted(thread_id thread, bool isWindow) {
    std::lock_guard lock(Threads().mutex);
    Threads().live.insert(thread);
    if (isWindow)
        Threads().windows.insert(thread);
}

void ThreadEnded(thread_id thread) {
    {
        std::lock_guard lock(Threads().mutex);
        Threads().ended.push_back(thread);
    }
    BMessage ended(kThreadEnded);
    post_to_looper_token(ApplicationToken(), -1, ended);
}

void JoinThread(thread_id thread) {
    {
        std::lock_guard lock(Threads().mutex);
        if (Threads().live.erase(thread) == 0)
            return;
        Threads().windows.erase(thread);
        auto& ended = Threads().ended;
        ended.erase(std::remove(ended.begin(), ended.end(), thread), ended.end());
    }
    wait_for_thread(thread, nullptr);
}

void JoinEndedThreads() {
    std::vector<thread_id> toJoin;
    {
        std::lock_guard lock(Threads().mutex);
        for (thread_id thread : Threads().ended)
            if (Threads().live.erase(thread) != 0) {
                Threads().windows.erase(thread);
                toJoin.push_back(thread);
            }
        Threads().ended.clear();
    }
    for (thread_id thread : toJoin)
        wait_for_thread(thread, nullptr);
}

std::vector<thread_id> LiveThreads() {
    std::lock_guard lock(Threads().mutex);
    return std::vector<thread_id>(Threads().live.begin(), Threads().live.end());
}

int32_t CountLiveThreads() {
    std::lock_guard lock(Threads().mutex);
    return static_cast<int32_t>(Threads().live.size());
}

int32_t CountLiveWindowThreads() {
    std::lock_guard lock(Threads().mutex);
    return static_cast<int32_t>(Threads().windows.size());
}

void QuitAllLoopers(int32_t skipToken) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto& [token, looper] : registry.loopers)
        if (token != skipToken)
            looper->RequestQuitNow();
}

bool QuitLooperNow(int32_t token) {
    return WithLooper(token, [](BLooper* looper) { looper->RequestQuitNow(); });
}

thread_id LooperThread(int32_t token) {
    thread_id thread = -2;
    WithLooper(token, [&](BLooper* looper) { thread = looper->Thread(); });
    return thread;
}

bool WithLooperImpl(int32_t token, void (*call)(BLooper*, void*), void* context) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.loopers.find(token);
    if (it == registry.loopers.end())
        return false;
    call(it->second, context);
    return true;
}

} // namespace looper_registry

bool post_to_looper_token(int32_t looperToken, int32_t handlerToken, const BMessage& message) {
    return looper_registry::WithLooper(looperToken, [&](BLooper* looper) {
        looper->Enqueue(BLooper::Envelope{message, handlerToken});
    });
}

looper_registry::OutsidePost looper_registry::PostFromOutside(int32_t looperToken,
                                                              BMessage message) {
    bool queued = false;
    if (!WithLooper(looperToken, [&](BLooper* looper) {
            queued = looper->EnqueueFromOutside(std::move(message));
        }))
        return OutsidePost::Gone;
    return queued ? OutsidePost::Queued : OutsidePost::Full;
}

std::vector<int32_t> window_looper_tokens() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.windows;
}

int32_t count_looper_threads() {
    return looper_registry::CountLiveThreads();
}

BLooper::BLooper(const char* name, int32_t priority)
    : BHandler(name), mPriority(priority),
      mMadeInApplicationThread(looper_registry::IsApplicationThread()) {
    BHandler::mLooper = this;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.loopers[Token()] = this;
}

BLooper::~BLooper() {
    bool wasWindow = false;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        registry.loopers.erase(Token());
        wasWindow = mIsWindow;
        if (wasWindow)
            registry.windows.erase(
                std::remove(registry.windows.begin(), registry.windows.end(), Token()),
                registry.windows.end());
    }
    for (BHandler* handler : mHandlers) {
        std::lock_guard lock(handler_table::Mutex());
        handler->mLooper = nullptr;
    }
    mHandlers.clear();
    BHandler::mLooper = nullptr;
    if (wasWindow) {
        BMessage gone(looper_registry::kWindowGone);
        gone.AddInt32("token", Token());
        post_to_looper_token(looper_registry::ApplicationToken(), -1, gone);
    }
}

void BLooper::MarkAsWindow() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!mIsWindow) {
        mIsWindow = true;
        registry.windows.push_back(Token());
    }
}

thread_id BLooper::Run() {
    if (Thread() >= 0)
        return Thread();
    thread_id thread = spawn_thread(&BLooper::ThreadEntry, Name(), mPriority, this);
    bool isWindow = false;
    {
        std::lock_guard lock(TheRegistry().mutex);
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
        if (interval <= 0)
            nextTimed = B_INFINITE_TIMEOUT;
        else if (nextTimed == B_INFINITE_TIMEOUT)
            nextTimed = system_time() + interval;
        Envelope envelope;
        Taken taken = TakeNext(&envelope, nextTimed);
        if (taken == Taken::Quit)
            break;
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
    thread_id thread = Thread();
    tCallingLooper = nullptr;
    delete this;
    looper_registry::ThreadEnded(thread);
}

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
        mQuitting = true;
        return;
    }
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
    if (QueuedHook hook = mQueuedHook.load(std::memory_order_acquire))
        hook(this);
}

bool BLooper::EnqueueFromOutside(BMessage message) {
    size_t bytes = message_footprint(message);
    {
        std::lock_guard lock(mQueueMutex);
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
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.loopers.erase(Token());
}

bool BLooper::HasPendingQuitRequest() const {
    std::lock_guard lock(mQueueMutex);
    if (mQuitNow)
        return true;
    return std::any_of(mQueue.begin(), mQueue.end(), [](const Envelope& envelope) {
        return envelope.message.what == B_QUIT_REQUESTED && envelope.handlerToken < 0;
    });
}

bool waits_on_outside_must_end() {
    if (gApplicationQuitting.load(std::memory_order_acquire))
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
