// The registry of live loopers by token, the looper threads to join, and the application's
// place among them (platform-private; see LooperRegistry.h).

#include "app/LooperRegistry.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <unordered_map>

#include "app/Looper.h"

namespace {

// One lock covers both containers. The map holds plain pointers: Remove drops the entry and
// deletes nothing, so a pointer read here may be used only while the mutex is held.
struct Registry {
    std::mutex mutex;
    std::unordered_map<int32_t, BLooper*> loopers;
    std::vector<int32_t> windows; // in the order they were made
};

Registry& TheRegistry() {
    static Registry* registry = new Registry; // never destroyed: threads may outlive statics
    return *registry;
}

// A thread stays in live until someone claims it for joining, even after it has entered itself in
// ended. Taking it out of live is the claim.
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

} // namespace

namespace looper_registry {

std::mutex& Mutex() {
    return TheRegistry().mutex;
}

void Add(int32_t token, BLooper* looper) {
    TheRegistry().loopers[token] = looper;
}

// Windows are searched only when the flag says so, and those left keep their order. An unknown
// token changes nothing.
void Remove(int32_t token, bool window) {
    Registry& registry = TheRegistry();
    registry.loopers.erase(token);
    if (window)
        registry.windows.erase(std::remove(registry.windows.begin(), registry.windows.end(), token),
                               registry.windows.end());
}

void AddWindow(int32_t token) {
    TheRegistry().windows.push_back(token);
}

bool ApplicationQuitting() {
    return gApplicationQuitting.load(std::memory_order_acquire);
}

// Callers need only distinct numbers and no other data is published through the counter, so
// relaxed order is enough. The first token is 1, apart from the -1 that means no application.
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
// Clearing stores the default id, which no running thread has, so IsApplicationThread then answers
// false everywhere.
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

// The id is entered before the message goes out, so whoever handles kThreadEnded finds it in the
// book. If the application's looper is gone the post is dropped, and the id waits for a later
// JoinThread or JoinEndedThreads.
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
        // Of two callers racing for one thread, the first erases 1 entry and goes on to wait; the
        // second erases 0 and returns.
        if (Threads().live.erase(thread) == 0)
            return;
        Threads().windows.erase(thread);
        auto& ended = Threads().ended;
        ended.erase(std::remove(ended.begin(), ended.end(), thread), ended.end());
    }
    // Waited for without the lock: the ending thread needs that mutex in ThreadEnded, and holding
    // it here would deadlock.
    wait_for_thread(thread, nullptr);
}

void JoinEndedThreads() {
    std::vector<thread_id> toJoin;
    {
        std::lock_guard lock(Threads().mutex);
        // An id may be listed though JoinThread claimed it before the thread reported its end. It
        // is no longer in live, so it is skipped.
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

// The registry stays locked through the whole loop, so no looper can be added or removed under the
// iteration.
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
    // This value survives only when WithLooper finds no looper, which tells a gone looper from one
    // whose thread never ran.
    thread_id thread = -2;
    WithLooper(token, [&](BLooper* looper) { thread = looper->Thread(); });
    return thread;
}

// The call runs under the registry's mutex, which keeps the looper registered until it returns.
// The mutex is not recursive, so the callback must not use functions here that lock it.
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

// WithLooper's answer tells whether the looper exists, and queued whether it took the message;
// together they separate Gone from Full.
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
