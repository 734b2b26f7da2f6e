#pragma once

// BDirectWindow: a window whose content the program paints straight into pixel buffers.
//
// The display server gives each direct window two 32-bit buffers (B_RGB32: the word 0x00RRGGBB)
// of its content size, or of the part of it that fits on the screen from its top-left corner.
// It calls DirectConnected in its own thread (never the window's):
//  - B_DIRECT_START when the window is shown: one buffer, its bytes per row, B_RGB32, window
//    bounds (0, 0, width - 1, height - 1) and a clip list of the part the buffer covers;
//  - B_DIRECT_MODIFY at each display refresh (for a paced window, see below: at each frame it
//    hands over), with the other buffer (the same bounds and clip list); right after it returns
//    the server presents the buffer that the program painted before, which it no longer writes;
//  - B_DIRECT_STOP when the window is hidden (before it disappears) and before it closes.
// DirectConnected must take the program's own lock around the state it changes, the same lock
// that its painting holds for a whole frame: the server waits for the frame in progress, which
// is what keeps the server from reading a pixel while it is written. It must not wait for the
// window's thread or its looper lock.
//
// Pacing. Nothing scans a buffer out as it is painted: the server presents each window once per
// display refresh, so a frame painted between two presentations is never seen. A drawing
// thread that calls WaitForPresentation is paced: the server tells it each refresh that a
// presentation is due, the thread paints (or, when nothing changed, does not) and hands the
// frame over with FramePainted, and the server presents it at once with the B_DIRECT_MODIFY
// flip. The server then never waits for a frame in progress: the thread paints only between a
// presentation and the next signal. A window whose thread never waits is flipped at each
// refresh instead, the server waiting for its frame in progress.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "interface/Window.h"
#include "support/GraphicsDefs.h"

enum direct_buffer_state : int32_t {
    B_DIRECT_MODE_MASK = 15,
    B_DIRECT_START = 0,
    B_DIRECT_STOP = 1,
    B_DIRECT_MODIFY = 2,
    B_CLIPPING_MODIFIED = 16,
    B_BUFFER_RESIZED = 32,
    B_BUFFER_MOVED = 64,
    B_BUFFER_RESET = 128,
};

enum direct_driver_state : int32_t {
    B_DRIVER_CHANGED = 1,
    B_MODE_CHANGED = 2,
};

struct direct_buffer_info {
    direct_buffer_state buffer_state = B_DIRECT_START;
    direct_driver_state driver_state = B_DRIVER_CHANGED;
    void* bits = nullptr; // pixel (0, 0) of the buffer
    int32_t bytes_per_row = 0;
    uint32_t bits_per_pixel = 32;
    color_space pixel_format = B_RGB32;
    clipping_rect window_bounds{};
    clipping_rect clip_bounds{};
    uint32_t clip_list_count = 0;
    clipping_rect* clip_list = nullptr; // clip_list_count rectangles, valid during the call
};

class BDirectWindow : public BWindow {
public:
    BDirectWindow(BRect frame, const char* title, window_type type, uint32_t flags,
                  uint32_t workspace = B_CURRENT_WORKSPACE);
    // Stops direct access (B_DIRECT_STOP if still connected) before the window goes.
    ~BDirectWindow() override;

    // Called by the display server in its own thread; see above. The default does nothing.
    virtual void DirectConnected(direct_buffer_info* info);

    // True when a window that does not fill the screen can have direct access: always, unless
    // a test told the server otherwise (testing/UserDriver.h).
    static bool SupportsWindowMode(screen_id screen = B_MAIN_SCREEN_ID);
    // Full screen: the window covers the screen and its buffers are of the screen's size;
    // Frame() becomes the screen's rectangle. Waits for the server to tell the screen's size.
    status_t SetFullScreen(bool enable);
    bool IsFullScreen() const { return mFullScreen; }

    // Drawing thread. Returns once a presentation of this window is due (each refresh while
    // connected, and at each B_DIRECT_START and B_DIRECT_STOP) and the frame handed over before
    // has been presented: true, paint now. False, at once, when StopPresentationWaits was
    // called or the window is disconnected for good: the drawing loop ends. Without a display
    // server nothing is presented, and the waits keep the pace of a 60 Hz refresh.
    bool WaitForPresentation();
    // Drawing thread, the frame just painted and the program's lock released: the server
    // presents it at once. A frame painted before a B_DIRECT_STOP is never presented.
    void FramePainted();
    // Any thread: ends the waits, the one in progress and those to come.
    void StopPresentationWaits();

    // Platform-private, display server's thread.
    bool IsPaced() const { return mPaced.load(std::memory_order_acquire); }
    void PresentationDue();
    // B_DIRECT_START or B_DIRECT_STOP has been handled: a frame is due, and one handed over
    // before belongs to the old buffers.
    void ConnectionChanged();
    // The handed-over frame, if it was painted since the last connection change.
    bool FrameToPresent();
    void FramePresented();

protected:
    void LoopEnded() override;

private:
    void Disconnect();

    bool mFullScreen = false;
    bool mDisconnected = false;
    BRect mWindowedFrame;

    std::atomic<bool> mPaced{false};
    std::mutex mPaceMutex;
    std::condition_variable mPaceChanged;
    // Guarded by mPaceMutex.
    uint64_t mDue = 0;          // presentations due so far
    uint64_t mServed = 0;       // the last of them the drawing thread answered
    uint64_t mConnections = 0;  // connection changes so far
    uint64_t mPaintedIn = 0;    // mConnections when the handed-over frame was begun
    bool mFramePending = false; // handed over, not yet presented
    bool mWaitsStopped = false;
};

// Platform-private: the answer of SupportsWindowMode.
void set_supports_window_mode(bool supported);
