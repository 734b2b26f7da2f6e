// The open panel, confirmed by the user with several files.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "storage/tests/PanelWindow.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

TEST(FilePanel, ConfirmedWithThreeFilesSendsOneRefsReceivedWithAllThreeInOrder) {
    // The process id keeps the folders of test runs at the same time apart.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ondara-panel-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    // The names are deliberately out of alphabetical order: a panel that sorted them would report
    // back, friction, tension and fail the comparison below.
    for (const char* name : {"tension.png", "back.png", "friction.png"}) {
        paths.push_back((folder / name).string());
        std::ofstream(paths.back()) << "x";
    }
    BApplication app("application/x-vnd.ondara-panel-test");
    auto* window = new PanelWindow(B_OPEN_PANEL);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        EXPECT_FALSE(user.FilePanelShowing()) << "hidden until shown";
        // The panel is used under the window's lock, since this code runs outside the window's own
        // thread.
        window->Lock();
        window->panel->Show();
        window->Unlock();
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmFiles(paths));
        ASSERT_TRUE(user.WaitFor([&] { return !window->Received().empty(); }));
        EXPECT_TRUE(user.WaitFor([&] { return !user.FilePanelShowing(); })) << "hides when done";
        // Received returns a copy made under a mutex, so the checks below work on a list that no
        // longer changes. One entry means the three files came together, not in a message each.
        std::vector<BMessage> received = window->Received();
        ASSERT_EQ(received.size(), 1u);
        // The window gives its panel no message of its own, so the default code is expected.
        EXPECT_EQ(received[0].what, B_REFS_RECEIVED);
        uint32_t type = 0;
        int32_t count = 0;
        ASSERT_EQ(received[0].GetInfo("refs", &type, &count), B_OK);
        EXPECT_EQ(type, B_REF_TYPE);
        ASSERT_EQ(count, 3);
        for (int32_t i = 0; i < 3; i++) {
            entry_ref ref;
            ASSERT_EQ(received[0].FindRef("refs", i, &ref), B_OK);
            // Path() joins folder and leaf, so it must equal the string that was confirmed, while
            // name holds the leaf alone: for i = 1, "back.png".
            EXPECT_EQ(ref.Path(), paths[i]);
            EXPECT_STREQ(ref.name, std::filesystem::path(paths[i]).filename().c_str());
        }
        // Shown again, it reports again.
        window->Lock();
        window->panel->Show();
        window->Unlock();
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(user.ConfirmFiles({paths[1]}));
        // The window keeps its earlier message, so the second report makes two and is found at
        // index 1.
        ASSERT_TRUE(user.WaitFor([&] { return window->Received().size() == 2; }));
        entry_ref ref;
        ASSERT_EQ(window->Received()[1].FindRef("refs", 0, &ref), B_OK);
        EXPECT_EQ(ref.Path(), paths[1]);
    });
    EXPECT_TRUE(quit);
    std::filesystem::remove_all(folder);
}

} // namespace
