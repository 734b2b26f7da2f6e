#pragma once

// SurfaceWindow3D: the 3-D view of a simulation window's surface, beside it. Its drawing thread
// reads the surface through the feed (never a lock of the propagation or the drawing thread),
// puts it into the OpenGL view's back frame and swaps, at the rate the display shows frames;
// it reports that rate to the debug console every 200 frames.
//
// Owner: itself once shown (a window); deleted in its own thread when it quits: by its close
// button, or when its simulation window closes and sends it B_QUIT_REQUESTED. Threads: the
// window's thread (hooks, quitting), the drawing thread "surface_3d".

#include <memory>
#include <string>

#include "interface/Window.h"
#include "kernel/OS.h"

class SurfaceFeed;
class SurfaceView3D;

class SurfaceWindow3D : public BWindow {
public:
    static constexpr float kSide = 480; // pixels, square
    static constexpr float kGap = 12;   // from the simulation window

    // beside: the simulation window's frame; title: its title.
    SurfaceWindow3D(BRect beside, const std::string& title, std::shared_ptr<SurfaceFeed> feed);
    ~SurfaceWindow3D() override;

    // Whether the display can show the view; when not, why (for the menu's tool tip).
    static bool Available(std::string* why);

    SurfaceView3D* View() const { return mView; }
    int64_t FramesDrawn() const;

protected:
    void LoopEnded() override;

private:
    static int32_t DrawingThread(void* window);
    void StopDrawing();

    std::shared_ptr<SurfaceFeed> mFeed;
    SurfaceView3D* mView;
    thread_id mThread = -1;
};
