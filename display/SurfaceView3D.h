#pragma once

// SurfaceView3D: the 3-D view's OpenGL view and its camera. A drag with the primary button
// turns the surface, the wheel zooms, Home goes back to the first view.
//
// Owner: its window (SurfaceWindow3D). Threads: the hooks run in the window's thread; the
// window's drawing thread reads the camera, whose angles are atomics for that.

#include <atomic>

#include "opengl/GLView.h"

class SurfaceView3D : public BGLView {
public:
    static constexpr float kFirstYaw = 0.0f;
    static constexpr float kFirstPitch = 40.0f;
    static constexpr float kFirstDistance = 3.2f;
    static constexpr float kDegreesPerPixel = 0.4f;

    explicit SurfaceView3D(BRect frame);

    void AttachedToWindow() override;
    void Pulse() override;
    void KeyDown(const char* bytes, int32_t numBytes) override;
    void MessageReceived(BMessage* message) override;

    // Puts the camera into the frame. Any thread.
    void Aim(GLFrame& frame) const;
    void ResetCamera();

private:
    std::atomic<float> mYaw{kFirstYaw};
    std::atomic<float> mPitch{kFirstPitch};
    std::atomic<float> mDistance{kFirstDistance};
    // The drag, window's thread only.
    bool mDragging = false;
    BPoint mLast;
};
