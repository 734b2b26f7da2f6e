/*
 * Turns mouse, wheel and key input into three camera numbers that Aim copies into a frame. Each is
 * a separate relaxed atomic, so a frame drawn during a change may pair the new yaw with the old
 * pitch. The next call to Aim picks up the rest.
 */
#include "display/SurfaceView3D.h"

#include <algorithm>
#include <cmath>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/InterfaceDefs.h"

namespace {

constexpr float kMinPitch = 5.0f;
constexpr float kMaxPitch = 89.0f;
constexpr float kMinDistance = 1.0f;
constexpr float kMaxDistance = 12.0f;
constexpr float kZoomPerNotch = 1.1f;

} // namespace

SurfaceView3D::SurfaceView3D(BRect frame)
    : BGLView(frame, "SurfaceView3D", B_FOLLOW_ALL_SIDES, B_PULSE_NEEDED) {}

void SurfaceView3D::AttachedToWindow() {
    // Keys go to the focused view; without this Home would not arrive.
    MakeFocus(true);
}

// The pointer is read at each pulse rather than from moves, which the views do not get: a drag
// turns by what the pointer travelled since the last pulse.
void SurfaceView3D::Pulse() {
    BPoint where;
    uint32_t buttons = 0;
    GetMouse(&where, &buttons, false);
    // An exact match: pressing a second button also ends the drag.
    if (buttons != B_PRIMARY_MOUSE_BUTTON) {
        mDragging = false;
        return;
    }
    // The first pulse of a press only records the point, so the surface does not jump.
    if (mDragging) {
        const float yaw =
            mYaw.load(std::memory_order_relaxed) - (where.x - mLast.x) * kDegreesPerPixel;
        // Moving 100 pixels right turns by -40 degrees; fmod keeps the sign, so yaw stays between
        // -360 and 360.
        mYaw.store(std::fmod(yaw, 360.0f), std::memory_order_relaxed);
        const float pitch =
            mPitch.load(std::memory_order_relaxed) + (where.y - mLast.y) * kDegreesPerPixel;
        mPitch.store(std::clamp(pitch, kMinPitch, kMaxPitch), std::memory_order_relaxed);
    }
    mDragging = true;
    mLast = where;
}

void SurfaceView3D::KeyDown(const char* bytes, int32_t numBytes) {
    if (numBytes == 1 && static_cast<uint8_t>(bytes[0]) == B_HOME)
        ResetCamera();
}

void SurfaceView3D::MessageReceived(BMessage* message) {
    if (message->what != B_MOUSE_WHEEL_CHANGED) {
        BGLView::MessageReceived(message);
        return;
    }
    float notches = 0;
    if (message->FindFloat("be:wheel_delta_y", &notches) != B_OK || notches != notches)
        return;
    // Down moves away, as a map's wheel does.
    const float distance =
        mDistance.load(std::memory_order_relaxed) * std::pow(kZoomPerNotch, notches);
    // Each notch multiplies, so equal turns up and down cancel out unless a limit was hit: three
    // down from 3.2 give about 4.26.
    mDistance.store(std::clamp(distance, kMinDistance, kMaxDistance), std::memory_order_relaxed);
}

void SurfaceView3D::ResetCamera() {
    mYaw.store(kFirstYaw, std::memory_order_relaxed);
    mPitch.store(kFirstPitch, std::memory_order_relaxed);
    mDistance.store(kFirstDistance, std::memory_order_relaxed);
}

void SurfaceView3D::Aim(GLFrame& frame) const {
    frame.yaw = mYaw.load(std::memory_order_relaxed);
    frame.pitch = mPitch.load(std::memory_order_relaxed);
    frame.distance = mDistance.load(std::memory_order_relaxed);
}
