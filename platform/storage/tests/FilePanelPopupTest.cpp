// The open panel's name completion, and confirming names in a folder just made.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "interface/Button.h"
#include "interface/Window.h"
#include "storage/FilePanel.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr uint32_t kRestart = FourCC("rstr");

// Counts the panel's reports and the button's clicks apart. The counters are atomic because the
// scenario polls them while the window handles its messages.
class PanelWindow : public BWindow {
public:
    explicit PanelWindow(const entry_ref& folder)
        : BWindow(BRect(20, 30, 420, 490), "Panel", B_TITLED_WINDOW, 0) {
        // The panel is made without a target and aimed at this window by SetTarget just after.
        panel =
            new BFilePanel(B_OPEN_PANEL, nullptr, &folder, 0, true, nullptr, nullptr, false, true);
        panel->SetTarget(BMessenger(this));
        AddChild(new BButton(BRect(10, 10, 150, 30), "restart", "Restart Simulation",
                             new BMessage(kRestart)));
    }
    // Deleting the panel also asks the display server to destroy its dialog, so none outlasts the
    // window.
    ~PanelWindow() override { delete panel; }
    void MessageReceived(BMessage* message) override {
        if (message->what == B_REFS_RECEIVED)
            refs.fetch_add(1);
        else if (message->what == kRestart)
            restarts.fetch_add(1);
        else
            BWindow::MessageReceived(message);
    }
    // The panel belongs to the window's thread, so another thread must hold the window's lock
    // while it calls Show.
    void ShowPanel() {
        Lock();
        panel->Show();
        Unlock();
    }
    BFilePanel* panel;
    std::atomic<int> refs{0};
    std::atomic<int> restarts{0};
};

// Returns a folder that holds just the given files, each with the single byte "x". The process id
// in its name keeps test runs at the same time apart, and the first remove_all clears what an
// earlier run with the same id may have left.
std::filesystem::path FreshFolder(const char* name, const std::vector<const char*>& files) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* file : files)
        std::ofstream(folder / file) << "x";
    return folder;
}

TEST(FilePanelPopup, TheCompletionListGoesWithThePanelAndTheNextClickReachesItsWindow) {
    std::filesystem::path folder = FreshFolder("ondara-popup", {"tension.png", "tide.png"});
    entry_ref folderRef;
    // The reference is split into parent and leaf; its Path() joins them again, so the panel
    // starts inside this folder and not in its parent.
    ASSERT_EQ(get_ref_for_path(folder.c_str(), &folderRef), B_OK);
    BApplication app("application/x-vnd.ondara-panel-popup-test");
    auto* window = new PanelWindow(folderRef);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        window->ShowPanel();
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        // The list pops up once the panel has read the folder.
        ASSERT_TRUE(user.WaitFor([&] {
            // Typing too early brings up no list, so the letter is typed again after each short
            // wait that fails. Both files begin with "t", so either can complete it.
            return user.TypeInFilePanel("t") &&
                   user.WaitFor([&] { return user.PopupShowing(); }, 200000);
        }));
        // Confirmed while the list is still up, which is the case under test: the list has to go
        // along with the dialog.
        ASSERT_TRUE(user.ConfirmFiles({(folder / "tide.png").string()}));
        ASSERT_TRUE(user.WaitFor([&] { return window->refs.load() == 1; }));
        ASSERT_TRUE(user.WaitFor([&] { return !user.FilePanelShowing(); }));
        EXPECT_TRUE(user.WaitFor([&] { return !user.PopupShowing(); }, 2000000));
        // The button sends kRestart to the window, so restarts reaching 1 shows that the click
        // arrived there.
        ASSERT_TRUE(user.ClickLabel("Restart Simulation"));
        EXPECT_TRUE(user.WaitFor([&] { return window->restarts.load() == 1; }, 2000000))
            << "the click went to the list left showing";
    });
    EXPECT_TRUE(quit);
    std::filesystem::remove_all(folder);
}

// Each of the six rounds makes a new folder and confirms a file in it once, with no second try.
// The panel starts in the home folder, so the confirmed path always leads to a folder it was not
// opened on.
TEST(FilePanelPopup, EveryFirstConfirmationInAFolderJustMadeIsTaken) {
    BApplication app("application/x-vnd.ondara-panel-fresh-test");
    std::filesystem::path home = FreshFolder("ondara-fresh-home", {});
    entry_ref homeRef;
    ASSERT_EQ(get_ref_for_path(home.c_str(), &homeRef), B_OK);
    auto* window = new PanelWindow(homeRef);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        for (int round = 0; round < 6; round++) {
            std::filesystem::path folder =
                FreshFolder(("ondara-fresh-" + std::to_string(round)).c_str(), {"back.png"});
            window->ShowPanel();
            ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
            ASSERT_TRUE(user.ConfirmFiles({(folder / "back.png").string()})) << "round " << round;
            // The count runs over all rounds: round 2 expects 3. A confirmation lost in one round
            // therefore makes the later rounds fail as well, and the first round reported is the
            // one to look at.
            EXPECT_TRUE(user.WaitFor([&] { return window->refs.load() == round + 1; }))
                << "round " << round;
            // The dialog must be gone before the next round, or that round's wait for it to show
            // would be met by the old one.
            EXPECT_TRUE(user.WaitFor([&] { return !user.FilePanelShowing(); }))
                << "round " << round;
            std::filesystem::remove_all(folder);
        }
    });
    EXPECT_TRUE(quit);
    std::filesystem::remove_all(home);
}

} // namespace
