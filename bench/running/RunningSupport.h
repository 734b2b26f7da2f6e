#pragma once

// What the benchmarks of the running program share: a surface that keeps moving, waits with a
// deadline, closing a window as its user does, processor time by thread name, and the run of
// the registered benchmarks in a thread of their own while the application's loop runs the
// display server in the main thread.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "app/Application.h"
#include "app/Messenger.h"
#include "core/medium/Milieu2D.h"
#include "display/OndaraWindow.h"
#include "kernel/OS.h"

namespace running_bench {

// A wave over the whole surface, written under the semaphore as a drop is: without friction it
// neither dies out nor starts from a flat, all-zero plane.
inline void Disturb(Milieu2D& milieu) {
    acquire_sem(milieu.mSem);
    for (int y = 0; y <= milieu.mDimensionY; ++y)
        for (int x = 0; x <= milieu.mDimensionX; ++x)
            milieu.SetValeur(y, x, static_cast<float>(std::sin(x * 0.05) * std::cos(y * 0.07)));
    release_sem(milieu.mSem);
}

// True once the condition holds, polled every poll microseconds; false after the timeout.
inline bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout,
                      bigtime_t poll = 1000) {
    const bigtime_t deadline = real_time_clock_usecs() + timeout;
    while (!condition()) {
        if (real_time_clock_usecs() > deadline)
            return false;
        snooze(poll);
    }
    return true;
}

// As the close button does; returns once the window is gone.
inline void CloseWindow(OndaraWindow* window) {
    BMessenger messenger(window);
    messenger.SendMessage(B_QUIT_REQUESTED);
    while (messenger.IsValid())
        snooze(10000);
}

// Processor time of the threads of that name, in seconds (the scheduler's own count).
inline double ThreadsCpu(const std::string& name) {
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name)
            continue;
        uint64_t nanoseconds = 0;
        std::ifstream(task.path() / "schedstat") >> nanoseconds;
        seconds += static_cast<double>(nanoseconds) * 1e-9;
    }
    return seconds;
}

inline double ProcessCpu() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the registered benchmarks in a thread of their own under an application of that
// signature, whose loop runs in the calling (main) thread until they are done.
inline int RunInApplication(const char* signature) {
    BApplication app(signature);
    const thread_id runner = spawn_thread(
        [](void*) -> int32_t {
            benchmark::RunSpecifiedBenchmarks();
            be_app->PostMessage(B_QUIT_REQUESTED);
            return 0;
        },
        "bench_runner", B_NORMAL_PRIORITY, nullptr);
    resume_thread(runner);
    app.Run();
    wait_for_thread(runner, nullptr);
    benchmark::Shutdown();
    return 0;
}

} // namespace running_bench
