// The save panel: it offers the save text, and a name the user confirms reaches the target as
// the folder and the name, with nothing written by the panel itself.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "storage/tests/PanelWindow.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

// A folder of the test's own, and a save panel aimed at a window, shown.
class SavePanel : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    static void ShowPanel(PanelWindow* window) {
        window->Lock();
        window->panel->Show();
        window->Unlock();
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ondara-save-" + std::to_string(getpid()));
};

TEST_F(SavePanel, ConfirmedNameReachesTheTargetAsFolderAndName) {
    BApplication app("application/x-vnd.ondara-save-panel-test");
    auto* window = new PanelWindow(B_SAVE_PANEL);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ShowPanel(window);
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        EXPECT_EQ(user.SavePanelName(), "picture.png");
        ASSERT_TRUE(user.ConfirmSave((folder / "wave.tiff").string()));
        ASSERT_TRUE(user.WaitFor([&] { return !window->Received().empty(); }));
        EXPECT_TRUE(user.WaitFor([&] { return !user.FilePanelShowing(); })) << "hides when done";
        const std::vector<BMessage> received = window->Received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].what, B_SAVE_REQUESTED);
        entry_ref directory;
        ASSERT_EQ(received[0].FindRef("directory", &directory), B_OK);
        EXPECT_EQ(directory.Path(), folder.string());
        const char* name = nullptr;
        ASSERT_EQ(received[0].FindString("name", &name), B_OK);
        EXPECT_STREQ(name, "wave.tiff");
        EXPECT_FALSE(std::filesystem::exists(folder / "wave.tiff"));
    });
    EXPECT_TRUE(quit);
}

// The question whether to replace a file runs a loop of its own inside the panel's dialog: a
// panel deleted meanwhile (its window closing, the program quitting) must not free the dialog
// under that loop, and the name must not reach the target afterwards.
TEST_F(SavePanel, DeletedWhileItAsksWhetherToReplaceAFileGoesQuietly) {
    const std::filesystem::path taken = folder / "taken.png";
    { std::ofstream(taken) << "already here"; }
    BApplication app("application/x-vnd.ondara-save-panel-replace-test");
    auto* window = new PanelWindow(B_SAVE_PANEL);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ShowPanel(window);
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmSave(taken.string()));
        ASSERT_TRUE(user.WaitFor([&] { return user.QuestionShowing(); }));
        window->Lock();
        delete window->panel;
        window->panel = nullptr;
        window->Unlock();
        EXPECT_TRUE(user.WaitFor([&] { return !user.QuestionShowing(); }));
        EXPECT_TRUE(user.WaitFor([&] { return !user.FilePanelShowing(); }));
        snooze(200000);
        EXPECT_TRUE(window->Received().empty());
    });
    EXPECT_TRUE(quit);
}

} // namespace
