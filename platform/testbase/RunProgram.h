#pragma once

// Running a built program from a test, as a user would from a terminal: its output and its
// errors captured, its end awaited with a deadline.

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "kernel/OS.h"

namespace ondara_testing {

struct ProgramRun {
    // The wait status (WIFEXITED, WEXITSTATUS, …); -1 when the program could not be started or
    // was still running at the deadline, when it is killed.
    int status = -1;
    std::string out;
    std::string err;
};

struct ProgramOptions {
    // This process's environment less the variables named here.
    std::vector<std::string> unset;
    // Called about every 10 ms while the program runs, with its process id.
    std::function<void(pid_t)> watch;
    // A hang guard, long enough for the sanitizer builds on a loaded machine.
    bigtime_t deadline = 30000000;
};

// Runs the program with the arguments (argv[0] is the path) and standard input on /dev/null.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const ProgramOptions& options = {});

} // namespace ondara_testing
