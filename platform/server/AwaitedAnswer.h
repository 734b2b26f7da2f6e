#pragma once

// An answer the server waits for on a client's behalf (an alert's button, a menu's item).
// Given once, in the main thread; the first answer counts. The waiter is DisplayServer's
// ShowAndAwait.

#include <atomic>
#include <semaphore>

struct AwaitedAnswer {
    std::binary_semaphore given{0};
    std::atomic<bool> answered{false};
    // True for the first answer only, which must then be stored and released.
    bool Take() { return !answered.exchange(true); }
    void Release() { given.release(); }
};
