// What the window system may do with a window: resize it, maximize it.

#include <gtest/gtest.h>

#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

// A window's flags and the two hints expected for it. The title finds the window's entry in the
// list, so no two cases may share one.
struct HintCase {
    const char* title;
    uint32_t flags;
    bool resizable;
    bool maximizable;
};

TEST(WindowHints, FixedWindowsAreNeitherResizableNorMaximizable) {
    // The flags are not symmetric: B_NOT_RESIZABLE alone also rules out maximizing, while
    // B_NOT_ZOOMABLE alone leaves the window resizable.
    const HintCase cases[] = {
        {"Free", 0, true, true},
        {"Fixed", B_NOT_RESIZABLE, false, false},
        {"Unzoomable", B_NOT_ZOOMABLE, true, false},
        {"Settings", B_NOT_RESIZABLE | B_NOT_ZOOMABLE, false, false},
    };
    BApplication app("application/x-vnd.ondara-window-hints-test");
    for (const HintCase& hint : cases)
        (new BWindow(BRect(20, 30, 220, 130), hint.title, B_TITLED_WINDOW, hint.flags))->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        // The list is copied once below, so every window must be in it by then.
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == std::size(cases); }));
        std::vector<WindowInfo> shown = user.Windows();
        for (const HintCase& hint : cases) {
            // Searched by title, so the test does not depend on the order of the list.
            auto it = std::find_if(shown.begin(), shown.end(), [&](const WindowInfo& info) {
                return info.title == hint.title;
            });
            ASSERT_NE(it, shown.end()) << hint.title;
            EXPECT_EQ(it->resizable, hint.resizable) << hint.title;
            EXPECT_EQ(it->maximizable, hint.maximizable) << hint.title;
            // The entry leads to its window.
            BWindow* window = user.WindowFor(*it);
            ASSERT_NE(window, nullptr) << hint.title;
            // This runs outside the window's thread, so the title and flags are read under its
            // lock.
            ASSERT_TRUE(window->Lock());
            EXPECT_STREQ(window->Title(), hint.title);
            EXPECT_EQ(window->Flags(), hint.flags);
            window->Unlock();
        }
    });
    EXPECT_TRUE(quit);
}

} // namespace
