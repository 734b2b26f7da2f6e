#include "kernel/OS.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <errno.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Waits longer than this are waits without end: chrono would overflow converting them.
constexpr bigtime_t kLongestWait = 100LL * 365 * 24 * 3600 * 1000000;

// Shared by the thread itself and those who control it. The mutex guards resumed,
// stoppedBeforeResume and joining; result needs no lock because it is read only after the join.
struct ThreadRecord {
    thread_func func = nullptr;
    void* data = nullptr;
    std::string name;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake; // resume and stop requests
    bool resumed = false;
    bool stoppedBeforeResume = false;
    bool joining = false;
    std::atomic<bool> stopRequested{false};
    status_t result = B_OK;
};

struct ThreadTable {
    std::mutex mutex;
    std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
    thread_id next = 1;
};

ThreadTable& Threads() {
    static ThreadTable* table = new ThreadTable; // never destroyed: threads may outlive statics
    return *table;
}

thread_local ThreadRecord* tCurrent = nullptr;

// The kernel keeps 15 bytes of a thread's name (what top, gdb and perf show); the cut is made
// before a character, never inside one.
std::string OsThreadName(const std::string& name) {
    // Linux allows 16 bytes for a thread name with its terminating zero, and pthread_setname_np
    // refuses a longer one instead of cutting it.
    constexpr size_t kOsNameBytes = 15;
    if (name.size() <= kOsNameBytes)
        return name;
    // name[end] is the first byte dropped. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back: with 14 letters and a two-byte character, name[15] is a
    // continuation byte and name[14] is not, which leaves the 14 letters.
    size_t end = kOsNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80)
        --end;
    return name.substr(0, end);
}

// The shared pointer returned keeps the record alive after the table lock is released, even if
// another thread erases the id meanwhile.
std::shared_ptr<ThreadRecord> FindThread(thread_id id) {
    ThreadTable& table = Threads();
    std::lock_guard lock(table.mutex);
    auto it = table.threads.find(id);
    return it == table.threads.end() ? nullptr : it->second;
}

struct Semaphore {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t count = 0;
    bool deleted = false;
    std::string name;
};

struct SemTable {
    std::mutex mutex;
    std::map<sem_id, std::shared_ptr<Semaphore>> sems;
    sem_id next = 1;
};

SemTable& Sems() {
    static SemTable* table = new SemTable;
    return *table;
}

std::shared_ptr<Semaphore> FindSem(sem_id id) {
    SemTable& table = Sems();
    std::lock_guard lock(table.mutex);
    auto it = table.sems.find(id);
    return it == table.sems.end() ? nullptr : it->second;
}

} // namespace

namespace {

// The most a thread's niceness can be.
constexpr int kNicest = 19;
// How much nicer a thread gets for each step of priority below the normal one.
constexpr int kNicePerStep = 2;

// Calling thread: nicer by how far the priority lies below the normal one. On Linux a nice value
// set for a thread id is that thread's alone, and the threads it starts inherit it.
void LowerPriority(int32_t priority) {
    if (priority >= B_NORMAL_PRIORITY)
        return;
    const int steps = static_cast<int>(std::min<int32_t>(B_NORMAL_PRIORITY - priority, kNicest));
    const pid_t thread = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno != 0)
        return;
    // Best effort: a thread that stays as nice as its spawner only runs sooner.
    setpriority(PRIO_PROCESS, static_cast<id_t>(thread),
                std::min(kNicest, nice + steps * kNicePerStep));
}

} // namespace

thread_id spawn_thread(thread_func func, const char* name, int32_t priority, void* data) {
    if (func == nullptr)
        return B_BAD_VALUE;
    auto record = std::make_shared<ThreadRecord>();
    record->func = func;
    record->data = data;
    record->name = name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : std::string();
    ThreadRecord* raw = record.get();
    try {
        raw->thread = std::thread([raw, priority] {
            tCurrent = raw;
            LowerPriority(priority);
            bool run;
            {
                std::unique_lock lock(raw->mutex);
                raw->wake.wait(lock, [raw] { return raw->resumed; });
                // A thread stopped before it was ever resumed does not run its function; one
                // resumed first does, and sees the stop request inside.
                run = !raw->stoppedBeforeResume;
            }
            if (run)
                raw->result = raw->func(raw->data);
            tCurrent = nullptr;
        });
    } catch (...) {
        return B_NO_MEMORY;
    }
    // Set from here, so that the name shows as soon as the thread exists.
    if (!raw->name.empty())
        pthread_setname_np(raw->thread.native_handle(), OsThreadName(raw->name).c_str());
    ThreadTable& table = Threads();
    std::lock_guard lock(table.mutex);
    thread_id id = table.next++;
    table.threads[id] = std::move(record);
    return id;
}

status_t resume_thread(thread_id id) {
    auto record = FindThread(id);
    if (!record)
        return B_BAD_THREAD_ID;
    std::lock_guard lock(record->mutex);
    if (record->resumed)
        return B_BAD_THREAD_STATE;
    record->resumed = true;
    record->wake.notify_all();
    return B_OK;
}

status_t request_thread_stop(thread_id id) {
    auto record = FindThread(id);
    if (!record)
        return B_BAD_THREAD_ID;
    // Setting the flag under the mutex that snooze waits with means the request cannot slip in
    // between its check and its sleep, where the wake would be lost.
    std::lock_guard lock(record->mutex);
    if (!record->resumed)
        record->stoppedBeforeResume = true;
    record->stopRequested.store(true, std::memory_order_release);
    record->wake.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exitValue) {
    auto record = FindThread(id);
    if (!record)
        return B_BAD_THREAD_ID;
    if (record.get() == tCurrent)
        return B_BAD_THREAD_ID; // a thread cannot join itself
    {
        std::lock_guard lock(record->mutex);
        // The flag is never cleared, so a second waiter is turned away even while the first is
        // still blocked in join; joining a std::thread twice is not allowed.
        if (record->joining)
            return B_BAD_THREAD_ID;
        record->joining = true;
        // Waiting for a suspended thread resumes it, as the original kernel does.
        record->resumed = true;
        record->wake.notify_all();
    }
    // Joined with no lock held: the thread needs the record's mutex to start and to snooze, and
    // the table's mutex for calls such as find_thread, so holding either could deadlock.
    record->thread.join();
    if (exitValue)
        *exitValue = record->result;
    ThreadTable& table = Threads();
    std::lock_guard lock(table.mutex);
    table.threads.erase(id);
    return B_OK;
}

bool thread_stop_requested() {
    return tCurrent != nullptr && tCurrent->stopRequested.load(std::memory_order_acquire);
}

thread_id find_thread(const char* name) {
    if (name != nullptr)
        return B_BAD_VALUE;
    // Ids start at 1, so 0 stands for a thread that spawn_thread did not start.
    if (tCurrent == nullptr)
        return 0;
    ThreadTable& table = Threads();
    std::lock_guard lock(table.mutex);
    for (auto& [id, record] : table.threads)
        if (record.get() == tCurrent)
            return id;
    return 0;
}

const char* current_thread_name() {
    return tCurrent ? tCurrent->name.c_str() : "";
}

void fatal_platform_error(const char* text) {
    std::string line =
        std::string(program_invocation_short_name) + ": " + (text ? text : "") + "\n";
    // One write, so that the line is whole even if other threads write too.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    // _Exit skips static destructors and atexit handlers, which could touch state that other
    // threads are still using.
    std::_Exit(1);
}

sem_id create_sem(int32_t count, const char* name) {
    if (count < 0)
        return B_BAD_VALUE;
    auto sem = std::make_shared<Semaphore>();
    sem->count = count;
    sem->name = name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : std::string();
    SemTable& table = Sems();
    std::lock_guard lock(table.mutex);
    sem_id id = table.next++;
    table.sems[id] = std::move(sem);
    return id;
}

status_t delete_sem(sem_id id) {
    std::shared_ptr<Semaphore> sem;
    {
        SemTable& table = Sems();
        std::lock_guard lock(table.mutex);
        auto it = table.sems.find(id);
        if (it == table.sems.end())
            return B_BAD_SEM_ID;
        sem = std::move(it->second);
        table.sems.erase(it);
    }
    // The id is already out of the table, so no new caller can find the semaphore. Those who hold
    // it see the flag once they get the lock, and their shared pointers keep it alive until they
    // leave.
    std::lock_guard lock(sem->mutex);
    sem->deleted = true;
    sem->changed.notify_all();
    return B_OK;
}

status_t acquire_sem(sem_id id) {
    return acquire_sem_etc(id, 1, 0, B_INFINITE_TIMEOUT);
}

status_t acquire_sem_etc(sem_id id, int32_t count, uint32_t flags, bigtime_t timeout) {
    if (count < 1)
        return B_BAD_VALUE;
    auto sem = FindSem(id);
    if (!sem)
        return B_BAD_SEM_ID;
    std::unique_lock lock(sem->mutex);
    // Deletion also ends the wait, so the flag has to be checked again before any count is taken.
    auto ready = [&] { return sem->deleted || sem->count >= count; };
    // Without B_RELATIVE_TIMEOUT the timeout is ignored and the wait has no end.
    if ((flags & B_RELATIVE_TIMEOUT) != 0 && timeout < kLongestWait) {
        if (timeout <= 0 && !ready())
            return B_WOULD_BLOCK;
        if (!sem->changed.wait_for(lock, std::chrono::microseconds(timeout), ready))
            return B_TIMED_OUT;
    } else {
        sem->changed.wait(lock, ready);
    }
    if (sem->deleted)
        return B_BAD_SEM_ID;
    // Taken all at once or not at all: a caller asking for 3 while the count is 2 leaves the 2 for
    // others.
    sem->count -= count;
    return B_OK;
}

status_t release_sem(sem_id id) {
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32_t count, uint32_t /*flags*/) {
    if (count < 1)
        return B_BAD_VALUE;
    auto sem = FindSem(id);
    if (!sem)
        return B_BAD_SEM_ID;
    std::lock_guard lock(sem->mutex);
    if (sem->deleted)
        return B_BAD_SEM_ID;
    sem->count += count;
    // Waiters may want different amounts, so all are woken to check for themselves; a single wake
    // could go to one whose request is still too large.
    sem->changed.notify_all();
    return B_OK;
}

status_t get_sem_count(sem_id id, int32_t* count) {
    auto sem = FindSem(id);
    if (!sem || count == nullptr)
        return B_BAD_SEM_ID;
    // The value is a snapshot and may be out of date as soon as the lock is released.
    std::lock_guard lock(sem->mutex);
    *count = static_cast<int32_t>(sem->count);
    return B_OK;
}

const char* sem_name(sem_id id) {
    auto sem = FindSem(id);
    return sem ? sem->name.c_str() : nullptr;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds <= 0)
        return B_OK;
    // The cap is about 3.15e15 microseconds, or 3.15e18 nanoseconds, which fits under the 64-bit
    // limit of about 9.22e18; B_INFINITE_TIMEOUT converted to nanoseconds would not.
    auto duration = std::chrono::microseconds(std::min(microseconds, kLongestWait));
    if (tCurrent == nullptr) {
        std::this_thread::sleep_for(duration);
        return B_OK;
    }
    std::unique_lock lock(tCurrent->mutex);
    // The predicate is checked before sleeping, so a thread already asked to stop returns at once.
    // A wake from resume_thread alone does not end the sleep.
    bool stopped = tCurrent->wake.wait_for(
        lock, duration, [] { return tCurrent->stopRequested.load(std::memory_order_acquire); });
    return stopped ? B_INTERRUPTED : B_OK;
}

bigtime_t real_time_clock_usecs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads the same steady clock as real_time_clock_usecs, so times from the two can be subtracted
// from each other.
bigtime_t system_time() {
    return real_time_clock_usecs();
}
