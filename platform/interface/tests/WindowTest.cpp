// Windows, drawn views, the colour control, the pointer snapshot, alerts and the close button.

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "interface/Alert.h"
#include "interface/ColorControl.h"
#include "interface/View.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

// Codes the tests send through the windows' queues. kPick is the colour control's report, kAsk
// makes AskingWindow open its alert, and kPing is merely recorded, so its count shows whether a
// window's thread is getting through its queue.
constexpr uint32_t kPick = FourCC("cp1m");
constexpr uint32_t kAsk = FourCC("askk");
constexpr uint32_t kPing = FourCC("ping");

TEST(Window, FrameBoundsAndContentFollowInclusiveEdges) {
    BApplication app("application/x-vnd.ondara-window-test");
    auto* settings = new RecordingWindow(BRect(20, 30, 420, 490), "Settings");
    auto* simulation = new RecordingWindow(BRect(10, 10, 522, 522), "Simulation");
    // Larger than any screen: the frame stays what the program gave.
    auto* wide = new RecordingWindow(BRect(10, 10, 8170, 74), "Wide");
    // Right and bottom name the last pixel, not the one after it: 420 - 20 = 400 and 490 - 30 =
    // 460 give these Bounds, while the window's pixels below number 401 × 461.
    EXPECT_EQ(settings->Bounds(), BRect(0, 0, 400, 460));
    EXPECT_EQ(simulation->Bounds(), BRect(0, 0, 512, 512));
    settings->Show();
    simulation->Show();
    wide->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 3; }));
        Pixels pixels = user.WindowPixels(settings);
        EXPECT_EQ(pixels.width, 401);
        EXPECT_EQ(pixels.height, 461);
        pixels = user.WindowPixels(simulation);
        EXPECT_EQ(pixels.width, 513);
        EXPECT_EQ(pixels.height, 513);
        std::vector<WindowInfo> windows = user.Windows();
        // An ASSERT returns from the scenario lambda, so a short list never reaches the indexing
        // below. Indices 0 and 2 count on the list keeping the order in which the windows were
        // made and shown.
        ASSERT_EQ(windows.size(), 3u);
        EXPECT_EQ(windows[0].title, "Settings");
        EXPECT_EQ(windows[0].frame, BRect(20, 30, 420, 490));
        EXPECT_EQ(windows[2].title, "Wide");
        EXPECT_EQ(windows[2].frame, BRect(10, 10, 8170, 74));
        EXPECT_TRUE(windows[2].visible);
        // The scenario does not run in the window's thread, so it takes the window's lock around
        // reading its state.
        wide->Lock();
        EXPECT_EQ(wide->Frame(), BRect(10, 10, 8170, 74));
        wide->Unlock();
    });
    EXPECT_TRUE(quit);
}

// The preview's drawing: 256 strips half a pixel wide, then a black frame.
class StripView : public BView {
public:
    // B_WILL_DRAW is what makes the view receive Draw calls.
    explicit StripView(BRect frame) : BView(frame, "strips", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect) override {
        BRect bounds = Bounds();
        float w = bounds.right - bounds.left;
        float h = bounds.bottom - bounds.top;
        constexpr int kStrips = 256;
        constexpr float kStripShare = 1.0f / kStrips; // exactly 0.00390625
        // For the test's view w is 128, so a strip is exactly 0.5 wide. Both factors are powers of
        // two, so the repeated offsets below add up without rounding error.
        BRect strip(0, 0, w * kStripShare, h);
        for (int i = 0; i < kStrips; i++) {
            // The strip moves before it is drawn: strip 0 covers 0.5 to 1.0 and strip 255 covers
            // 128.0 to 128.5. Column 0 and column 128 are then hidden by the frame.
            strip.OffsetBy(strip.right - strip.left, 0);
            // Red and blue add up to 255 in every strip, which lets the test tell a strip's pixel
            // from background.
            SetHighColor(uint8_t(i), 0, uint8_t(255 - i), 255);
            StrokeRect(strip, B_SOLID_HIGH);
        }
        // Drawn last, because the strips' own strokes run along the top and bottom rows and would
        // otherwise cover the frame.
        SetHighColor(0, 0, 0, 255);
        StrokeRect(bounds, B_SOLID_HIGH);
        // Raised after the last stroke, so a count above 0 means that one whole Draw has run.
        draws.fetch_add(1);
    }
    std::atomic<int> draws{0};
};

// Draws one whole-pixel outline and one fill with fractional corners. The fill is red until the
// scenario sets the flag, then green, which makes a second Draw visible in the pixels.
class BoxesView : public BView {
public:
    explicit BoxesView(BRect frame) : BView(frame, "boxes", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect) override {
        SetHighColor(255, 0, 0);
        StrokeRect(BRect(2, 2, 10, 6));
        SetHighColor(color.load() ? 0 : 255, color.load() ? 255 : 0, 0);
        FillRect(BRect(20.6f, 3.2f, 22.4f, 4.9f));
    }
    // Atomic because the scenario sets it while Draw reads it in the window's thread.
    std::atomic<bool> color{false};
};

TEST(DrawnView, StrokeRectOutlinesInclusivePixelsAndHalfPixelStripsLeaveNoGap) {
    BApplication app("application/x-vnd.ondara-window-test");
    auto* window = new RecordingWindow(BRect(100, 100, 400, 300), "Drawing");
    auto* strips = new StripView(BRect(10, 10, 138, 42)); // 128 × 32, as the preview
    auto* boxes = new BoxesView(BRect(10, 60, 60, 80));
    window->AddChild(strips);
    window->AddChild(boxes);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return strips->draws.load() > 0; }));
        Pixels pixels;
        ASSERT_TRUE(user.WaitFor([&] {
            pixels = user.ViewPixels(strips);
            // The second point works out as (71, 17). Both points lie inside the frame in
            // different strips, about red 128 against red 142, so they differ once the gradient
            // shows; a view still in one plain colour keeps the wait going.
            return !pixels.IsEmpty() && pixels.At(64, 16) != pixels.At(200 % 129, 50 % 33);
        }));
        // Inclusive edges again: a view 128 × 32 by its coordinates has 129 × 33 pixels, so 128
        // and 32 are the last valid indices below.
        ASSERT_EQ(pixels.width, 129);
        ASSERT_EQ(pixels.height, 33);
        // The frame: black on every edge pixel, both edges included.
        for (int x = 0; x <= 128; x++) {
            EXPECT_EQ(pixels.At(x, 0), 0u) << x;
            EXPECT_EQ(pixels.At(x, 32), 0u) << x;
        }
        EXPECT_EQ(pixels.At(0, 16), 0u);
        EXPECT_EQ(pixels.At(128, 16), 0u);
        // Inside: a gradient from blue to red with no column left out, red rising.
        uint32_t previousRed = 0;
        // Row 1 and columns 1 to 127 are what lies just inside the black frame.
        for (int x = 1; x <= 127; x++) {
            uint32_t word = pixels.At(x, 1);
            // Pixels read as 0xRRGGBB. The shift binds tighter than the mask, so this is (word >>
            // 16) & 0xff.
            uint32_t red = word >> 16 & 0xff;
            uint32_t blue = word & 0xff;
            // A column that no strip touched fails here: white would sum to 510 and black to 0.
            EXPECT_EQ(red + blue, 255u)
                << "column " << x << " is not a strip: " << std::hex << word;
            EXPECT_GE(red, previousRed) << x;
            previousRed = red;
        }
        // Later strips paint over earlier ones. The last to touch column 1 is strip 2, from 1.5 to
        // 2.0, with red 2; the last to touch column 127 is strip 254, from 127.5 to 128.0, with
        // red 254. The limits leave a little room around both.
        EXPECT_LT(pixels.At(1, 1) >> 16 & 0xff, 8u);
        EXPECT_GT(pixels.At(127, 1) >> 16 & 0xff, 248u);

        // An inclusive stroke: (2, 2)–(10, 6) outlines columns 2..10 and rows 2..6.
        Pixels box = user.ViewPixels(boxes);
        ASSERT_EQ(box.width, 51);
        const uint32_t red = 0xff0000;
        for (int x = 2; x <= 10; x++) {
            EXPECT_EQ(box.At(x, 2), red) << x;
            EXPECT_EQ(box.At(x, 6), red) << x;
        }
        for (int y = 2; y <= 6; y++) {
            EXPECT_EQ(box.At(2, y), red) << y;
            EXPECT_EQ(box.At(10, y), red) << y;
        }
        EXPECT_NE(box.At(6, 4), red) << "a stroke does not fill";
        EXPECT_NE(box.At(11, 4), red);
        EXPECT_NE(box.At(1, 2), red);
        EXPECT_NE(box.At(2, 7), red);
        // Fractional fill: the pixels that hold the coordinates, 20..22 × 3..4.
        for (int x = 20; x <= 22; x++)
            for (int y = 3; y <= 4; y++)
                EXPECT_EQ(box.At(x, y), red) << x << "," << y;
        // Rounding to the nearest pixel would give columns 21 to 22 and rows 3 to 5 instead, so
        // the loop above and the check of row 5 tell the two rules apart.
        EXPECT_NE(box.At(23, 3), red);
        EXPECT_NE(box.At(20, 5), red);
        // Invalidate asks for a new Draw, which shows.
        boxes->color.store(true);
        // The flag is stored before this, so the Draw that Invalidate brings about reads the new
        // colour. The call itself is made under the window's lock, as it comes from another
        // thread.
        window->Lock();
        boxes->Invalidate();
        window->Unlock();
        EXPECT_TRUE(user.WaitFor([&] { return user.ViewPixels(boxes).At(21, 4) == 0x00ff00; }));
    });
    EXPECT_TRUE(quit);
}

// A floating picker window whose colour control, at 0, reports each pick to the target as kPick.
struct Picker {
    // Plain pointers for the scenario to use; the struct frees neither. Reads of the control's
    // value go between Lock and Unlock of this window.
    BWindow* window;
    BColorControl* control;
};
Picker ShowPicker(BWindow* target) {
    auto* window = new BWindow(BRect(200, 200, 470, 252), "Choose a color", B_FLOATING_WINDOW,
                               B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
    // The cell size is the window's height over 32: 52 × 0.03125 = 1.625. The first test checks
    // that the resulting control stays within those 52 pixels.
    auto* control = new BColorControl(BPoint(0, 0), B_CELLS_32x8, (252 - 200) * 0.03125f,
                                      "color control", nullptr, false);
    control->SetTarget(target, nullptr);
    control->SetMessage(new BMessage(kPick));
    // The message and target are already set here, and the tests count reports from zero, so
    // setting the value from code must not send a kPick.
    control->SetValue(0);
    window->AddChild(control);
    window->Show();
    return {window, control};
}

TEST(ColorControl, EachPickReportsThePackedValue) {
    BApplication app("application/x-vnd.ondara-window-test");
    auto* settings = new RecordingWindow(BRect(20, 30, 420, 490), "Settings");
    settings->Show();
    auto [picker, control] = ShowPicker(settings);
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 2; }));
        BRect frame = user.FrameInWindow(control);
        EXPECT_EQ(frame.LeftTop(), BPoint(0, 0));
        EXPECT_LE(frame.bottom, 52) << "fits the picker";
        // Red sits in the top byte, so full red sets the sign bit of an int32_t and needs the
        // cast.
        const int32_t redOnly = static_cast<int32_t>(0xff000000u);
        ASSERT_TRUE(user.PickColor(control, redOnly));
        ASSERT_TRUE(user.WaitFor([&] { return settings->Count(kPick) == 1; }));
        EXPECT_EQ(settings->Last(kPick).value, redOnly);
        // The report is handled in the target's thread, not in the picker's, where the control
        // lives.
        EXPECT_EQ(settings->Last(kPick).thread, settings->Thread());
        const int32_t mixed = 0x1280c000;
        ASSERT_TRUE(user.PickColor(control, mixed));
        // Three channels change at once here. The wait leaves open how many reports that takes and
        // asks only that the last one carries the complete value.
        ASSERT_TRUE(user.WaitFor(
            [&] { return settings->Count(kPick) >= 2 && settings->Last(kPick).value == mixed; }));
        EXPECT_EQ(user.ShownValue(control), mixed);
        picker->Lock();
        EXPECT_EQ(control->Value(), mixed);
        rgb_color color = control->ValueAsColor();
        EXPECT_EQ(color.red, 0x12);
        EXPECT_EQ(color.green, 0x80);
        EXPECT_EQ(color.blue, 0xc0);
        picker->Unlock();

        // A drag stays on the ramp it began on, picking at each move.
        size_t before = settings->Count(kPick);
        // The control's rows are shared equally by four ramps, so rampHeight / 2 is the middle of
        // the first and rampHeight * 1.5 the middle of the second.
        float rampHeight = (frame.Height() + 1) / 4;
        ASSERT_TRUE(
            user.PressMouse(control, BPoint(0x40 + 0.25f, rampHeight / 2), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.MoveMouse(control, BPoint(0x90 + 0.25f, rampHeight * 1.5f)));
        ASSERT_TRUE(user.ReleaseMouse(control, BPoint(0x90 + 0.25f, rampHeight * 1.5f),
                                      B_PRIMARY_MOUSE_BUTTON));
        // One report for the press and one for the move; the release at the same point adds none.
        ASSERT_TRUE(user.WaitFor([&] { return settings->Count(kPick) == before + 2; }));
        // Only red changed, from 0x12 to 0x90, the pointer's column. The move ended over the
        // second ramp, yet green is still 0x80: had the drag switched ramps, green would have
        // taken the 0x90.
        EXPECT_EQ(settings->Last(kPick).value, 0x9080c000);
    });
    EXPECT_TRUE(quit);
}

// Scenario: the user picks twice while the picker's thread is busy with something else; both
// reports wait in its queue.
TEST(ColorControl, EachMessageCarriesTheValueOfItsOwnPick) {
    BApplication app("application/x-vnd.ondara-window-test");
    auto* settings = new RecordingWindow(BRect(20, 30, 420, 490), "Settings");
    settings->Show();
    auto [picker, control] = ShowPicker(settings);
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 2; }));
        const int32_t first = 0x40000000;
        const int32_t second = static_cast<int32_t>(0x80000000u);
        // Holding the lock keeps the picker's thread from handling either pick until both are
        // made.
        picker->Lock();
        // EXPECT rather than ASSERT between Lock and Unlock: an early return would leave the
        // picker locked.
        EXPECT_TRUE(user.PickColor(control, first));
        EXPECT_TRUE(user.PickColor(control, second));
        picker->Unlock();
        ASSERT_TRUE(user.WaitFor([&] { return settings->Count(kPick) == 2; }));
        // A report that read the control's value late, at sending, could show the second value
        // twice; the exact list rules that out, and a swapped order too.
        EXPECT_EQ(settings->Values(kPick), (std::vector<int32_t>{first, second}));
        picker->Lock();
        EXPECT_EQ(control->Value(), second);
        picker->Unlock();
    });
    EXPECT_TRUE(quit);
}

// Drops while the primary button is held, as the simulation's mouse view makes them.
class PressView : public BView {
public:
    explicit PressView(BRect frame)
        : BView(frame, "OndaraMouseView", B_FOLLOW_ALL_SIDES,
                B_FULL_UPDATE_ON_RESIZE | B_PULSE_NEEDED) {}
    // Runs in the window's thread and keeps it for as long as the button is held. Messages in the
    // queue wait meanwhile, so the loop has to learn of moves and of the release through GetMouse.
    void Pulse() override {
        BPoint where;
        uint32_t buttons = 0;
        Window()->Lock();
        GetMouse(&where, &buttons, true);
        Window()->Unlock();
        Record(where, buttons);
        // Compares the whole mask, so the loop runs for the primary button alone: the secondary
        // one (2) does not start it, and both together (3) would end it.
        while (buttons == B_PRIMARY_MOUSE_BUTTON) {
            inside.store(true);
            // The pointer is sampled about every 10 ms, so a short-lived position can go unseen.
            // That is why the scenario waits for Saw before each further move.
            snooze(10000);
            Window()->Lock();
            GetMouse(&where, &buttons, true);
            Window()->Unlock();
            Record(where, buttons);
        }
        // exchange tells whether the loop ran during this pulse, so loopsEnded counts finished
        // presses, not pulses. inside is cleared before the count rises, so whoever sees the new
        // count also sees inside as false.
        if (inside.exchange(false))
            loopsEnded.fetch_add(1);
    }
    void MouseDown(BPoint where) override {
        int32_t buttons = 0;
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
        std::lock_guard lock(mutex);
        downs.push_back({where, uint32_t(buttons)});
    }
    void Record(BPoint where, uint32_t buttons) {
        std::lock_guard lock(mutex);
        seen.push_back({where, buttons});
    }
    // Searches everything recorded so far, so the scenario need not look at the right moment. The
    // comparison is with the exact coordinates: a position rounded to whole pixels would not
    // match.
    bool Saw(BPoint where, uint32_t buttons) {
        std::lock_guard lock(mutex);
        for (auto& [point, mask] : seen)
            if (point == where && mask == buttons)
                return true;
        return false;
    }
    // Guards seen and downs, which the window's thread fills while the scenario reads them.
    std::mutex mutex;
    std::vector<std::pair<BPoint, uint32_t>> seen;
    std::vector<std::pair<BPoint, uint32_t>> downs;
    std::atomic<bool> inside{false};
    std::atomic<int> loopsEnded{0};
};

TEST(GetMouse, PulseHoldingTheButtonSeesMovesAndTheReleaseWithSubPixelPositions) {
    BApplication app("application/x-vnd.ondara-window-test");
    auto* window = new RecordingWindow(BRect(10, 10, 522, 522), "Ondara 0.5");
    // The view fills the window from (0, 0), so view and window coordinates are the same.
    auto* view = new PressView(window->Bounds());
    window->AddChild(view);
    window->SetPulseRate(10000);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 1; }));
        ASSERT_TRUE(user.PressMouse(view, BPoint(100.7f, 50.2f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return view->inside.load(); }));
        EXPECT_TRUE(user.WaitFor([&] { return view->Saw(BPoint(100.7f, 50.2f), 1); }));
        // Held and dragged out of the window: the pointer is grabbed, positions go on.
        ASSERT_TRUE(user.MoveMouse(view, BPoint(300.25f, 120.5f)));
        EXPECT_TRUE(user.WaitFor([&] { return view->Saw(BPoint(300.25f, 120.5f), 1); }));
        ASSERT_TRUE(user.MoveMouse(view, BPoint(-40.5f, 600.75f)));
        EXPECT_TRUE(user.WaitFor([&] { return view->Saw(BPoint(-40.5f, 600.75f), 1); }));
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(-40.5f, 600.75f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return view->loopsEnded.load() == 1; }));
        // No wait is needed: the loop records the released state before it ends and loopsEnded is
        // raised after that.
        EXPECT_TRUE(view->Saw(BPoint(-40.5f, 600.75f), 0));

        // The secondary button alone reports mask 2 and makes no loop.
        ASSERT_TRUE(user.PressMouse(view, BPoint(20.5f, 30.5f), B_SECONDARY_MOUSE_BUTTON));
        EXPECT_TRUE(user.WaitFor([&] { return view->Saw(BPoint(20.5f, 30.5f), 2); }));
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(20.5f, 30.5f), B_SECONDARY_MOUSE_BUTTON));
        EXPECT_FALSE(view->inside.load());
        EXPECT_EQ(view->loopsEnded.load(), 1);

        // Presses also arrive as MouseDown in the window's queue, with their buttons.
        ASSERT_TRUE(user.WaitFor([&] {
            std::lock_guard lock(view->mutex);
            return view->downs.size() == 2;
        }));
        std::lock_guard lock(view->mutex);
        EXPECT_EQ(view->downs[0].first, BPoint(100.7f, 50.2f));
        EXPECT_EQ(view->downs[0].second, 1u);
        EXPECT_EQ(view->downs[1].first, BPoint(20.5f, 30.5f));
        EXPECT_EQ(view->downs[1].second, 2u);
    });
    EXPECT_TRUE(quit);
}

// On kAsk the window shows an alert and waits for the answer in its own thread.
class AskingWindow : public RecordingWindow {
public:
    AskingWindow() : RecordingWindow(BRect(20, 30, 420, 490), "Asking") {}
    void MessageReceived(BMessage* message) override {
        // kAsk returns without being recorded; other messages go on to RecordingWindow and are
        // counted there.
        if (message->what == kAsk) {
            asking.store(true);
            auto* alert = new BAlert("Error", "Zoom must be between 1 and 16", "Ok", nullptr,
                                     nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
            answer.store(alert->Go());
            asking.store(false);
            return;
        }
        RecordingWindow::MessageReceived(message);
    }
    std::atomic<bool> asking{false};
    // -5 stands for not answered yet. It cannot be mistaken for a button, since the first one is
    // reported as 0.
    std::atomic<int32_t> answer{-5};
};

TEST(Alert, GoBlocksItsThreadWhileOtherWindowsGoOnAndIsRecorded) {
    BApplication app("application/x-vnd.ondara-window-test");
    auto* asking = new AskingWindow;
    auto* other = new RecordingWindow(BRect(500, 30, 700, 200), "Other");
    asking->Show();
    other->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        // With automatic answers off the alert stays until AnswerAlert. Clearing the records first
        // makes the later count of two cover this test's alerts alone.
        SetAutoAnswerAlerts(false);
        ClearAlerts();
        asking->PostMessage(kAsk);
        ASSERT_TRUE(user.WaitFor([&] { return user.AlertShowing(); }));
        EXPECT_TRUE(asking->asking.load());
        asking->PostMessage(kPing);
        other->PostMessage(kPing);
        // The asking window got its ping first, so once the other window has handled its own, a
        // count of 0 there points to a blocked thread rather than to a message not yet sent.
        ASSERT_TRUE(user.WaitFor([&] { return other->Count(kPing) == 1; }));
        EXPECT_EQ(asking->Count(kPing), 0u) << "the asking window's thread waits in Go";
        EXPECT_EQ(asking->answer.load(), -5);
        EXPECT_TRUE(user.AlertShowsWhole());
        ASSERT_TRUE(user.AnswerAlert(0));
        ASSERT_TRUE(user.WaitFor([&] { return asking->answer.load() == 0; }));
        EXPECT_TRUE(user.WaitFor([&] { return asking->Count(kPing) == 1; }));

        // Answered automatically, from a thread that is no window's.
        SetAutoAnswerAlerts(true);
        auto* alert = new BAlert("Error Loading map", "Bad file type", "Ok");
        // Go is called in the scenario's own thread, which therefore cannot also press the button;
        // without automatic answers this call would wait for good.
        EXPECT_EQ(alert->Go(), 0);
        std::vector<AlertRecord> alerts = user.Alerts();
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[0].title, "Error");
        EXPECT_EQ(alerts[0].text, "Zoom must be between 1 and 16");
        EXPECT_EQ(alerts[1].title, "Error Loading map");
        EXPECT_EQ(alerts[1].text, "Bad file type");
        EXPECT_EQ(alerts[1].buttons, std::vector<std::string>{"Ok"});

        // A name without spaces wider than any screen wraps instead of being cut.
        SetAutoAnswerAlerts(false);
        // 6 + 242 + 5 = 253 characters without a space. The second text below joins two of them
        // into 506, so it has no place at all to break between words.
        const std::string longPath = "\"/tmp/" + std::string(242, 'n') + ".png\"";
        for (const std::string& text :
             {"The picture could not be saved as " + longPath + ": the folder cannot be written.",
              longPath + longPath}) {
            SCOPED_TRACE(text);
            std::atomic<int32_t> answer{-5};
            // Go needs a thread of its own here, because the scenario has to answer the alert. The
            // thread uses text and answer by reference, so it must be joined before they go out of
            // scope.
            std::thread asker([&] { answer = (new BAlert("Error", text.c_str(), "Ok"))->Go(); });
            // EXPECT up to the join: an ASSERT that returned early would destroy a thread still
            // joinable, which ends the whole program.
            EXPECT_TRUE(user.WaitFor([&] { return user.AlertShowing(); }));
            EXPECT_TRUE(user.AlertShowsWhole());
            EXPECT_TRUE(user.AnswerAlert(0));
            asker.join();
            EXPECT_EQ(answer.load(), 0);
        }
        SetAutoAnswerAlerts(true);
    });
    EXPECT_TRUE(quit);
}

// Writes what it observes into variables owned by the test, because the window itself is gone by
// the time the last of them is read.
class ClosingWindow : public BWindow {
public:
    ClosingWindow(std::atomic<int>* asked, std::atomic<thread_id>* askedIn,
                  std::atomic<bool>* deletedInOwnThread)
        : BWindow(BRect(50, 50, 250, 150), "Closing", B_TITLED_WINDOW, 0), mAsked(asked),
          mAskedIn(askedIn), mDeletedInOwnThread(deletedInOwnThread) {}
    ~ClosingWindow() override { mDeletedInOwnThread->store(find_thread(nullptr) == Thread()); }
    bool QuitRequested() override {
        // Stores a yes or no, not a thread id: 1 when called in the window's own thread with its
        // lock held, else 0. It is stored before the counter rises, so a scenario that sees asked
        // at 1 can read it at once.
        mAskedIn->store(find_thread(nullptr) == Thread() && IsLocked() ? 1 : 0);
        // fetch_add returns the count before the call: 0 > 0 refuses the first request, 1 > 0
        // agrees to the second.
        return mAsked->fetch_add(1) > 0; // refuses the first time
    }

private:
    std::atomic<int>* mAsked;
    std::atomic<thread_id>* mAskedIn;
    std::atomic<bool>* mDeletedInOwnThread;
};

TEST(Window, CloseButtonAsksQuitRequestedInTheWindowsThread) {
    BApplication app("application/x-vnd.ondara-window-test");
    std::atomic<int> asked{0};
    std::atomic<thread_id> askedInOwnThread{-1};
    std::atomic<bool> deletedInOwnThread{false};
    auto* window = new ClosingWindow(&asked, &askedInOwnThread, &deletedInOwnThread);
    window->Show();
    // Taken while the window exists. After the second close the window pointer may no longer be
    // used, and the messenger is how the scenario learns that the window has gone.
    BMessenger messenger(window);
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return user.Windows().size() == 1; }));
        ASSERT_TRUE(user.CloseWindow(window));
        ASSERT_TRUE(user.WaitFor([&] { return asked.load() == 1; }));
        EXPECT_EQ(askedInOwnThread.load(), 1);
        EXPECT_TRUE(messenger.IsValid()) << "it refused";
        EXPECT_TRUE(user.Windows().at(0).visible);
        ASSERT_TRUE(user.CloseWindow(window));
        ASSERT_TRUE(user.WaitFor([&] { return !messenger.IsValid(); }));
        EXPECT_TRUE(user.WaitFor([&] { return user.Windows().empty(); }));
        EXPECT_TRUE(deletedInOwnThread.load());
        // Sending to a window that has quit must come back with an error instead of reaching the
        // deleted object.
        EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
    });
    EXPECT_TRUE(quit);
}

} // namespace
