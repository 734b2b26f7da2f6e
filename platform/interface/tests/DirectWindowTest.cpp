// The direct window: the two buffers, the flip, what the screen shows, full screen.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "interface/DirectWindow.h"
#include "support/Locker.h"
#include "testbase/Wait.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

struct Call {
    int32_t state = -1;
    void* bits = nullptr;
    int32_t bytesPerRow = 0;
    uint32_t format = 0;
    clipping_rect bounds{};
    std::vector<clipping_rect> clips;
    bool inWindowThread = false;
};

// Paints its whole clip list with one colour, frame after frame, in a thread of its own, as
// the simulation's drawing thread does: the window's lock held for each frame.
class PaintingWindow : public BDirectWindow {
public:
    PaintingWindow(BRect frame, std::atomic<bool>* stoppedBeforeDelete)
        : BDirectWindow(frame, "Ondara 0.5", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
          mStoppedBeforeDelete(stoppedBeforeDelete) {
        if (!SupportsWindowMode())
            SetFullScreen(true);
        mPainter = spawn_thread(&PaintingWindow::Paint, "drawing_thread", B_NORMAL_PRIORITY, this);
        resume_thread(mPainter);
    }
    ~PaintingWindow() override {
        mStoppedBeforeDelete->store(!mConnected.load());
        mClosing.store(true);
        Hide();
        Sync();
        wait_for_thread(mPainter, nullptr);
    }
    void DirectConnected(direct_buffer_info* info) override {
        if (!mConnected.load() && mClosing.load())
            return;
        mLock.Lock();
        Call call;
        call.state = info->buffer_state & B_DIRECT_MODE_MASK;
        call.bits = info->bits;
        call.bytesPerRow = info->bytes_per_row;
        call.format = info->pixel_format;
        call.bounds = info->window_bounds;
        call.clips.assign(info->clip_list, info->clip_list + info->clip_list_count);
        call.inWindowThread = find_thread(nullptr) == Thread();
        if (call.state == B_DIRECT_START || call.state == B_DIRECT_MODIFY) {
            mConnected.store(true);
            mBits = static_cast<uint32_t*>(info->bits);
            mStride = info->bytes_per_row / 4;
            mClips = call.clips;
        } else if (call.state == B_DIRECT_STOP) {
            mConnected.store(false);
        }
        {
            std::lock_guard lock(mCallsMutex);
            mCalls.push_back(call);
        }
        mLock.Unlock();
    }
    std::vector<Call> Calls() {
        std::lock_guard lock(mCallsMutex);
        return mCalls;
    }
    std::atomic<uint32_t> color{0x00123456};
    std::atomic<int> frames{0};

private:
    static int32_t Paint(void* data) {
        auto* self = static_cast<PaintingWindow*>(data);
        while (!self->mClosing.load()) {
            self->mLock.Lock();
            if (self->mConnected.load()) {
                uint32_t value = self->color.load();
                for (const clipping_rect& clip : self->mClips)
                    for (int32_t y = clip.top; y <= clip.bottom; y++)
                        for (int32_t x = clip.left; x <= clip.right; x++)
                            self->mBits[y * self->mStride + x] = value;
                self->frames.fetch_add(1);
            }
            self->mLock.Unlock();
            snooze(2000);
        }
        return 0;
    }

    BLocker mLock;
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mClosing{false};
    uint32_t* mBits = nullptr;
    int32_t mStride = 0;
    std::vector<clipping_rect> mClips;
    thread_id mPainter = -1;
    std::mutex mCallsMutex;
    std::vector<Call> mCalls;
    std::atomic<bool>* mStoppedBeforeDelete;
};

// Paints its frame number into every pixel of its buffer, one frame after another, with the
// lock held for each frame: a whole frame is one value, so a buffer read while it is painted
// shows two.
class CountingWindow : public BDirectWindow {
public:
    explicit CountingWindow(BRect frame)
        : BDirectWindow(frame, "Ondara 0.5", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE) {
        mPainter = spawn_thread(&CountingWindow::Paint, "drawing_thread", B_NORMAL_PRIORITY, this);
        resume_thread(mPainter);
    }
    ~CountingWindow() override {
        mClosing.store(true);
        Hide();
        Sync();
        wait_for_thread(mPainter, nullptr);
    }
    void DirectConnected(direct_buffer_info* info) override {
        mWaiting.fetch_add(1);
        mLock.Lock();
        mWaiting.fetch_sub(1);
        int32_t state = info->buffer_state & B_DIRECT_MODE_MASK;
        if (state == B_DIRECT_START || state == B_DIRECT_MODIFY) {
            mBits = static_cast<uint32_t*>(info->bits);
            mStride = info->bytes_per_row / 4;
            mBounds = info->window_bounds;
        } else if (state == B_DIRECT_STOP) {
            mBits = nullptr;
        }
        mLock.Unlock();
    }
    std::atomic<uint32_t> frames{0};

private:
    static int32_t Paint(void* data) {
        auto* self = static_cast<CountingWindow*>(data);
        while (!self->mClosing.load()) {
            self->mLock.Lock();
            if (self->mBits != nullptr) {
                uint32_t value = self->frames.fetch_add(1) & 0xffffff;
                for (int32_t y = self->mBounds.top; y <= self->mBounds.bottom; y++)
                    for (int32_t x = self->mBounds.left; x <= self->mBounds.right; x++)
                        self->mBits[y * self->mStride + x] = value;
            }
            self->mLock.Unlock();
            // As the simulation's drawing thread does: a waiting DirectConnected goes first.
            while (self->mWaiting.load() > 0)
                std::this_thread::yield();
        }
        return 0;
    }

    BLocker mLock;
    std::atomic<int32_t> mWaiting{0};
    std::atomic<bool> mClosing{false};
    uint32_t* mBits = nullptr;
    int32_t mStride = 0;
    clipping_rect mBounds{};
    thread_id mPainter = -1;
};

// A paced client: its drawing thread waits for each presentation and, while `changing` is
// set, paints the number of its frame into every pixel and hands the frame over; otherwise it
// paints nothing. Armed with `hold`, its next frame keeps the lock until `hold` is cleared, as a
// frame that waits for a core. Each flip records the frame in the buffer it presents and how
// many had been painted.
class PacedWindow : public BDirectWindow {
public:
    struct Presentation {
        uint32_t shown = 0;
        uint32_t painted = 0;
    };
    explicit PacedWindow(BRect frame)
        : BDirectWindow(frame, "Ondara 0.5", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE) {
        mPainter = spawn_thread(&PacedWindow::Paint, "drawing_thread", B_NORMAL_PRIORITY, this);
        resume_thread(mPainter);
    }
    // The disconnection, when the loop ended, ended the waits.
    ~PacedWindow() override { wait_for_thread(mPainter, nullptr); }
    void DirectConnected(direct_buffer_info* info) override {
        mLock.Lock();
        const int32_t state = info->buffer_state & B_DIRECT_MODE_MASK;
        if (state == B_DIRECT_MODIFY && mBits != nullptr) {
            std::lock_guard lock(mMutex);
            mPresentations.push_back({mBits[0], painted.load()});
        }
        if (state == B_DIRECT_START || state == B_DIRECT_MODIFY) {
            mBits = static_cast<uint32_t*>(info->bits);
            mBounds = info->window_bounds;
            mStride = info->bytes_per_row / 4;
        } else if (state == B_DIRECT_STOP) {
            mBits = nullptr;
        }
        mLock.Unlock();
    }
    std::vector<Presentation> Presentations() {
        std::lock_guard lock(mMutex);
        return mPresentations;
    }
    size_t CountPresentations() {
        std::lock_guard lock(mMutex);
        return mPresentations.size();
    }
    std::atomic<bool> changing{true};
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    std::atomic<uint32_t> painted{0};
    std::atomic<uint32_t> waits{0};

private:
    static int32_t Paint(void* data) {
        auto* self = static_cast<PacedWindow*>(data);
        while (self->WaitForPresentation()) {
            self->waits.fetch_add(1);
            if (!self->changing.load())
                continue;
            self->mLock.Lock();
            const bool connected = self->mBits != nullptr;
            if (connected) {
                const uint32_t frame = self->painted.load() + 1;
                for (int32_t y = 0; y <= self->mBounds.bottom; y++)
                    for (int32_t x = 0; x <= self->mBounds.right; x++)
                        self->mBits[y * self->mStride + x] = frame;
                self->painted.store(frame);
                if (self->hold.load()) {
                    self->held.store(true);
                    WaitUntil([&] { return !self->hold.load(); });
                    self->held.store(false);
                }
            }
            self->mLock.Unlock();
            if (connected)
                self->FramePainted();
        }
        return 0;
    }

    BLocker mLock;
    uint32_t* mBits = nullptr;
    int32_t mStride = 0;
    clipping_rect mBounds{};
    thread_id mPainter = -1;
    std::mutex mMutex;
    std::vector<Presentation> mPresentations;
};

// How many pixels differ from the first; 0 for a whole frame.
size_t Mixed(const Pixels& pixels) {
    size_t mixed = 0;
    for (uint32_t word : pixels.words)
        mixed += word != pixels.words.front();
    return mixed;
}

size_t CountState(const std::vector<Call>& calls, int32_t state) {
    size_t count = 0;
    for (const Call& call : calls)
        count += call.state == state;
    return count;
}

TEST(DirectWindow, StartModifyAtEachFlipWithTheOtherBufferStopOnHideAndBeforeClose) {
    BApplication app("application/x-vnd.ondara-direct-test");
    std::atomic<bool> stoppedBeforeDelete{false};
    auto* window = new PaintingWindow(BRect(10, 10, 522, 522), &stoppedBeforeDelete);
    window->Show();
    BMessenger messenger(window);
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(
            user.WaitFor([&] { return CountState(window->Calls(), B_DIRECT_MODIFY) >= 6; }));
        std::vector<Call> calls = window->Calls();
        ASSERT_EQ(calls[0].state, B_DIRECT_START);
        EXPECT_EQ(calls[0].format, B_RGB32);
        EXPECT_EQ(calls[0].bytesPerRow, 513 * 4);
        EXPECT_EQ(calls[0].bounds.left, 0);
        EXPECT_EQ(calls[0].bounds.right, 512);
        EXPECT_EQ(calls[0].bounds.bottom, 512);
        ASSERT_EQ(calls[0].clips.size(), 1u);
        EXPECT_EQ(calls[0].clips[0].right, 512);
        EXPECT_EQ(calls[0].clips[0].bottom, 512);
        EXPECT_FALSE(calls[0].inWindowThread);
        // Each flip hands over the other buffer: two buffers, alternating.
        for (size_t i = 1; i < calls.size(); i++) {
            EXPECT_EQ(calls[i].state, B_DIRECT_MODIFY);
            EXPECT_NE(calls[i].bits, calls[i - 1].bits) << i;
            EXPECT_FALSE(calls[i].inWindowThread);
        }
        EXPECT_EQ(calls[2].bits, calls[0].bits);

        // What was painted is what shows, whole.
        for (uint32_t color : {0x00123456u, 0x00ff8000u}) {
            window->color.store(color);
            Pixels pixels;
            ASSERT_TRUE(user.WaitFor([&] {
                pixels = user.WindowPixels(window);
                return pixels.width == 513 && pixels.At(0, 0) == color &&
                       pixels.At(512, 512) == color && pixels.At(256, 300) == color;
            })) << std::hex
                << color;
            size_t wrong = 0;
            for (uint32_t word : pixels.words)
                wrong += word != color;
            EXPECT_EQ(wrong, 0u);
        }

        window->Lock();
        window->Hide();
        window->Unlock();
        ASSERT_TRUE(user.WaitFor([&] { return window->Calls().back().state == B_DIRECT_STOP; }));
        EXPECT_TRUE(user.WaitFor([&] { return !user.Windows().at(0).visible; }));
        size_t stops = CountState(window->Calls(), B_DIRECT_STOP);
        window->Lock();
        window->Show();
        window->Unlock();
        ASSERT_TRUE(user.WaitFor([&] {
            std::vector<Call> now = window->Calls();
            return now.back().state == B_DIRECT_MODIFY && CountState(now, B_DIRECT_START) == 2;
        }));
        EXPECT_EQ(CountState(window->Calls(), B_DIRECT_STOP), stops);
        // Closing: STOP before the window is deleted (in its own thread).
        messenger.SendMessage(B_QUIT_REQUESTED);
        ASSERT_TRUE(user.WaitFor([&] { return !messenger.IsValid(); }));
        EXPECT_TRUE(user.WaitFor([&] { return user.Windows().empty(); }));
    });
    EXPECT_TRUE(quit);
    EXPECT_TRUE(stoppedBeforeDelete.load());
}

// One client painting without pause while the server flips, presents and copies its buffers:
// every buffer the server reads, and every copy it paints of it, is one whole frame. Under
// ThreadSanitizer a read that is not ordered after the frame's last write is reported even
// when the values happen to agree.
TEST(DirectWindow, TheServerReadsOnlyWholeFrames) {
    BApplication app("application/x-vnd.ondara-direct-test");
    auto* window = new CountingWindow(BRect(10, 10, 522, 522));
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        uint32_t last = 0xffffffff;
        for (int i = 0; i < 40; i++) {
            Pixels presented;
            // A new frame each time: the flips go on while the client paints.
            ASSERT_TRUE(user.WaitFor([&] {
                presented = user.WindowPixels(window);
                return presented.width == 513 && presented.words.front() != last;
            }));
            last = presented.words.front();
            EXPECT_EQ(Mixed(presented), 0u) << "presented buffer, read " << i;
            Pixels painted = user.PaintedPixels(window);
            ASSERT_EQ(painted.width, 513);
            EXPECT_EQ(Mixed(painted), 0u) << "painted copy, read " << i;
            if (::testing::Test::HasFailure())
                break;
        }
        window->Lock();
        window->Quit();
    });
    EXPECT_TRUE(quit);
}

// A window whose every flip takes a while, as when its drawing thread, holding the lock for
// its frame, waits for a core. The flip that `held` names waits, once armed, until the test
// says it has sent its command.
class SlowFlipWindow : public BDirectWindow {
public:
    struct Shared {
        std::atomic<int32_t> flips{0};
        std::atomic<SlowFlipWindow*> held{nullptr};
        std::atomic<bool> entered{false};
        std::atomic<bool> sent{false};
    };
    SlowFlipWindow(BRect frame, Shared* shared)
        : BDirectWindow(frame, "Ondara 0.5", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
          mShared(shared) {}
    void DirectConnected(direct_buffer_info* info) override {
        if ((info->buffer_state & B_DIRECT_MODE_MASK) != B_DIRECT_MODIFY)
            return;
        mShared->flips.fetch_add(1);
        if (mShared->held.load() == this && !mShared->entered.exchange(true)) {
            WaitUntil([&] { return mShared->sent.load(); }, 5000000);
            snooze(20000);
        } else {
            snooze(15000);
        }
    }

private:
    Shared* mShared;
};

// The server flips every window in one thread. A command (here a Sync) sent while a round of
// slow flips is under way is served after the flip in progress, not after the whole round:
// with many windows painting on few cores a round took seconds, and quitting waited for it.
TEST(DirectWindow, ACommandSentDuringARoundOfFlipsWaitsOnlyForTheFlipInProgress) {
    BApplication app("application/x-vnd.ondara-direct-test");
    SlowFlipWindow::Shared shared;
    std::vector<SlowFlipWindow*> windows;
    for (int i = 0; i < 8; i++) {
        windows.push_back(new SlowFlipWindow(BRect(10 + 8 * i, 10, 200 + 8 * i, 200), &shared));
        windows.back()->Show();
    }
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return shared.flips.load() > 16; }));
        // The oldest window is the first of a round that starts from the beginning.
        shared.held = windows.front();
        ASSERT_TRUE(user.WaitFor([&] { return shared.entered.load(); }));
        const int32_t before = shared.flips.load();
        shared.sent = true;
        windows.front()->Sync();
        const int32_t during = shared.flips.load() - before;
        EXPECT_LE(during, 1) << "flips begun between the command and its service";
        for (SlowFlipWindow* window : windows) {
            window->Lock();
            window->Quit();
        }
    });
    EXPECT_TRUE(quit);
}

// Paced, the server presents each frame as soon as it is handed over and the thread paints the
// next only after that, at the next refresh: every presentation shows the newest frame, painted
// since the one before. With nothing to paint, the thread only waits; closing ends its wait.
TEST(DirectWindow, APacedWindowPaintsOneFramePerPresentationAndOnlyWhenItChanged) {
    BApplication app("application/x-vnd.ondara-direct-test");
    auto* window = new PacedWindow(BRect(10, 10, 138, 138));
    window->Show();
    BMessenger messenger(window);
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return window->CountPresentations() >= 20; }));
        const std::vector<PacedWindow::Presentation> seen = window->Presentations();
        for (size_t i = 0; i < seen.size(); i++) {
            EXPECT_EQ(seen[i].shown, seen[i].painted) << "presentation " << i;
            EXPECT_EQ(seen[i].painted, i + 1) << "presentation " << i;
        }
        Pixels pixels;
        ASSERT_TRUE(user.WaitFor([&] {
            pixels = user.WindowPixels(window);
            return pixels.width == 129 && pixels.At(0, 0) >= seen.back().shown;
        }));
        EXPECT_EQ(Mixed(pixels), 0u);

        window->changing = false;
        const uint32_t waits = window->waits.load();
        ASSERT_TRUE(user.WaitFor([&] { return window->waits.load() >= waits + 10; }));
        const uint32_t painted = window->painted.load();
        const size_t presented = window->CountPresentations();
        ASSERT_TRUE(user.WaitFor([&] { return window->waits.load() >= waits + 20; }));
        EXPECT_EQ(window->painted.load(), painted);
        EXPECT_EQ(window->CountPresentations(), presented) << "no flip without a new frame";

        messenger.SendMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(user.WaitFor([&] { return !messenger.IsValid(); }));
    });
    EXPECT_TRUE(quit);
}

// The server never waits for a paced window's frame in progress: while one window's frame
// keeps its lock, the other goes on being presented at each refresh.
TEST(DirectWindow, ASlowFrameDoesNotDelayAnotherWindowsPresentations) {
    BApplication app("application/x-vnd.ondara-direct-test");
    auto* slow = new PacedWindow(BRect(10, 10, 138, 138));
    auto* other = new PacedWindow(BRect(200, 10, 328, 138));
    slow->Show();
    other->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor(
            [&] { return slow->CountPresentations() >= 2 && other->CountPresentations() >= 2; }));
        slow->hold = true;
        EXPECT_TRUE(user.WaitFor([&] { return slow->held.load(); }));
        const size_t before = other->CountPresentations();
        const size_t slowBefore = slow->CountPresentations();
        EXPECT_TRUE(user.WaitFor([&] { return other->CountPresentations() >= before + 10; }));
        EXPECT_TRUE(slow->held.load());
        slow->hold = false;
        // The slow frame is presented once it is over.
        EXPECT_TRUE(user.WaitFor([&] { return slow->CountPresentations() > slowBefore; }));
        for (PacedWindow* window : {slow, other}) {
            window->Lock();
            window->Quit();
        }
    });
    EXPECT_TRUE(quit);
}

TEST(DirectWindow, RefusedWindowModeGoesFullScreenWithBuffersOfTheScreensSize) {
    BApplication app("application/x-vnd.ondara-direct-test");
    SetSupportsWindowMode(false);
    std::atomic<bool> stopped{false};
    auto* window = new PaintingWindow(BRect(10, 10, 522, 522), &stopped);
    SetSupportsWindowMode(true);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return !window->Calls().empty(); }));
        Call start = window->Calls().front();
        ASSERT_EQ(start.state, B_DIRECT_START);
        std::vector<WindowInfo> windows = user.Windows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_TRUE(windows[0].fullScreen);
        window->Lock();
        BRect screen = window->Frame();
        EXPECT_TRUE(window->IsFullScreen());
        window->Unlock();
        EXPECT_EQ(start.bounds.right, static_cast<int32_t>(screen.right));
        EXPECT_EQ(start.bounds.bottom, static_cast<int32_t>(screen.bottom));
        EXPECT_EQ(start.bytesPerRow, (static_cast<int32_t>(screen.Width()) + 1) * 4);
        window->color.store(0x00abcdef);
        EXPECT_TRUE(user.WaitFor([&] {
            Pixels pixels = user.WindowPixels(window);
            return pixels.width == screen.Width() + 1 && pixels.At(pixels.width - 1, 0) == 0xabcdef;
        }));
    });
    EXPECT_TRUE(quit);
}

TEST(DirectWindow, LargerThanTheScreenGetsBuffersForThePartOnScreenAndKeepsItsFrame) {
    BApplication app("application/x-vnd.ondara-direct-test");
    std::atomic<bool> stopped{false};
    auto* window = new PaintingWindow(BRect(10, 10, 8170, 74), &stopped);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return !window->Calls().empty(); }));
        Call start = window->Calls().front();
        EXPECT_EQ(start.bounds.right, 8160);
        EXPECT_EQ(start.bounds.bottom, 64);
        ASSERT_EQ(start.clips.size(), 1u);
        EXPECT_LT(start.clips[0].right, 8160) << "only what fits on the screen";
        EXPECT_EQ(start.clips[0].bottom, 64);
        EXPECT_EQ(start.bytesPerRow, (start.clips[0].right + 1) * 4);
        EXPECT_EQ(user.Windows().at(0).frame, BRect(10, 10, 8170, 74));
    });
    EXPECT_TRUE(quit);
}

} // namespace
