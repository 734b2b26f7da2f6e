// Keys reach the focus view with their modifiers, and Return the default button; pop-up menus
// show their items as given and answer with the item chosen, waiting or not.

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "interface/Button.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

// Drives real windows from a simulated user and checks what comes out at the other end: bytes and
// modifiers recorded by a focused view, message codes counted by a window, and the item a menu
// hands back. Each test builds its windows, shows them, then runs a scenario in which every action
// is followed by a bounded wait, because windows handle input in their own threads. State read by
// both sides is guarded by a mutex or is atomic. The codes below tell the messages apart when they
// are counted.
constexpr uint32_t kSlow = FourCC("slow");
constexpr uint32_t kFast = FourCC("fast");
constexpr uint32_t kHalt = FourCC("halt");
constexpr uint32_t kGoAndWait = FourCC("gowt");
constexpr uint32_t kPress = FourCC("prss");
constexpr uint32_t kField = FourCC("fild");

struct Key {
    std::string bytes;
    int32_t modifiers = 0;
    bool repeat = false;
};

// A view that takes the focus and records its keys, and opens a menu on request.
class KeyView : public BView {
public:
    // The frame given by the test covers either the whole window or only its left part, so that
    // controls can sit beside the view.
    explicit KeyView(BRect frame) : BView(frame, "keys", B_FOLLOW_ALL_SIDES, 0) {}
    // Focus can only be taken once the view belongs to a window, so it happens here and not in the
    // constructor.
    void AttachedToWindow() override { MakeFocus(true); }
    // Runs in the window's thread. The bytes come as arguments, while modifiers and the repeat
    // mark are read from the message the window is handling at that moment, so this works only
    // when called during dispatch.
    void KeyDown(const char* bytes, int32_t numBytes) override {
        Key key;
        key.bytes.assign(bytes, static_cast<size_t>(numBytes));
        Window()->CurrentMessage()->FindInt32("modifiers", &key.modifiers);
        // The presence of the field marks a repeat; its value is not looked at.
        key.repeat = Window()->CurrentMessage()->HasField("be:key_repeat");
        std::lock_guard lock(mMutex);
        mKeys.push_back(key);
    }
    // Returns a copy made under the lock, so the test can walk through it while the window's
    // thread goes on adding keys.
    std::vector<Key> Keys() {
        std::lock_guard lock(mMutex);
        return mKeys;
    }

private:
    std::mutex mMutex;
    std::vector<Key> mKeys;
};

TEST(Keys, ReachTheFocusViewWithTheirModifiers) {
    BApplication app("application/x-vnd.ondara-keys-test");
    auto* window = new RecordingWindow(BRect(40, 40, 239, 139), "Keys");
    auto* view = new KeyView(window->Bounds());
    window->AddChild(view);
    auto* unfocused = new RecordingWindow(BRect(300, 40, 399, 139), "No focus");
    window->Show();
    unfocused->Show();
    struct Case {
        const char* key;
        uint32_t modifiers;
        std::string bytes;
    };
    // Shift shows up twice, in the byte and in the modifiers: "a" with B_SHIFT_KEY gives "A" and
    // B_SHIFT_KEY. Control changes the modifiers only. Named keys arrive as a single byte.
    const Case cases[] = {
        {"a", 0, "a"},
        {"a", B_SHIFT_KEY, "A"},
        {"s", B_CONTROL_KEY, "s"}, // not the control character Ctrl+S types
        {"S", B_CONTROL_KEY | B_SHIFT_KEY, "S"},
        {"Space", 0, " "},
        {"Right", 0, std::string(1, static_cast<char>(B_RIGHT_ARROW))},
        {"Left", B_COMMAND_KEY, std::string(1, static_cast<char>(B_LEFT_ARROW))},
        {"Delete", 0, std::string(1, static_cast<char>(B_DELETE))},
        {"Escape", 0, std::string(1, static_cast<char>(B_ESCAPE))},
        {"Enter", 0, std::string(1, static_cast<char>(B_ENTER))},
    };
    // A failed ASSERT inside the lambda leaves the lambda only; the test still goes on to check
    // how the run ended.
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 2; }));
        for (const Case& c : cases)
            ASSERT_TRUE(user.PressKey(window, c.key, c.modifiers)) << c.key;
        // The presses are recorded in the order they were made, so entry i of the view's keys
        // answers case i.
        ASSERT_TRUE(user.WaitFor([&] { return view->Keys().size() == std::size(cases); }));
        const std::vector<Key> keys = view->Keys();
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(keys[i].bytes, cases[i].bytes) << cases[i].key;
            // Compared for equality, so a modifier that was not asked for fails the case too.
            EXPECT_EQ(static_cast<uint32_t>(keys[i].modifiers), cases[i].modifiers) << cases[i].key;
            EXPECT_FALSE(keys[i].repeat);
        }
        // Held down: the first press, then each auto-repeat, marked as one.
        ASSERT_TRUE(user.PressKey(window, "Space", 0, 3));
        // A repeat count of 3 gives four keys, the press and three repeats: with ten cases before,
        // indices 10 to 13, of which only 10 must be unmarked.
        ASSERT_TRUE(user.WaitFor([&] { return view->Keys().size() == std::size(cases) + 4; }));
        const std::vector<Key> held = view->Keys();
        for (size_t i = std::size(cases); i < held.size(); ++i) {
            EXPECT_EQ(held[i].bytes, " ");
            EXPECT_EQ(held[i].repeat, i > std::size(cases)) << "key " << i - std::size(cases);
        }
        // A window without a focus view drops its keys; it goes on taking messages.
        ASSERT_TRUE(user.PressKey(unfocused, "x"));
        // Posted after the key and waited for, so the zero below is read from a window that has
        // kept working, not from one that has yet to start on its queue.
        unfocused->PostMessage(kHalt);
        ASSERT_TRUE(user.WaitFor([&] { return unfocused->Count(kHalt) == 1; }));
        EXPECT_EQ(unfocused->Count(B_KEY_DOWN), 0u);
        // A key name that is not known is reported as false.
        EXPECT_FALSE(user.PressKey(window, "NoSuchKey"));
    });
    EXPECT_TRUE(quit);
}

// Return presses the window's default button as a click does, whichever view has the focus; a
// text field commits its text first. A disabled default button is not pressed, and one that
// left the window is no longer its default: Return then reaches the focus view.
TEST(Keys, ReturnPressesTheDefaultButton) {
    BApplication app("application/x-vnd.ondara-keys-test");
    auto* window = new RecordingWindow(BRect(40, 40, 339, 139), "Default button");
    auto* view = new KeyView(BRect(0, 0, 89, 99));
    auto* field =
        new BTextControl(BRect(100, 10, 290, 30), "field", "Value", "1", new BMessage(kField));
    // Moves the boundary between the label and the text to 50 from the control's left edge.
    field->SetDivider(50);
    auto* button = new BButton(BRect(100, 50, 290, 70), "button", "Restart", new BMessage(kPress));
    window->AddChild(view);
    window->AddChild(field);
    window->AddChild(button);
    window->SetDefaultButton(button);
    EXPECT_EQ(window->DefaultButton(), button);
    window->Show();
    const std::string enter(1, static_cast<char>(B_ENTER));
    bool quit = RunScenario(app, [&](UserDriver& user) {
        // Waits until the user can see the button, since a key sent earlier could find the window
        // not yet ready.
        ASSERT_TRUE(user.WaitFor([&] { return user.Label(button) == "Restart"; }));
        ASSERT_TRUE(user.PressKey(window, "Enter"));
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kPress) == 1; }));
        // One Return has two effects here, so the codes end in kField, kPress, and the press count
        // goes from 1 to 2.
        ASSERT_TRUE(user.Type(field, "5", Commit::Enter));
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kPress) == 2; }));
        const std::vector<uint32_t> codes = window->Codes();
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes[codes.size() - 2], kField) << "the field's text is committed first";
        EXPECT_EQ(codes.back(), kPress);
        EXPECT_TRUE(view->Keys().empty()) << "Return went to the focus view";

        // The window's own thread is running since Show, so changes made from the scenario's
        // thread need the window's lock.
        window->Lock();
        button->SetEnabled(false);
        window->Unlock();
        ASSERT_TRUE(user.PressKey(window, "Enter"));
        // A press that must not happen cannot be waited for; this later message is waited for
        // instead, and then the count must still be 2.
        window->PostMessage(kHalt);
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kHalt) == 1; }));
        EXPECT_EQ(window->Count(kPress), 2u) << "a disabled button was pressed";

        window->Lock();
        // Enabled again first, so that the next Return passes the button by because it was removed
        // and not because it is disabled.
        button->SetEnabled(true);
        window->RemoveChild(button);
        EXPECT_EQ(window->DefaultButton(), nullptr);
        window->Unlock();
        // Removing a child gives it back to the caller, so the test deletes it; the window no
        // longer points to it as its default.
        delete button;
        ASSERT_TRUE(user.PressKey(window, "Enter"));
        ASSERT_TRUE(user.WaitFor([&] { return view->Keys().size() == 1; }));
        EXPECT_EQ(view->Keys()[0].bytes, enter);
    });
    EXPECT_TRUE(quit);
}

// A window whose thread opens a menu: waiting (the item comes back from Go) or not (its
// message comes to the window).
class MenuWindow : public RecordingWindow {
public:
    // Builds the menu once, for every opening. The order fixes the positions the test checks: 0
    // Halt, 1 the disabled Halted, 2 the separator, 3 the Speed submenu with Slow at 0 and Fast at
    // 1.
    MenuWindow() : RecordingWindow(BRect(40, 40, 239, 139), "Menus") {
        menu = std::make_unique<BPopUpMenu>("menu", false, false);
        menu->AddItem(new BMenuItem("Halt", new BMessage(kHalt), B_SPACE));
        auto* halted = new BMenuItem("Halted", nullptr);
        halted->SetEnabled(false);
        menu->AddItem(halted);
        menu->AddSeparatorItem();
        auto* speeds = new BMenu("Speed");
        speeds->AddItem(new BMenuItem("Slow", new BMessage(kSlow), 'S', B_SHIFT_KEY));
        auto* fast = new BMenuItem("Fast", new BMessage(kFast), 'F', B_CONTROL_KEY);
        fast->SetMarked(true);
        speeds->AddItem(fast);
        menu->AddItem(speeds);
        menu->SetTargetForItems(BMessenger(nullptr, this));
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == kGoAndWait) {
            // Blocks the window's thread until an item is chosen or the menu closes. The flags ask
            // for the item's message to be sent as well, and for a call that waits.
            BMenuItem* item = menu->Go(BPoint(60, 60), true, false, false);
            // The text is stored before the flag is set, so whoever sees goReturned as true reads
            // this round's answer and not the one before.
            chosen.store(item == nullptr ? std::string("none") : std::string(item->Label()));
            goReturned.store(true);
            return;
        }
        RecordingWindow::MessageReceived(message);
    }
    // Returns at once with the menu still open; the menu is a member, so it outlives this call.
    // The caller holds the window's lock.
    void OpenAsync() { menu->Go(BPoint(60, 60), true, false, true); }

    std::unique_ptr<BPopUpMenu> menu;
    std::atomic<bool> goReturned{false};
    // Offers store and load like an atomic, with a mutex, because std::atomic cannot hold a
    // std::string.
    struct Chosen {
        void store(std::string text) {
            std::lock_guard lock(mutex);
            value = std::move(text);
        }
        std::string load() {
            std::lock_guard lock(mutex);
            return value;
        }
        std::mutex mutex;
        std::string value;
    } chosen;
};

TEST(PopUpMenu, ShowsItsItemsAndAnswersWithTheOneChosen) {
    BApplication app("application/x-vnd.ondara-menu-test");
    auto* window = new MenuWindow;
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        // Waiting: Go returns the submenu's item, and its message was sent too.
        window->PostMessage(kGoAndWait);
        ASSERT_TRUE(user.WaitFor([&] { return !user.ShownMenu().empty(); }));
        const std::vector<MenuEntry> entries = user.ShownMenu();
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0].label, "Halt");
        EXPECT_EQ(entries[0].shortcut, "Space");
        EXPECT_FALSE(entries[1].enabled);
        EXPECT_TRUE(entries[2].separator);
        ASSERT_TRUE(entries[3].opensSubmenu);
        ASSERT_EQ(entries[3].submenu.size(), 2u);
        EXPECT_EQ(entries[3].submenu[0].shortcut, "Shift+S");
        EXPECT_FALSE(entries[3].submenu[0].marked);
        EXPECT_EQ(entries[3].submenu[1].shortcut, "Ctrl+F");
        EXPECT_TRUE(entries[3].submenu[1].marked);
        // The refused choice leaves the menu open, so the next line can still choose from the same
        // opening.
        EXPECT_FALSE(user.ChooseMenuItem({"Halted"})) << "a disabled item cannot be chosen";
        ASSERT_TRUE(user.ChooseMenuItem({"Speed", "Slow"}));
        ASSERT_TRUE(user.WaitFor([&] { return window->goReturned.load(); }));
        EXPECT_EQ(window->chosen.load(), "Slow");
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kSlow) == 1; }));
        int32_t index = -1;
        EXPECT_EQ(window->Last(kSlow).message.FindInt32("index", &index), B_OK);
        // The index counts within the item's own menu: Slow is 0 in Speed, though Speed itself is
        // at 3.
        EXPECT_EQ(index, 0);

        // Closed without a choice: Go returns no item, nothing is sent.
        window->goReturned.store(false);
        window->PostMessage(kGoAndWait);
        ASSERT_TRUE(user.WaitFor([&] { return !user.ShownMenu().empty(); }));
        ASSERT_TRUE(user.CloseMenu());
        ASSERT_TRUE(user.WaitFor([&] { return window->goReturned.load(); }));
        EXPECT_EQ(window->chosen.load(), "none");

        // Not waiting: the window's thread is free meanwhile, and the message comes later.
        window->Lock();
        window->OpenAsync();
        window->Unlock();
        ASSERT_TRUE(user.WaitFor([&] { return !user.ShownMenu().empty(); }));
        // Posted directly, not chosen from the menu: it is counted while the menu is open only if
        // the window's thread is not blocked.
        window->PostMessage(kFast);
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kFast) == 1; }));
        ASSERT_TRUE(user.ChooseMenuItem({"Halt"}));
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kHalt) == 1; }));
        EXPECT_EQ(window->Count(kSlow), 1u);
        EXPECT_TRUE(user.WaitFor([&] { return user.ShownMenu().empty(); }));

        // Quitting while the window's thread waits in Go: the menu closes, Go returns.
        window->goReturned.store(false);
        // The scenario ends with the menu open on purpose, so the quit that follows meets a thread
        // blocked in Go.
        window->PostMessage(kGoAndWait);
        ASSERT_TRUE(user.WaitFor([&] { return !user.ShownMenu().empty(); }));
    });
    EXPECT_TRUE(quit);
    EXPECT_EQ(window_looper_tokens().size(), 0u);
}

} // namespace
