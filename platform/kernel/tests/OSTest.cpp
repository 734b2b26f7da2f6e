/*
 * Drives the kernel services with real threads, semaphores and sleeps, and checks the status
 * codes, results and timing that come back. Most thread tests take one path: spawn a body
 * suspended, resume it, join it, then compare what it returned or stored. Bodies get the address
 * of a local variable or use a static one, so the join has to come before the result is read or
 * the local goes out of scope. Short snoozes in the test thread give the other thread time to
 * reach the state under test.
 */
#include "kernel/OS.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Reads the argument only when the thread runs, so the caller's variable must live until the join.
int32_t ReturnArgument(void* data) {
    return *static_cast<int32_t*>(data);
}

TEST(Threads, RunOnlyOnceResumedAndReturnTheirResult) {
    // One thread spawned suspended, then resumed and joined.
    static std::atomic<int> runs{0};
    // The counter is static and keeps its value if the test is repeated in one process, so it
    // starts from zero here.
    runs = 0;
    // The lambda captures nothing, as only then does it convert to the plain function pointer
    // thread_func; that is why the counter it touches is static.
    auto body = [](void* data) -> int32_t {
        runs.fetch_add(1);
        return *static_cast<int32_t*>(data) + 1;
    };
    int32_t argument = 41;
    thread_id id = spawn_thread(body, "suspended", B_NORMAL_PRIORITY, &argument);
    ASSERT_GT(id, 0);
    // A thread that started without being resumed would have 20 ms to show up in the counter.
    snooze(20000);
    EXPECT_EQ(runs.load(), 0);
    ASSERT_EQ(resume_thread(id), B_OK);
    // The thread may be running or already finished by now; either way it is resumed and not yet
    // joined, and a second resume is refused.
    EXPECT_EQ(resume_thread(id), B_BAD_THREAD_STATE);
    status_t result = 0;
    ASSERT_EQ(wait_for_thread(id, &result), B_OK);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(runs.load(), 1);
    // The first join used up the id, so the same number is now unknown.
    EXPECT_EQ(wait_for_thread(id, &result), B_BAD_THREAD_ID);
}

TEST(Threads, NameIsVisibleInsideTheThread) {
    static char seen[B_OS_NAME_LENGTH];
    auto body = [](void*) -> int32_t {
        // The name is copied inside the thread, as current_thread_name answers for whichever
        // thread calls it.
        snprintf(seen, sizeof seen, "%s", current_thread_name());
        return 0;
    };
    thread_id id = spawn_thread(body, "thread_prop", B_NORMAL_PRIORITY, nullptr);
    resume_thread(id);
    wait_for_thread(id, nullptr);
    EXPECT_STREQ(seen, "thread_prop");
}

// The names every thread of the process carries at the OS level, as top and gdb read them.
std::multiset<std::string> OsThreadNames() {
    // A multiset keeps duplicates, so a name carried by two threads counts as two and does not
    // pass for one.
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // The kernel ends the name with a newline, which getline drops. A thread that ended since
        // the listing leaves nothing to read and is skipped.
        if (std::getline(comm, name))
            names.insert(name);
    }
    return names;
}

TEST(Threads, CarryTheirNameAtTheOsLevelCutTo15Bytes) {
    // Several threads parked on a semaphore while the test reads their names.
    struct Case {
        const char* name;
        const char* osName;
    };
    // Linux keeps 15 bytes and a terminator. The last name is 14 letters and a two-byte character,
    // 16 bytes in all; a cut at 15 would leave the first half of that character, so only the 14
    // letters are expected.
    const Case cases[] = {
        {"thread_prop", "thread_prop"},
        {"abcdefghijklmno", "abcdefghijklmno"},       // 15 bytes: whole
        {"termination_signals", "termination_sig"},   // cut to 15 bytes
        {"abcdefghijklmn\xc3\xa9", "abcdefghijklmn"}, // never half a character
    };
    // With a count of zero each thread blocks when it runs. The bodies read this local through its
    // address, so it must outlive the joins below.
    sem_id parked = create_sem(0, "parked");
    auto body = [](void* data) -> int32_t { return acquire_sem(*static_cast<sem_id*>(data)); };
    std::vector<thread_id> threads;
    for (const Case& c : cases) {
        thread_id id = spawn_thread(body, c.name, B_NORMAL_PRIORITY, &parked);
        ASSERT_GT(id, 0);
        threads.push_back(id);
    }
    // Named before they ever run: a suspended thread shows its name too.
    std::multiset<std::string> names = OsThreadNames();
    for (thread_id id : threads)
        resume_thread(id);
    // Exactly one match is required, which works because the four cases give four different names.
    for (const Case& c : cases)
        EXPECT_EQ(names.count(c.osName), 1u) << c.name;
    // One unit for each parked thread, four here, lets them all return.
    release_sem_etc(parked, static_cast<int32_t>(threads.size()), 0);
    for (thread_id id : threads)
        wait_for_thread(id, nullptr);
    delete_sem(parked);
}

TEST(Threads, StopRequestCutsSnoozeShort) {
    // One thread sleeping an hour, stopped from the test thread.
    auto body = [](void*) -> int32_t {
        // An hour is 3,600,000,000 microseconds, more than 32 bits hold; the LL suffix keeps the
        // product in 64 bits.
        status_t slept = snooze(3600LL * 1000000);
        return slept == B_INTERRUPTED && thread_stop_requested() ? 1 : 0;
    };
    thread_id id = spawn_thread(body, "sleeper", B_NORMAL_PRIORITY, nullptr);
    resume_thread(id);
    // Gives the sleeper 10 ms to get into its snooze, so that the stop has a sleep to cut short.
    snooze(10000);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(request_thread_stop(id), B_OK);
    status_t result = 0;
    wait_for_thread(id, &result);
    EXPECT_EQ(result, 1);
    // Five seconds leaves ample room for a busy machine and is still far below the hour.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Threads, StoppedBeforeResumeNeverRuns) {
    int32_t argument = 7;
    thread_id id = spawn_thread(ReturnArgument, "never", B_NORMAL_PRIORITY, &argument);
    request_thread_stop(id);
    // Neither this -1 nor the argument 7 equals B_OK, so a B_OK afterwards shows both that the
    // join stored a result and that the function did not run.
    status_t result = -1;
    ASSERT_EQ(wait_for_thread(id, &result), B_OK);
    EXPECT_EQ(result, B_OK);
}

TEST(Threads, UnknownIdsAreRefused) {
    EXPECT_EQ(resume_thread(999999), B_BAD_THREAD_ID);
    EXPECT_EQ(wait_for_thread(999999, nullptr), B_BAD_THREAD_ID);
    EXPECT_EQ(request_thread_stop(999999), B_BAD_THREAD_ID);
    EXPECT_LT(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), 0);
    // Asked from the test's own thread, which nobody has told to stop.
    EXPECT_FALSE(thread_stop_requested());
}

TEST(Semaphores, CountAndName) {
    sem_id sem = create_sem(2, "h_Sem");
    ASSERT_GT(sem, 0);
    EXPECT_STREQ(sem_name(sem), "h_Sem");
    EXPECT_EQ(acquire_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem(sem), B_OK);
    // With the count at zero, a timeout of 0 is a plain try and reports B_WOULD_BLOCK, while 1000
    // microseconds are waited out and report B_TIMED_OUT.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 1000), B_TIMED_OUT);
    EXPECT_EQ(release_sem(sem), B_OK);
    int32_t count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    // Two units were taken and one given back, 2 - 2 + 1 = 1; the two failed acquires must have
    // taken nothing.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(delete_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(sem_name(sem), nullptr);
    EXPECT_LT(create_sem(-1, "bad"), 0);
}

TEST(Semaphores, ExcludeAsAMutex) {
    // Four threads each add 10000 times under a count-1 semaphore.
    struct Shared {
        sem_id sem;
        int64_t total = 0;
    } shared{create_sem(1, "mutex"), 0};
    auto body = [](void* data) -> int32_t {
        auto* s = static_cast<Shared*>(data);
        for (int i = 0; i < 10000; ++i) {
            acquire_sem(s->sem);
            // A plain increment on a non-atomic field: only the semaphore keeps two threads from
            // reading the same old value and losing an addition, which would leave the total below
            // 40000.
            s->total++;
            release_sem(s->sem);
        }
        return 0;
    };
    thread_id ids[4];
    for (thread_id& id : ids) {
        id = spawn_thread(body, "adder", B_NORMAL_PRIORITY, &shared);
        resume_thread(id);
    }
    for (thread_id id : ids)
        wait_for_thread(id, nullptr);
    EXPECT_EQ(shared.total, 40000);
    delete_sem(shared.sem);
}

TEST(Semaphores, DeleteWakesAWaiter) {
    // One thread blocked on an empty semaphore; the test deletes it.
    static sem_id sem;
    sem = create_sem(0, "empty");
    auto body = [](void*) -> int32_t { return acquire_sem(sem); };
    thread_id id = spawn_thread(body, "waiter", B_NORMAL_PRIORITY, nullptr);
    resume_thread(id);
    // Lets the waiter block first. If the deletion came earlier, the acquire would fail with the
    // same code on an id already gone, and no wake-up would be tested.
    snooze(10000);
    delete_sem(sem);
    status_t result = B_OK;
    wait_for_thread(id, &result);
    EXPECT_EQ(result, B_BAD_SEM_ID);
}

TEST(Clock, SnoozeWaitsAtLeastItsTime) {
    bigtime_t start = real_time_clock_usecs();
    EXPECT_EQ(snooze(5000), B_OK);
    EXPECT_GE(real_time_clock_usecs() - start, 5000);
}

} // namespace

namespace {

TEST(Clock, WaitsWithoutEndDoNotOverflow) {
    // One thread sleeping "forever", stopped by the test: a huge time must not turn into none.
    auto body = [](void*) -> int32_t { return snooze(B_INFINITE_TIMEOUT); };
    thread_id id = spawn_thread(body, "forever", B_NORMAL_PRIORITY, nullptr);
    resume_thread(id);
    snooze(20000);
    request_thread_stop(id);
    status_t result = B_OK;
    wait_for_thread(id, &result);
    // B_INTERRUPTED shows the thread was still asleep when the stop came; a deadline wrapped into
    // the past would have ended the snooze early.
    EXPECT_EQ(result, B_INTERRUPTED);

    sem_id sem = create_sem(0, "long");
    release_sem(sem);
    // One less than the infinite constant, so it counts as an ordinary finite timeout, yet adding
    // it to the current time would pass the 64-bit limit. The unit released above is there to be
    // taken, so the call has no need to wait.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, B_INFINITE_TIMEOUT - 1), B_OK);
    delete_sem(sem);
}

} // namespace

namespace {

// Counterpart of the stop before any resume: once resumed, the function runs even if the stop
// arrives before its first instruction. Fifty rounds give the two orders a chance to occur, and a
// result of 5 proves the argument was read.
TEST(Threads, ResumedThenStoppedStillRunsItsFunction) {
    // Stop requested right after resume, before the thread can have been scheduled.
    for (int round = 0; round < 50; ++round) {
        int32_t argument = 5;
        thread_id id = spawn_thread(ReturnArgument, "resumed", B_NORMAL_PRIORITY, &argument);
        resume_thread(id);
        request_thread_stop(id);
        status_t result = -1;
        ASSERT_EQ(wait_for_thread(id, &result), B_OK);
        ASSERT_EQ(result, 5) << "round " << round;
    }
}

// What the thread reads of its own niceness, and of a thread it starts itself (as an encoder's
// library starts its workers).
struct Niceness {
    int own = 0;
    int started = 0;
};

// Linux keeps niceness per thread, and PRIO_PROCESS accepts a thread id; the process id would read
// the main thread instead.
int ThreadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

int32_t ReadNiceness(void* data) {
    auto* niceness = static_cast<Niceness*>(data);
    niceness->own = ThreadNice();
    // Joined at once, so the inner thread has stored its value before this one returns and the
    // test reads the struct.
    std::thread([niceness] { niceness->started = ThreadNice(); }).join();
    return 0;
}

TEST(Threads, BelowTheNormalPriorityRunNicerAndSoDoTheThreadsTheyStart) {
    const int spawner = ThreadNice();
    // Niceness ends at 19, so a spawner above 9 leaves no room for the 10 steps of B_LOW_PRIORITY.
    if (spawner > 19 - 10)
        GTEST_SKIP() << "already nice " << spawner << ": no room to be nicer";
    struct Case {
        int32_t priority;
        int nicer;
    };
    // The second number is the distance from the spawner: priority 9 adds 2, priority 5 adds 10,
    // priority 0 goes all the way to 19, and 10 or more adds nothing.
    const Case cases[] = {
        {B_LOW_PRIORITY, 10},    {B_NORMAL_PRIORITY - 1, 2},        {B_NORMAL_PRIORITY, 0},
        {B_DISPLAY_PRIORITY, 0}, {B_REAL_TIME_DISPLAY_PRIORITY, 0}, {0, 19 - spawner}};
    for (const Case& c : cases) {
        Niceness niceness;
        const thread_id id = spawn_thread(ReadNiceness, "nice", c.priority, &niceness);
        ASSERT_GT(id, 0);
        ASSERT_EQ(resume_thread(id), B_OK);
        ASSERT_EQ(wait_for_thread(id, nullptr), B_OK);
        const int expected = std::min(19, spawner + c.nicer);
        EXPECT_EQ(niceness.own, expected) << "priority " << c.priority;
        EXPECT_EQ(niceness.started, expected) << "priority " << c.priority;
    }
    // The spawner's own stays as it was.
    EXPECT_EQ(ThreadNice(), spawner);
}

} // namespace
