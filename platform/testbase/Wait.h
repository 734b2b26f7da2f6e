#pragma once

// Waiting in tests: on a condition, with a deadline, never on a fixed sleep.

#include <functional>

#include "kernel/OS.h"

namespace ondara_testing {

// Long enough for the sanitizer builds on a loaded machine: it bounds hangs, it measures
// nothing.
constexpr bigtime_t kWaitDeadline = 10000000;

// Checks the condition about every millisecond until it holds (true) or the timeout has passed
// (false).
bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = kWaitDeadline);

} // namespace ondara_testing
