// Quitting the application while a window's thread is busy making another window.

#include <atomic>

#include <gtest/gtest.h>

#include "app/LooperRegistry.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

constexpr uint32_t kMakeWindow = FourCC("mkwn");

// Set once the application has handled the request to quit (or to end).
std::atomic<bool> gQuitHandled{false};

class WatchedApplication : public BApplication {
public:
    WatchedApplication() : BApplication("application/x-vnd.ondara-quit-busy-test") {}
    void DispatchMessage(BMessage* message, BHandler* target) override {
        BApplication::DispatchMessage(message, target);
        if (target == this &&
            (message->what == B_QUIT_REQUESTED || message->what == looper_registry::kAppQuitNow))
            gQuitHandled.store(true);
    }
};

std::atomic<bool> gConstructing{false};
std::atomic<bool> gDeletedWhileConstructing{false};
std::atomic<int> gSlowDeleted{0};
std::atomic<int> gSlowDeletedInOwnThread{0};
std::atomic<int> gSlowAsked{0};

// As the simulation window: its constructor takes long (pictures, maybe an alert), here until
// the application has started quitting; then it shows itself.
class SlowWindow : public BWindow {
public:
    SlowWindow() : BWindow(BRect(10, 10, 210, 210), "Slow", B_TITLED_WINDOW, 0) {
        gConstructing.store(true);
        UserDriver().WaitFor([] { return gQuitHandled.load(); });
        gConstructing.store(false);
    }
    ~SlowWindow() override {
        if (gConstructing.load())
            gDeletedWhileConstructing.store(true);
        gSlowDeleted.fetch_add(1);
        if (find_thread(nullptr) == Thread())
            gSlowDeletedInOwnThread.fetch_add(1);
    }
    bool QuitRequested() override {
        gSlowAsked.fetch_add(1);
        return true;
    }
};

// As the settings window: makes the simulation window in its own thread.
class MakerWindow : public BWindow {
public:
    MakerWindow() : BWindow(BRect(300, 10, 500, 210), "Maker", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kMakeWindow) {
            auto* made = new SlowWindow;
            // Before, the application had deleted it under the constructor's feet.
            if (!gDeletedWhileConstructing.load())
                made->Show();
            return;
        }
        BWindow::MessageReceived(message);
    }
};

enum class QuitWay { Asking, Telling };

class QuitWhileAWindowIsMade : public ::testing::TestWithParam<QuitWay> {};

TEST_P(QuitWhileAWindowIsMade, TheNewWindowIsNotDeletedUnderItsMakerAndQuitsOnceShown) {
    gQuitHandled.store(false);
    gConstructing.store(false);
    gDeletedWhileConstructing.store(false);
    gSlowDeleted.store(0);
    gSlowDeletedInOwnThread.store(0);
    gSlowAsked.store(0);
    WatchedApplication app;
    auto* maker = new MakerWindow;
    maker->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        maker->PostMessage(kMakeWindow);
        ASSERT_TRUE(user.WaitFor([] { return gConstructing.load(); }));
        if (GetParam() == QuitWay::Telling)
            app.Quit();
        // RunScenario then asks the application to quit.
    });
    EXPECT_TRUE(quit) << "Run returns once the window shown while quitting is gone too";
    EXPECT_FALSE(gDeletedWhileConstructing.load());
    EXPECT_EQ(gSlowDeleted.load(), 1);
    EXPECT_EQ(gSlowDeletedInOwnThread.load(), 1);
    if (GetParam() == QuitWay::Asking) {
        EXPECT_EQ(gSlowAsked.load(), 1) << "asked like every other window";
    }
    EXPECT_EQ(CountLooperThreads(), 0);
    EXPECT_EQ(app.CountWindows(), 0);
}

INSTANTIATE_TEST_SUITE_P(Quit, QuitWhileAWindowIsMade,
                         ::testing::Values(QuitWay::Asking, QuitWay::Telling));

} // namespace
