/*
 * Turns SIGINT and SIGTERM into a B_QUIT_REQUESTED message for be_app: Block() masks both signals
 * so that they stay pending, and a watcher thread, started by the constructor and joined by the
 * destructor, collects them in timed waits.
 */
#include "settings/TerminationSignals.h"

#include <csignal>
#include <ctime>

#include <pthread.h>

#include "app/Application.h"

namespace {

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void TerminationSignals::Block() {
    sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals() {
    mThread = spawn_thread(Watch, "termination_signals", B_NORMAL_PRIORITY, nullptr);
    if (mThread >= 0)
        resume_thread(mThread);
}

TerminationSignals::~TerminationSignals() {
    if (mThread < 0)
        return;
    request_thread_stop(mThread);
    wait_for_thread(mThread, nullptr);
}

int32_t TerminationSignals::Watch(void*) {
    const sigset_t set = TerminationSet();
    // The timeout bounds how long a stop request waits to be seen.
    const timespec timeout{0, 50 * 1000 * 1000};
    while (!thread_stop_requested()) {
        // On a timeout sigtimedwait returns -1, which matches neither signal, so the loop just
        // tests for a stop request again.
        int signal = sigtimedwait(&set, nullptr, &timeout);
        if (signal == SIGINT || signal == SIGTERM) {
            if (be_app != nullptr)
                be_app->PostMessage(B_QUIT_REQUESTED);
        }
    }
    return 0;
}
