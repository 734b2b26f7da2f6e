#pragma once

// Internal messages that the display server and the views post to a window. Platform-private;
// they never reach the application's MessageReceived.

#include "app/AppDefs.h"

enum : uint32_t {
    kViewUpdate = FourCC("_upd"),    // to a view: run Draw for the server
    kControlByUser = FourCC("_cbu"), // to a control: the user operated it, send its message
    kPulseCheck = FourCC("_pck"),    // to a window: a view that needs pulses came
};
static_assert(is_platform_code(kViewUpdate) && is_platform_code(kControlByUser) &&
                  is_platform_code(kPulseCheck),
              "another program must not be able to send these");
