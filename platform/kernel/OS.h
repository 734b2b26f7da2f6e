#pragma once

// Kernel services: threads, counting semaphores, sleeping and the clock.
//
// Threads are created suspended and run once resumed. There is no way to kill a thread: a
// thread that must end is asked to (request_thread_stop) and then joined (wait_for_thread).
// A stop request also cuts short that thread's snooze and any wait inside the platform that
// honours it (sending to a full socket, for example). Every call may come from any thread.

#include <cstdint>

typedef int32_t status_t;
typedef int32_t thread_id;
typedef int32_t sem_id;
typedef int64_t bigtime_t;
typedef int32_t (*thread_func)(void*);

enum : status_t {
    B_OK = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -2147483647 - 1,
    B_BAD_VALUE = B_NO_MEMORY + 5,
    B_TIMED_OUT = B_NO_MEMORY + 9,
    B_INTERRUPTED = B_NO_MEMORY + 10,
    B_WOULD_BLOCK = B_NO_MEMORY + 11,
    B_BAD_SEM_ID = B_NO_MEMORY + 0x1000,
    B_BAD_THREAD_ID = B_NO_MEMORY + 0x1000 + 2,
    B_BAD_THREAD_STATE = B_NO_MEMORY + 0x1000 + 3,
};

enum : int32_t {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;
constexpr int B_OS_NAME_LENGTH = 32;

// Threads. A priority below B_NORMAL_PRIORITY makes the thread nicer than the one that spawns
// it (B_LOW_PRIORITY: nice + 10), and what it starts inherits that; a process cannot make a
// thread less nice than itself, so higher priorities run at the normal one.
thread_id spawn_thread(thread_func func, const char* name, int32_t priority, void* data);
status_t resume_thread(thread_id thread);
// Joins the thread; its result goes to *exitValue when given. A thread is waited for once.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// Asks the thread to stop: thread_stop_requested() turns true inside it and its snooze returns.
status_t request_thread_stop(thread_id thread);
// True in a thread whose stop has been requested.
bool thread_stop_requested();
thread_id find_thread(const char* name); // only nullptr is supported: the calling thread
// The name given to spawn_thread, or "" for a thread the platform did not start.
const char* current_thread_name();

// Writes "<program>: <text>" to the standard error and ends the process at once with status 1.
// For the few failures after which the platform cannot go on and waiting would hang (no thread
// for a window, no pipe for the display server). Nothing is cleaned up: the other threads may
// be anywhere.
[[noreturn]] void fatal_platform_error(const char* text);

// Counting semaphores. delete_sem wakes every waiter with B_BAD_SEM_ID.
sem_id create_sem(int32_t count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32_t count, uint32_t flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32_t count, uint32_t flags);
status_t get_sem_count(sem_id sem, int32_t* count);
const char* sem_name(sem_id sem); // nullptr for an unknown id; valid until deleted

enum : uint32_t {
    B_RELATIVE_TIMEOUT = 0x8,
    B_DO_NOT_RESCHEDULE = 0x2,
};

// Sleeps for the given time; returns B_INTERRUPTED early when the thread is asked to stop.
status_t snooze(bigtime_t microseconds);
// Microseconds on a steady clock; only differences are meaningful.
bigtime_t real_time_clock_usecs();
bigtime_t system_time();
