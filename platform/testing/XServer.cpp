/*
 * Runs an Xvfb display server for the lifetime of an XServer object and points DISPLAY at it, so
 * construct one before anything connects to a display.
 */
#include "testing/XServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondara_testing {

XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Descriptors from pipe() survive exec, so this number is valid in the child too.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x1024x24",  "-nolisten",  "tcp",      nullptr};
    // Its output would hold the caller's pipes open after it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&mPid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the write end closed, a server that exits early ends the read below instead
    // of blocking it.
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (mPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // Reading "99" gives ":99"; reading nothing leaves DISPLAY as it was.
    if (!number.empty())
        setenv("DISPLAY", (":" + number).c_str(), 1);
    mRunning = !number.empty();
}

XServer::~XServer() {
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        // Reaps the child, so no zombie remains.
        waitpid(mPid, nullptr, 0);
    }
}

} // namespace ondara_testing
