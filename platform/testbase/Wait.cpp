/*
 * Polls a condition, testing it before the clock, so that one already true succeeds even with a
 * zero timeout.
 */
#include "testbase/Wait.h"

namespace ondara_testing {

bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout) {
    const bigtime_t end = system_time() + timeout;
    while (!condition()) {
        if (system_time() > end)
            return false;
        snooze(1000);
    }
    return true;
}

} // namespace ondara_testing
