#pragma once

// An X server (Xvfb) of the caller's own for as long as the object lives, for what needs a
// real display: Mesa's OpenGL under Qt's offscreen platform draws through it. The process's
// DISPLAY is set to it once it runs.
//
// Owner: a test or a benchmark, in its main thread, before the application starts.

#include <sys/types.h>

namespace ondara_testing {

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return mRunning; }

private:
    pid_t mPid = -1;
    bool mRunning = false;
};

} // namespace ondara_testing
