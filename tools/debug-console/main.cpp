// ondara-console: prints the diagnostic lines that Ondara sends, until Ctrl-C (--help, --version).
//
// The main thread only waits for SIGINT or SIGTERM (blocked in every thread, read through a
// signalfd); a platform thread receives and prints. On a signal the main thread stops the
// console, which ends the printing thread's Receive, and joins it; the socket is removed.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "commandline/CommandLine.h"
#include "tools/debug-console/DebugConsole.h"

namespace {

const ProgramDescription kProgram = {
    "ondara-console", ONDARA_VERSION,
    "Prints the lines that Ondara sends to its debug console, each with the\n"
    "name of the part that sent it, coloured on a terminal. Ctrl-C ends it.\n"
    "Only one console runs at a time."};

struct Printing {
    DebugConsole* console = nullptr;
    ConsoleColors colors = ConsoleColors::Plain;
    int doneFd = -1;
    std::atomic<status_t> result{B_OK};
};

int32_t Print(void* data) {
    auto* printing = static_cast<Printing*>(data);
    printing->result = printing->console->Run(stdout, printing->colors);
    uint64_t one = 1;
    ssize_t ignored = write(printing->doneFd, &one, sizeof one);
    (void)ignored;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (std::optional<int> status = read_command_line(argc, argv, kProgram))
        return *status;

    // Blocked before any thread starts, so that every thread inherits the mask and the
    // signals reach only the signalfd.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    // A reader that goes away ends the console through a failed write, not a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);
    int signalFd = signalfd(-1, &endings, SFD_CLOEXEC);
    int doneFd = eventfd(0, EFD_CLOEXEC);
    if (signalFd < 0 || doneFd < 0) {
        std::fprintf(stderr, "ondara-console: %s\n", std::strerror(errno));
        return 1;
    }

    DebugConsole console;
    status_t opened = console.Open();
    if (opened == B_NAME_IN_USE) {
        std::fputs("ondara-console: another debug console is already running\n", stderr);
        return 1;
    }
    if (opened == B_TIMED_OUT) {
        std::fputs("ondara-console: the runtime folder is locked by another process\n", stderr);
        return 1;
    }
    if (opened != B_OK) {
        std::fputs("ondara-console: cannot listen: no private runtime folder for the socket\n",
                   stderr);
        return 1;
    }
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "ondara-console: listening on %s (Ctrl-C ends)\n",
                     console.Path().c_str());

    Printing printing;
    printing.console = &console;
    printing.colors = isatty(STDOUT_FILENO) ? ConsoleColors::Ansi : ConsoleColors::Plain;
    printing.doneFd = doneFd;
    thread_id printer = spawn_thread(Print, "console_printer", B_NORMAL_PRIORITY, &printing);
    if (printer < 0 || resume_thread(printer) != B_OK) {
        std::fputs("ondara-console: cannot start its thread\n", stderr);
        return 1;
    }

    pollfd waits[2] = {{signalFd, POLLIN, 0}, {doneFd, POLLIN, 0}};
    while (poll(waits, 2, -1) < 0 && errno == EINTR) {
    }
    bool signalled = (waits[0].revents & POLLIN) != 0;

    console.Stop();
    request_thread_stop(printer);
    wait_for_thread(printer, nullptr);
    close(signalFd);
    close(doneFd);
    if (!signalled || printing.result.load() != B_OK) {
        std::fputs("ondara-console: stopped: lines can no longer be received or printed\n", stderr);
        return 1;
    }
    return 0;
}
