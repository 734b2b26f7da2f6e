// A look at the platform: one window with a control of each kind and a drawn view, and a
// direct window painting a test pattern. Closing the controls window ends the program; so
// does the optional time limit in seconds.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/Application.h"
#include "app/MessageRunner.h"
#include "interface/Box.h"
#include "interface/Button.h"
#include "interface/ColorControl.h"
#include "interface/DirectWindow.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "support/Locker.h"

namespace {

// Gives the controls one common size; only the corner moves. ControlAt(20, 24) yields the
// rectangle 20, 24, 148, 40.
BRect ControlAt(float x, float y) {
    BRect frame(0, 0, 128, 16);
    frame.OffsetTo(x, y);
    return frame;
}

// Strokes nested rectangles in a few colours.
class FramesView : public BView {
public:
    explicit FramesView(BRect frame) : BView(frame, "frames", B_FOLLOW_NONE, B_WILL_DRAW) {}

    // Redraws the whole view and ignores the update rectangle. Each step moves every side in by 3,
    // so width and height shrink by 6; the validity test ends the loop early in a view too small
    // for nine frames.
    void Draw(BRect) override {
        const rgb_color colors[] = {{200, 0, 0, 255}, {0, 150, 0, 255}, {0, 0, 200, 255}};
        BRect rect = Bounds();
        for (int i = 0; i < 9 && rect.IsValid(); ++i) {
            SetHighColor(colors[i % 3]);
            StrokeRect(rect);
            rect = BRect(rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3);
        }
    }
};

class ControlsWindow : public BWindow {
public:
    ControlsWindow()
        : BWindow(BRect(20, 30, 420, 330), "Platform controls", B_TITLED_WINDOW,
                  B_NOT_RESIZABLE | B_NOT_ZOOMABLE) {
        // Fills the window and is the parent of everything else. Frames are relative to the
        // parent, so a control at 20, 24 inside the box at 8, 8 appears at 28, 32 in the window.
        BBox* background = new BBox(Bounds(), "");
        AddChild(background);
        BBox* box = new BBox(BRect(8, 8, 392, 120), "Radio pair");
        box->SetLabel("Radio pair");
        background->AddChild(box);
        // Both radio buttons must share a parent, because switching one on switches off its
        // siblings.
        BRadioButton* on = new BRadioButton(ControlAt(20, 24), "bar", "Constant value",
                                            new BMessage(FourCC("rad1")));
        on->SetValue(B_CONTROL_ON);
        box->AddChild(on);
        box->AddChild(new BRadioButton(ControlAt(20, 48), "bar", "Translucid image mode",
                                       new BMessage(FourCC("rad2"))));
        BTextControl* field = new BTextControl(ControlAt(180, 24), "tval", "Value", "1.000000",
                                               new BMessage(FourCC("text")));
        // Gives the label the first 90 units of the 128-wide control and leaves the rest to the
        // text.
        field->SetDivider(90);
        box->AddChild(field);
        box->AddChild(
            new BButton(ControlAt(180, 48), "bar", "Choose", new BMessage(FourCC("butn"))));
        // Takes a corner point instead of a frame: its size follows from the cell layout and the
        // cell size.
        background->AddChild(new BColorControl(BPoint(8, 130), B_CELLS_32x8, 1.625f,
                                               "color control", new BMessage(FourCC("colr"))));
        background->AddChild(new FramesView(BRect(280, 130, 392, 200)));
        background->AddChild(new BButton(ControlAt(140, 260), "bar", "Restart Simulation",
                                         new BMessage(FourCC("rest"))));
        Show();
    }

    // Closing this window must end the program, so the application is asked to quit as well;
    // returning true lets the window itself close.
    bool QuitRequested() override {
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

// Paints diagonal colour bands into whatever buffer it is granted.
class PatternWindow : public BDirectWindow {
public:
    PatternWindow()
        : BDirectWindow(BRect(440, 30, 695, 285), "Direct window", B_TITLED_WINDOW,
                        B_NOT_RESIZABLE | B_NOT_ZOOMABLE) {
        // The thread may run before any buffer is granted. That works because the members are
        // initialised before the constructor body, and Paint skips drawing while mBits is null.
        mPainter = spawn_thread(Paint, "pattern", B_NORMAL_PRIORITY, this);
        resume_thread(mPainter);
        Show();
    }

    // The painter uses this object's lock and fields, so the destructor has to wait for it to end
    // before the members go away. The flag is set first, so the loop leaves at its next check.
    ~PatternWindow() override {
        mClosing.store(true);
        Hide();
        Sync();
        request_thread_stop(mPainter);
        wait_for_thread(mPainter, nullptr);
    }

    // Taking the lock waits for a frame in progress. Once a stop has been handled, mBits is null
    // and the painter no longer writes to the old buffer. Any other state refreshes all three
    // fields together, so a frame never mixes two buffers' values.
    void DirectConnected(direct_buffer_info* info) override {
        mLock.Lock();
        if ((info->buffer_state & B_DIRECT_MODE_MASK) == B_DIRECT_STOP) {
            mBits = nullptr;
        } else {
            mBits = static_cast<uint32_t*>(info->bits);
            // Converts bytes to 32-bit pixels, the unit Paint indexes by: 1024 bytes per row make
            // a stride of 256.
            mStride = info->bytes_per_row / 4;
            mBounds = info->window_bounds;
        }
        mLock.Unlock();
    }

private:
    static int32_t Paint(void* data) {
        auto* self = static_cast<PatternWindow*>(data);
        uint32_t phase = 0;
        while (!self->mClosing.load() && !thread_stop_requested()) {
            // Held for the whole frame, so the buffer cannot be withdrawn halfway through.
            self->mLock.Lock();
            if (self->mBits != nullptr) {
                // The bounds are inclusive on all sides, hence <= in both loops.
                for (int32_t y = self->mBounds.top; y <= self->mBounds.bottom; ++y)
                    for (int32_t x = self->mBounds.left; x <= self->mBounds.right; ++x) {
                        // Bands are 16 pixels wide and repeat every 48. A sum of 40 gives 40 / 16
                        // = 2, the third colour; 48 gives 3 % 3 = 0, the first again.
                        uint32_t band = ((x + y + phase) / 16) % 3;
                        self->mBits[y * self->mStride + x] = band == 0   ? 0x00c04040u
                                                             : band == 1 ? 0x0040c040u
                                                                         : 0x004040c0u;
                    }
            }
            self->mLock.Unlock();
            // Moves the pattern one pixel along x + y per frame, also while no buffer is
            // connected.
            ++phase;
            // Sleeps about 16 ms with the lock released, which gives DirectConnected its chance to
            // take it.
            snooze(16000);
        }
        return 0;
    }

    // Guards mBits, mStride and mBounds, which DirectConnected writes and the painter reads.
    BLocker mLock;
    uint32_t* mBits = nullptr;
    int32_t mStride = 0;
    clipping_rect mBounds{};
    // Atomic because the painter reads it without holding the lock.
    std::atomic<bool> mClosing{false};
    thread_id mPainter = -1;
};

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0, and zero or a negative value means no time limit.
    int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
    BApplication* app = new BApplication("application/x-vnd.ondara-platform-showcase");
    // No pointer is kept: a window deletes itself when it quits.
    new ControlsWindow();
    new PatternWindow();
    BMessage quit(B_QUIT_REQUESTED);
    // Sends the quit message once after the limit. The cast comes before the multiplication so
    // that it is done in 64 bits; 3000 seconds are already 3000000000 microseconds, too many for a
    // 32-bit int.
    std::unique_ptr<BMessageRunner> timer;
    if (seconds > 0)
        timer = std::make_unique<BMessageRunner>(BMessenger(app), &quit,
                                                 static_cast<bigtime_t>(seconds) * 1000000, 1);
    app->Run();
    // The runner targets the application, so it goes first.
    timer.reset();
    delete app;
    return 0;
}
