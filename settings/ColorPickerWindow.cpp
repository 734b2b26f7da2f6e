/*
 * Puts one colour control into a floating window, points it at the caller's looper and shows the
 * window at once.
 */
#include "settings/ColorPickerWindow.h"

#include "interface/ColorControl.h"

ColorPickerWindow::ColorPickerWindow(BRect frame, long initialValue, BMessage* message,
                                     BLooper* target)
    : BWindow(frame, "Choose a color", B_FLOATING_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE),
      mColorControl(nullptr) {
    mColorControl =
        new BColorControl(BPoint(0, 0), B_CELLS_32x8, (frame.bottom - frame.top) * 0.03125f,
                          "color control", nullptr, false);
    mColorControl->SetTarget(target, nullptr);
    mColorControl->SetMessage(message);
    mColorControl->SetValue(static_cast<int32_t>(initialValue));
    AddChild(mColorControl);
    // Comes last because it starts the window's own thread, which must find the control complete.
    Show();
}

bool ColorPickerWindow::QuitRequested() {
    return true;
}
