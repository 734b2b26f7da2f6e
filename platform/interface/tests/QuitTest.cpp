// Quitting the application with windows open, and many windows opened and closed.

#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "interface/View.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

std::string ThreadNames() {
    std::string names;
    for (auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += name + "; ";
    }
    return names;
}

std::atomic<int> gDeletedInOwnThread{0};
std::atomic<int> gDeleted{0};

class CountedWindow : public RecordingWindow {
public:
    CountedWindow(BRect frame, const char* title) : RecordingWindow(frame, title) {}
    ~CountedWindow() override {
        gDeleted.fetch_add(1);
        if (find_thread(nullptr) == Thread())
            gDeletedInOwnThread.fetch_add(1);
    }
};

// Loops in Pulse while the primary button is held, as the simulation's mouse view does.
class HoldingView : public BView {
public:
    explicit HoldingView(BRect frame)
        : BView(frame, "OndaraMouseView", B_FOLLOW_ALL_SIDES, B_PULSE_NEEDED) {}
    void Pulse() override {
        BPoint where;
        uint32_t buttons = 0;
        GetMouse(&where, &buttons, true);
        while (buttons == B_PRIMARY_MOUSE_BUTTON) {
            holding.store(true);
            snooze(10000);
            Window()->Lock();
            GetMouse(&where, &buttons, true);
            Window()->Unlock();
        }
        holding.store(false);
    }
    std::atomic<bool> holding{false};
};

TEST(Quit, ApplicationClosesEveryWindowEvenOneHoldingTheButtonAndJoinsEveryThread) {
    // A sanitizer may start a thread of its own with the process's first thread: let it.
    std::thread([] {}).join();
    int32_t threadsBefore = CountProcessThreads();
    gDeleted.store(0);
    gDeletedInOwnThread.store(0);
    {
        BApplication app("application/x-vnd.ondara-quit-test");
        auto* first = new CountedWindow(BRect(20, 30, 420, 490), "Settings");
        auto* second = new CountedWindow(BRect(200, 200, 470, 252), "Choose a color");
        auto* holding = new CountedWindow(BRect(10, 10, 522, 522), "Ondara 0.5");
        auto* view = new HoldingView(holding->Bounds());
        holding->AddChild(view);
        holding->SetPulseRate(10000);
        first->Show();
        second->Show();
        holding->Show();
        std::atomic<bool> runReturned{false};
        std::thread user([&] {
            UserDriver driver;
            driver.WaitFor([&] { return driver.Windows().size() == 3; });
            ASSERT_TRUE(driver.PressMouse(view, BPoint(100, 100), B_PRIMARY_MOUSE_BUTTON));
            ASSERT_TRUE(driver.WaitFor([&] { return view->holding.load(); }));
            // The user never lets go; the quit must not wait for that.
            BMessenger(be_app).SendMessage(B_QUIT_REQUESTED);
            EXPECT_TRUE(driver.WaitFor([&] { return runReturned.load(); }));
        });
        app.Run();
        runReturned.store(true);
        user.join();
        EXPECT_EQ(gDeleted.load(), 3);
        EXPECT_EQ(gDeletedInOwnThread.load(), 3);
        EXPECT_EQ(CountLooperThreads(), 0) << "every window thread joined when Run returns";
        EXPECT_EQ(app.CountWindows(), 0);
    }
    EXPECT_EQ(CountProcessThreads(), threadsBefore) << ThreadNames();
}

class RefusingWindow : public CountedWindow {
public:
    RefusingWindow() : CountedWindow(BRect(50, 50, 150, 150), "Refusing") {}
    bool QuitRequested() override { return refused.fetch_add(1) > 0; }
    std::atomic<int> refused{0};
};

TEST(Quit, AWindowThatRefusesKeepsTheApplicationRunning) {
    BApplication app("application/x-vnd.ondara-quit-test");
    auto* refusing = new RefusingWindow;
    auto* agreeing = new CountedWindow(BRect(200, 50, 300, 150), "Agreeing");
    refusing->Show();
    agreeing->Show();
    BMessenger toAgreeing(agreeing);
    std::atomic<bool> runReturned{false};
    std::thread user([&] {
        UserDriver driver;
        driver.WaitFor([&] { return driver.Windows().size() == 2; });
        BMessenger(be_app).SendMessage(B_QUIT_REQUESTED);
        ASSERT_TRUE(driver.WaitFor([&] { return refusing->refused.load() == 1; }));
        EXPECT_TRUE(driver.WaitFor([&] { return !toAgreeing.IsValid(); }));
        EXPECT_FALSE(runReturned.load());
        BMessenger(be_app).SendMessage(B_QUIT_REQUESTED); // now it agrees
        EXPECT_TRUE(driver.WaitFor([&] { return runReturned.load(); }));
    });
    app.Run();
    runReturned.store(true);
    user.join();
    EXPECT_EQ(app.CountWindows(), 0);
}

// Refuses the first request, agrees to the next; holds each answer until the test opens the
// gate, so that the test can ask again while the first round still waits.
class GatedWindow : public CountedWindow {
public:
    GatedWindow() : CountedWindow(BRect(50, 50, 150, 150), "Gated") {}
    bool QuitRequested() override {
        int round = asked.fetch_add(1);
        bigtime_t deadline = real_time_clock_usecs() + kDefaultDeadline;
        while (!gate.load() && real_time_clock_usecs() < deadline)
            snooze(1000);
        return round > 0;
    }
    std::atomic<int> asked{0};
    std::atomic<bool> gate{false};
};

TEST(Quit, ARequestWhileWindowsAreAskedIsNotLost) {
    // One window, asked twice: the second request reaches the application before the refusal.
    BApplication app("application/x-vnd.ondara-quit-test");
    auto* gated = new GatedWindow;
    gated->Show();
    std::atomic<bool> runReturned{false};
    std::thread user([&] {
        UserDriver driver;
        driver.WaitFor([&] { return driver.Windows().size() == 1; });
        BMessenger(be_app).SendMessage(B_QUIT_REQUESTED);
        bool inside = driver.WaitFor([&] { return gated->asked.load() == 1; });
        // Queued ahead of the refusal, which is only sent once the gate opens.
        BMessenger(be_app).SendMessage(B_QUIT_REQUESTED);
        gated->gate.store(true);
        EXPECT_TRUE(inside);
        bool returned = driver.WaitFor([&] { return runReturned.load(); });
        EXPECT_TRUE(returned) << "the second request was lost";
        if (!returned)
            be_app->Quit(); // end the test instead of hanging
    });
    app.Run();
    runReturned.store(true);
    user.join();
    EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Quit, TwoHundredWindowsOpenedAndClosedLeaveNoThreadBehind) {
    BApplication app("application/x-vnd.ondara-quit-test");
    auto* settings = new RecordingWindow(BRect(20, 30, 420, 490), "Settings");
    settings->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        auto openAndClose = [&](int i) {
            auto* window = new RecordingWindow(BRect(10, 10, 522, 522), "Ondara 0.5");
            window->AddChild(
                new BView(window->Bounds(), "view", B_FOLLOW_ALL_SIDES, B_PULSE_NEEDED));
            window->SetPulseRate(10000);
            window->Show();
            BMessenger messenger(window);
            if (i % 2 == 0) {
                messenger.SendMessage(B_QUIT_REQUESTED);
            } else {
                ASSERT_TRUE(window->Lock());
                window->Quit(); // from another thread: waits and joins
            }
            ASSERT_TRUE(user.WaitFor([&] { return !messenger.IsValid(); }));
        };
        openAndClose(0); // Qt's own threads, if any, start with the first window
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 1; }));
        ASSERT_TRUE(user.WaitFor([&] { return CountLooperThreads() == 1; }));
        int32_t threadsBefore = CountProcessThreads();
        for (int i = 0; i < 200; i++)
            openAndClose(i);
        EXPECT_TRUE(user.WaitFor([&] { return CountLooperThreads() == 1; }));
        EXPECT_TRUE(user.WaitFor([&] { return CountProcessThreads() == threadsBefore; }))
            << CountProcessThreads() << " threads, " << threadsBefore << " before";
        EXPECT_TRUE(user.WaitFor([&] { return user.Windows().size() == 1; }));
    });
    EXPECT_TRUE(quit);
}

} // namespace

namespace {

// As the control panel: closing it asks the application to quit, and it goes at once.
class PanelWindow : public CountedWindow {
public:
    PanelWindow() : CountedWindow(BRect(20, 30, 420, 490), "Settings") {}
    bool QuitRequested() override {
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

TEST(Quit, ClosingThePanelThatAsksTheApplicationToQuitEndsRunEveryTime) {
    // The application may ask the panel while the panel is already on its way out; it must
    // not wait for an answer that never comes.
    for (int round = 0; round < 20; round++) {
        gDeleted.store(0);
        BApplication app("application/x-vnd.ondara-quit-test");
        auto* panel = new PanelWindow;
        auto* simulation = new CountedWindow(BRect(10, 10, 522, 522), "Ondara 0.5");
        panel->Show();
        simulation->Show();
        bool quit = RunScenario(app, [&](UserDriver& user) {
            ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 2; }));
            ASSERT_TRUE(user.CloseWindow(panel));
            user.WaitFor([&] { return gDeleted.load() == 2; });
        });
        EXPECT_TRUE(quit) << "round " << round;
        EXPECT_EQ(gDeleted.load(), 2);
        EXPECT_EQ(CountLooperThreads(), 0);
    }
}

} // namespace

namespace {

TEST(Quit, ApplicationDeletedWithoutRunStillEndsAndJoinsItsWindows) {
    gDeleted.store(0);
    gDeletedInOwnThread.store(0);
    {
        BApplication app("application/x-vnd.ondara-quit-test");
        auto* shown = new CountedWindow(BRect(10, 10, 110, 110), "Shown");
        shown->Show();
        new CountedWindow(BRect(200, 10, 300, 110), "Never shown");
        // The shown window's thread is running; its teardown talks to the server, which the
        // application serves while it ends.
    }
    EXPECT_EQ(gDeleted.load(), 2);
    EXPECT_EQ(gDeletedInOwnThread.load(), 1) << "the shown one in its own thread";
    EXPECT_EQ(CountLooperThreads(), 0);
}

TEST(Quit, WindowNeverShownIsAskedAndDeletedByTheApplication) {
    gDeleted.store(0);
    BApplication app("application/x-vnd.ondara-quit-test");
    auto* shown = new CountedWindow(BRect(10, 10, 110, 110), "Shown");
    shown->Show();
    new CountedWindow(BRect(200, 10, 300, 110), "Never shown");
    bool quit = RunScenario(app, [&](UserDriver& user) {
        EXPECT_TRUE(user.WaitFor([&] { return user.Windows().size() == 2; }));
    });
    EXPECT_TRUE(quit);
    EXPECT_EQ(gDeleted.load(), 2);
    EXPECT_EQ(app.CountWindows(), 0);
}

} // namespace
