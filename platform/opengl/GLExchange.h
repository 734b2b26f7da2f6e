#pragma once

// How a BGLView's frames travel to the display server. Platform-private.
//
// Three frames: the client's back frame, one frame handed over and not yet shown (pending), and
// the server's front frame. The client draws into its back frame under LockGL; SwapBuffers
// swaps it with the pending one once the server has taken the frame handed over before, and
// the server's paint swaps the pending frame with its front frame. Each swap is a few index
// changes under the mutex, so neither side holds it for long; the server never waits for the
// client, only the client waits (bounded) for the server. The look (colours, back map) changes
// seldom: it is kept once, with a serial number that tells the server when to upload it again.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "opengl/GLView.h"

struct GLExchange {
    std::mutex mutex;
    std::condition_variable taken;
    GLFrame frames[3];
    int32_t back = 0;
    int32_t pending = 1;
    int32_t front = 2;
    bool hasPending = false; // guarded by mutex
    bool closed = false;     // the server's widget is gone; guarded by mutex
    GLLook look;             // guarded by mutex
    uint64_t lookSerial = 0; // guarded by mutex
    std::atomic<int64_t> shown{0};
};
