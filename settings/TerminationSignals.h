#pragma once

// TerminationSignals: an interrupt (SIGINT) or termination request (SIGTERM) from the terminal
// quits the program the way closing its panel does, with every window closed and every thread
// joined, instead of killing it mid-way.
//
// Block() must run in the main thread before any other thread starts, so that every thread
// inherits the blocked mask and the signals stay pending for the watcher. The watcher is a
// platform thread that takes the signals with a short timed wait and posts B_QUIT_REQUESTED to
// be_app; the destructor asks it to stop and joins it. Make the watcher after the application
// and delete it before the application.

#include "kernel/OS.h"

class TerminationSignals {
public:
    // Blocks SIGINT and SIGTERM in the calling thread (and so in the threads it starts later).
    static void Block();

    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static int32_t Watch(void* data);

    thread_id mThread = -1;
};
