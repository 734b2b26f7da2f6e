#pragma once

// ColorPickerWindow: a small floating window with the platform's colour control.
//
// Owner: itself once shown (it shows itself in its constructor and is deleted in its own
// thread when closed). It only reports: each colour the user picks goes to the target looper
// as a copy of the message given at construction, with the value in "be:value". Closing it
// sends nothing.

#include <cstdint>

#include "interface/Window.h"

class BColorControl;
class BLooper;
class BMessage;

class ColorPickerWindow : public BWindow {
public:
    // Takes ownership of the message.
    ColorPickerWindow(BRect frame, long initialValue, BMessage* message, BLooper* target);

    bool QuitRequested() override;

    // The colour control, for tests that act as the user on it.
    BColorControl* ColorControl() const { return mColorControl; }

private:
    BColorControl* mColorControl;
};
