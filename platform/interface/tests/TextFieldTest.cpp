// What a text field narrower than its text shows.

#include <gtest/gtest.h>

#include "interface/TextControl.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

TEST(TextField, ATextLongerThanItsFieldShowsItsStartWhenTheFieldHasNoFocus) {
    BApplication app("application/x-vnd.ondara-text-field-test");
    auto* window = new RecordingWindow(BRect(20, 30, 220, 130), "Fields");
    // As the panel's value fields: 38 pixels for eight characters.
    auto* made = new BTextControl(BRect(10, 10, 110, 29), "made", "Value", "0.500000", nullptr);
    made->SetDivider(62);
    auto* set = new BTextControl(BRect(10, 40, 110, 59), "set", "Value", "", nullptr);
    set->SetDivider(62);
    window->AddChild(made);
    window->AddChild(set);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(window->Lock());
        set->SetText("1.000000");
        window->Unlock();
        ASSERT_TRUE(user.WaitFor([&] { return user.Text(set) == "1.000000"; }));
        EXPECT_EQ(user.CursorPosition(made), 0) << "as made";
        EXPECT_EQ(user.CursorPosition(set), 0) << "after SetText";
        // The user's edit keeps the cursor where the typing left it.
        ASSERT_TRUE(user.Type(set, "2.5", Commit::None));
        EXPECT_EQ(user.CursorPosition(set), 3);
    });
    EXPECT_TRUE(quit);
}

} // namespace
