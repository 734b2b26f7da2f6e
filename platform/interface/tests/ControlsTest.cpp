// One control of each kind in a window, driven as the user drives them.

#include <gtest/gtest.h>

#include "interface/Box.h"
#include "interface/Button.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

// Each control of the panel sends a code of its own, so Count and Last can tell which one spoke
// although most share the name "bar".
constexpr uint32_t kButton = FourCC("butn");
constexpr uint32_t kText = FourCC("tvam");
constexpr uint32_t kConstant1 = FourCC("tcrm");
constexpr uint32_t kImage1 = FourCC("tirm");
constexpr uint32_t kConstant2 = FourCC("fcrm");
constexpr uint32_t kImage2 = FourCC("firm");
constexpr uint32_t kTranslucid = FourCC("trrm");
constexpr uint32_t kTargeted = FourCC("targ");

const BRect kControl(0, 0, 128, 16);

BRect At(float x, float y) {
    // OffsetTo moves the rectangle and keeps its size: At(10, 20) is (10, 20, 138, 36).
    BRect frame = kControl;
    frame.OffsetTo(x, y);
    return frame;
}

// The pointers are borrowed: the window owns its views and deletes them when it quits, so they are
// good only while the window lives.
struct Panel {
    RecordingWindow* window = nullptr;
    BBox* tension = nullptr;
    BBox* friction = nullptr;
    BRadioButton* constant1 = nullptr;
    BRadioButton* image1 = nullptr;
    BRadioButton* constant2 = nullptr;
    BRadioButton* image2 = nullptr;
    BRadioButton* translucid = nullptr;
    BTextControl* field = nullptr;
    BButton* button = nullptr;
    BButton* targeted = nullptr;
};

// Two boxes of one radio pair each, as the settings window has them, and the other kinds.
Panel MakePanel(BLooper* otherTarget) {
    // Both tests show the window only after this returns, so the tree is built before the window's
    // thread starts and no lock is needed here.
    Panel panel;
    panel.window = new RecordingWindow(BRect(20, 30, 420, 490), "Controls");
    // Fills the whole content area and is the window's only direct child, so ChildAt(0) finds it
    // and the boxes are placed in its coordinates.
    BBox* background = new BBox(panel.window->Bounds(), "");
    panel.window->AddChild(background);
    panel.tension = new BBox(BRect(8, 9.2f, 392, 120), "Tension");
    panel.tension->SetLabel("Tension");
    background->AddChild(panel.tension);
    panel.constant1 =
        new BRadioButton(At(33.79f, 19.87f), "bar", "Constant value", new BMessage(kConstant1));
    // Switched on before its sibling joins the box, so the pair starts with exactly one button on.
    panel.constant1->SetValue(B_CONTROL_ON);
    panel.tension->AddChild(panel.constant1);
    panel.image1 = new BRadioButton(At(33.79f, 39.74f), "bar", "Image map", new BMessage(kImage1));
    panel.tension->AddChild(panel.image1);
    panel.field =
        new BTextControl(At(168.96f, 19.87f), "tval", "Value", "1.0", new BMessage(kText));
    panel.field->SetDivider(90);
    panel.tension->AddChild(panel.field);
    panel.button = new BButton(At(168.96f, 39.74f), "bar", "Choose", new BMessage(kButton));
    panel.tension->AddChild(panel.button);
    panel.translucid =
        new BRadioButton(At(33.79f, 70), "bar", "Translucid image mode", new BMessage(kTranslucid));
    panel.tension->AddChild(panel.translucid);

    panel.friction = new BBox(BRect(8, 130, 392, 250), "Friction");
    panel.friction->SetLabel("Friction");
    background->AddChild(panel.friction);
    panel.constant2 =
        new BRadioButton(At(33.79f, 19.87f), "bar", "Constant value", new BMessage(kConstant2));
    panel.constant2->SetValue(B_CONTROL_ON);
    panel.friction->AddChild(panel.constant2);
    panel.image2 = new BRadioButton(At(33.79f, 39.74f), "bar", "Image map", new BMessage(kImage2));
    panel.friction->AddChild(panel.image2);
    panel.targeted =
        new BButton(At(140, 423.2f), "bar", "Restart Simulation", new BMessage(kTargeted));
    // The labels test passes nullptr as the other target and does not click this button.
    panel.targeted->SetTarget(BMessenger(otherTarget));
    background->AddChild(panel.targeted);
    // The field pointer is captured by value because panel is a local that ends with this
    // function; a reference to it would dangle. Codes other than kText give an empty string.
    panel.window->mReadText = [field = panel.field](uint32_t what) {
        return what == kText ? std::string(field->Text()) : std::string();
    };
    return panel;
}

TEST(Controls, ClicksTypingAndRadioPairsReachTheWindowInItsOwnThread) {
    BApplication app("application/x-vnd.ondara-controls-test");
    // The target window runs in a thread of its own, so comparing thread ids shows which window
    // handled a message.
    auto* other = new RecordingWindow(BRect(500, 30, 600, 100), "Other");
    other->Show();
    Panel panel = MakePanel(other);
    panel.window->Show();
    RecordingWindow* window = panel.window;

    // A failed ASSERT_ leaves only this lambda, so the check of quit below still runs once
    // RunScenario returns.
    bool quit = RunScenario(app, [&](UserDriver& user) {
        // The label is read from the screen, so this also waits until the server shows the window.
        ASSERT_TRUE(user.WaitFor([&] { return user.Label(panel.button) == "Choose"; }));

        // A click posts the button's message to the window, handled in its own thread.
        ASSERT_TRUE(user.Click(panel.button));
        // The message crosses from one thread to another, so its arrival is polled for rather than
        // expected at once.
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kButton) == 1; }));
        HandledMessage click = window->Last(kButton);
        EXPECT_EQ(click.thread, window->Thread());
        EXPECT_TRUE(click.locked);

        // Typing then Enter: the handler reads the new text.
        ASSERT_TRUE(user.Type(panel.field, "2.5"));
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kText) == 1; }));
        EXPECT_EQ(window->Last(kText).text, "2.5");
        EXPECT_EQ(window->Last(kText).thread, window->Thread());
        // Leaving the field after an edit commits too; leaving it untouched does not.
        ASSERT_TRUE(user.Type(panel.field, "7", Commit::LeaveField));
        // Counts add up over the whole test: the Enter above made one, so this commit is the
        // second.
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kText) == 2; }));
        EXPECT_EQ(window->Last(kText).text, "7");

        // Radio buttons: one pair per box, independent.
        ASSERT_TRUE(user.Click(panel.image1));
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kImage1) == 1; }));
        // ShownValue reads the state on screen, while Value, further down, reads the program's
        // own; both have to agree.
        EXPECT_EQ(user.ShownValue(panel.image1), 1);
        EXPECT_EQ(user.ShownValue(panel.constant1), 0);
        EXPECT_EQ(user.ShownValue(panel.constant2), 1) << "the other box's pair is untouched";
        EXPECT_EQ(user.ShownValue(panel.image2), 0);
        // Two buttons carry this label. The one clicked is already on and has to stay on, which
        // the check of image1 below confirms.
        ASSERT_TRUE(user.ClickLabel("Image map", window)); // the first: the Tension box's
        ASSERT_TRUE(user.Click(panel.image2));
        ASSERT_TRUE(user.WaitFor([&] { return window->Count(kImage2) == 1; }));
        EXPECT_EQ(user.ShownValue(panel.constant2), 0);
        EXPECT_EQ(user.ShownValue(panel.image1), 1);
        // The control objects belong to the window's thread, so another thread takes the lock
        // before calling them.
        window->Lock();
        EXPECT_EQ(panel.image1->Value(), B_CONTROL_ON);
        EXPECT_EQ(panel.constant1->Value(), B_CONTROL_OFF);
        EXPECT_EQ(panel.image2->Value(), B_CONTROL_ON);
        EXPECT_EQ(panel.constant2->Value(), B_CONTROL_OFF);
        // Switching one on from the program follows the same rule.
        panel.constant1->SetValue(B_CONTROL_ON);
        EXPECT_EQ(panel.image1->Value(), B_CONTROL_OFF);
        EXPECT_EQ(panel.image2->Value(), B_CONTROL_ON);
        // Released before the wait: the window's thread needs this lock to handle messages and
        // would be held up while the test polls.
        window->Unlock();
        EXPECT_TRUE(user.WaitFor([&] { return user.ShownValue(panel.image1) == 0; }));
        EXPECT_EQ(user.ShownValue(panel.constant1), 1);

        // A targeted control speaks to its target, not to its window.
        ASSERT_TRUE(user.ClickLabel("Restart Simulation"));
        ASSERT_TRUE(user.WaitFor([&] { return other->Count(kTargeted) == 1; }));
        EXPECT_EQ(other->Last(kTargeted).thread, other->Thread());
        // Meaningful only after the wait above: the message has then arrived at the other window,
        // so a zero here isn't just an early look.
        EXPECT_EQ(window->Count(kTargeted), 0u);

        // What the program sets shows on screen.
        window->Lock();
        panel.button->SetLabel("leaf.png");
        panel.field->SetText("1.500000");
        window->Unlock();
        EXPECT_TRUE(user.WaitFor([&] { return user.Label(panel.button) == "leaf.png"; }));
        EXPECT_TRUE(user.WaitFor([&] { return user.Text(panel.field) == "1.500000"; }));
        window->Lock();
        EXPECT_STREQ(panel.field->Text(), "1.500000");
        window->Unlock();
        EXPECT_EQ(user.Label(panel.tension), "Tension");

        // Every label shows whole; controls keep their place (and may only grow in height).
        for (BView* control : std::initializer_list<BView*>{panel.translucid, panel.constant1,
                                                            panel.field, panel.targeted})
            EXPECT_TRUE(user.LabelShowsWhole(control)) << user.Label(control);
        BRect frame = user.FrameInWindow(panel.constant1);
        // The box starts at 8 and the button at 33.79 inside it; the sum, 41.79, lands on pixel
        // 42.
        EXPECT_EQ(frame.left, 8 + 34);
        EXPECT_EQ(frame.Width(), 128);
        // The control was made 16 high and its neighbour starts at 39.74 against its own 19.87,
        // which leaves room to grow to about 20.
        EXPECT_GE(frame.Height(), 16);
        EXPECT_LE(frame.Height(), 20) << "the next control starts 20 pixels lower";
    });
    EXPECT_TRUE(quit);
}

// Labels are text, shown as given: '&' is no keyboard mnemonic and '<' starts no markup.
TEST(Controls, LabelsShowTheirTextAsGiven) {
    BApplication app("application/x-vnd.ondara-labels-test");
    Panel panel = MakePanel(nullptr);
    RecordingWindow* window = panel.window;
    window->Lock();
    BBox* box = new BBox(BRect(8, 260, 392, 380), "R&D");
    box->SetLabel("R&D");
    // Child 0 is the background from MakePanel. The new box spans 260 to 380, between the Friction
    // box, which ends at 250, and the button at 423.2.
    window->ChildAt(0)->AddChild(box);
    auto* field = new BTextControl(At(10, 20), "tval", "<b>x</b> & y", "", new BMessage(kText));
    box->AddChild(field);
    auto* radio = new BRadioButton(At(10, 50), "bar", "&&Image", new BMessage(kImage1));
    box->AddChild(radio);
    window->Unlock();
    window->Show();

    bool quit = RunScenario(app, [&](UserDriver& user) {
        // Any label will do here: it shows that the window has reached the screen, so the three
        // labels below are read without waiting.
        ASSERT_TRUE(user.WaitFor([&] { return !user.Label(panel.button).empty(); }));
        EXPECT_EQ(user.Label(box), "R&D");
        EXPECT_EQ(user.Label(field), "<b>x</b> & y");
        EXPECT_EQ(user.Label(radio), "&&Image");
        // Each sample would change if it were interpreted: "&&" would shrink to one '&' as a
        // mnemonic escape, and the last would lose its tags and turn "&amp;" into '&'.
        for (const char* label : {"tiles & grid.png", "a&b", "&&", "x&", "<i>R&amp;D</i>"}) {
            // Adds the current label to any failure message from this turn of the loop.
            SCOPED_TRACE(label);
            // All four kinds of control are changed under one lock, which is released before the
            // screen is polled for each.
            window->Lock();
            panel.button->SetLabel(label);
            panel.image1->SetLabel(label);
            panel.field->SetLabel(label);
            panel.tension->SetLabel(label);
            window->Unlock();
            for (BView* view : std::initializer_list<BView*>{panel.button, panel.image1,
                                                             panel.field, panel.tension})
                EXPECT_TRUE(user.WaitFor([&] { return user.Label(view) == label; }))
                    << user.Label(view);
        }
        // A user finds the button by what it shows.
        window->Lock();
        panel.button->SetLabel("Open & go");
        window->Unlock();
        EXPECT_TRUE(user.WaitFor([&] { return user.Label(panel.button) == "Open & go"; }));
        EXPECT_TRUE(user.ClickLabel("Open & go", window));
        // The count is 1 although the button's label was set six times by now: only the click
        // sends its message.
        EXPECT_TRUE(user.WaitFor([&] { return window->Count(kButton) == 1; }));
    });
    EXPECT_TRUE(quit);
}

} // namespace
