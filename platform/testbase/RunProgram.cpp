/*
 * Spawns a program with its output and errors on two pipes, then loops until both pipes are closed
 * and the child is reaped, or the deadline passes. Each turn polls the pipes, lets Drain take what
 * has come and asks for the child's end without blocking. Reading while the child runs matters: a
 * full pipe would stall it before it could exit.
 */
#include "testbase/RunProgram.h"

#include <cerrno>
#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondara_testing {

namespace {

// An entry matches when '=' follows the name directly: PATH drops PATH=/bin but keeps PATHS=x.
bool Named(std::string_view variable, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (variable.size() > name.size() && variable.substr(0, name.size()) == name &&
            variable[name.size()] == '=')
            return true;
    return false;
}

// Reads what is there; false once the other end is closed.
bool Drain(int fd, std::string* text) {
    char buffer[4096];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0)
        text->append(buffer, static_cast<size_t>(count));
    // Zero bytes is end of file; an interrupted or empty read keeps the pipe open.
    return count != 0 && !(count < 0 && errno != EINTR && errno != EAGAIN);
}

} // namespace

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const ProgramOptions& options) {
    ProgramRun run;
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!Named(*entry, options.unset))
            variables.push_back(*entry);
    // These pointers lead into the strings of variables, which must not change until the spawn.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    // Close-on-exec leaves the child just the copies on its standard descriptors, as dup2 clears
    // the flag there.
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const bool started =
        posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, the reads would never meet end of file.
    close(out[1]);
    close(err[1]);

    bool outOpen = started;
    bool errOpen = started;
    bool exited = !started;
    const bigtime_t end = system_time() + options.deadline;
    while ((outOpen || errOpen || !exited) && system_time() < end) {
        // poll skips a negative descriptor, so a closed pipe no longer wakes the loop.
        pollfd readable[2] = {{outOpen ? out[0] : -1, POLLIN, 0},
                              {errOpen ? err[0] : -1, POLLIN, 0}};
        poll(readable, 2, 10);
        if (outOpen && readable[0].revents != 0)
            outOpen = Drain(out[0], &run.out);
        if (errOpen && readable[1].revents != 0)
            errOpen = Drain(err[0], &run.err);
        if (!exited) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                run.status = status;
            } else if (options.watch) {
                options.watch(pid);
            }
        }
    }
    if (!exited) {
        // The second wait reaps the killed child; its status is dropped, so run.status stays -1.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
    close(err[0]);
    return run;
}

} // namespace ondara_testing
