#pragma once

// What the simulation-window tests share: a window built the way the panel's restart builds one,
// and readings of its state taken under the locks that guard it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/medium/Milieu2D.h"
#include "display/AuxView.h"
#include "display/OndaraWindow.h"
#include "support/Locker.h"
#include "support/Rect.h"

struct WindowSettings {
    int dimensionX = 256;
    int dimensionY = 256;
    int pixelZoom = 2;
    float tension = 1.0f;
    float friction = 1.0f;
    int renderingMode = 0;
    long color1 = 0;
    long color2 = 0xFFFF;
    float scaleSlope = 0.07f;
};

// The window's title, and its title while the user holds the propagation.
inline const std::string kWindowTitle = "Ondara " ONDARA_VERSION;
inline const std::string kPausedTitle = kWindowTitle + " (paused)";

// The frame the panel's restart computes.
inline BRect RestartFrame(const WindowSettings& settings) {
    return BRect(10, 10, settings.pixelZoom * settings.dimensionX + 10,
                 settings.pixelZoom * settings.dimensionY + 10);
}

inline OndaraWindow* MakeWindow(const WindowSettings& settings = WindowSettings()) {
    return new OndaraWindow(RestartFrame(settings), settings.tension, settings.friction, nullptr,
                            nullptr, nullptr, 0, 0, settings.renderingMode, settings.dimensionX,
                            settings.dimensionY, settings.pixelZoom, settings.color1,
                            settings.color2, settings.scaleSlope);
}

// The window's mouse view; the window's lock guards its view tree.
inline AuxView* MouseViewOf(OndaraWindow* window) {
    window->Lock();
    auto* view = dynamic_cast<AuxView*>(window->FindView("OndaraMouseView"));
    window->Unlock();
    return view;
}

// The direct-buffer state as DirectConnected left it, copied under the window lock.
using DirectState = OndaraWindow::DirectBufferState;

inline DirectState ReadDirectState(OndaraWindow* window) {
    return window->DirectBuffer();
}

inline bool operator==(const clipping_rect& a, const clipping_rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
