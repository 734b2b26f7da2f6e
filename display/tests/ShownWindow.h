#pragma once

// A simulation window shown and connected, for the tests that act on its tools as a user does.

#include <gtest/gtest.h>

#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "testing/UserDriver.h"

// A window shown and connected, with its mouse view.
struct Shown {
    OndaraWindow* window = nullptr;
    AuxView* view = nullptr;
    Milieu2D* milieu = nullptr;
};

inline Shown Show(ondara_testing::UserDriver& user,
                  const WindowSettings& settings = WindowSettings()) {
    Shown shown;
    shown.window = MakeWindow(settings);
    shown.view = MouseViewOf(shown.window);
    shown.milieu = &shown.window->Milieu();
    EXPECT_TRUE(user.WaitFor([&] { return ReadDirectState(shown.window).connected; }));
    return shown;
}

// The tools' state, read in a thread that holds the window's lock, as the window's own does.
template <typename F> auto WithTools(const Shown& shown, F&& read) {
    shown.window->Lock();
    auto result = read(shown.view->Tools());
    shown.window->Unlock();
    return result;
}
