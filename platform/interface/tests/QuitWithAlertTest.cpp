// Quitting the application while a window's thread is blocked in an alert.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "interface/Alert.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

// Posted to the window so that the alert opens in the window's own thread, which then stays in Go.
constexpr uint32_t kShowAlert = FourCC("shal");
// -2 is neither a button index nor the -1 expected after the quit, so a Go that never returned
// shows in the result.
std::atomic<int32_t> gAlertAnswer{-2};

class AlertingWindow : public BWindow {
public:
    AlertingWindow() : BWindow(BRect(300, 10, 500, 210), "Settings", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kShowAlert) {
            gAlertAnswer.store((new BAlert("Ondara", "A picture could not be read.", "Ok"))->Go());
            return;
        }
        BWindow::MessageReceived(message);
    }
};

TEST(QuitWhileAnAlertShows, TheAlertIsClosedGoReturnsMinusOneAndRunReturns) {
    gAlertAnswer.store(-2);
    BApplication app("application/x-vnd.ondara-quit-alert-test");
    auto* maker = new AlertingWindow;
    maker->Show();
    // Taken while the window exists: after Run the window is gone and its pointer must not be
    // used, but the messenger can still be asked.
    BMessenger toMaker(maker);
    std::atomic<bool> runReturned{false};
    // Run keeps the test's thread, so the user acts from a second one. It refers to locals of the
    // test and must be joined before they go.
    std::thread user([&] {
        UserDriver driver;
        driver.WaitFor([&] { return driver.Windows().size() == 1; });
        // With automatic answers on, Go would return without the quit. They are turned on again
        // after the join.
        SetAutoAnswerAlerts(false);
        maker->PostMessage(kShowAlert);
        EXPECT_TRUE(driver.WaitFor([&] { return driver.AlertShowing(); }));
        BMessenger(be_app).SendMessage(B_QUIT_REQUESTED);
        bool returned = driver.WaitFor([&] { return runReturned.load(); }, 5000000);
        EXPECT_TRUE(returned) << "the window blocked in Go never answered the quit request";
        if (!returned) {
            // Let the test end rather than hang.
            driver.AnswerAlert(0);
            app.Quit();
        }
    });
    app.Run();
    runReturned.store(true);
    user.join();
    SetAutoAnswerAlerts(true);
    EXPECT_EQ(gAlertAnswer.load(), -1) << "Go returns -1 for an alert closed by the quit";
    EXPECT_FALSE(toMaker.IsValid());
    EXPECT_EQ(CountLooperThreads(), 0) << "every window thread joined";
    EXPECT_EQ(app.CountWindows(), 0);
}

} // namespace
