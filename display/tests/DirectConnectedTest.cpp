// DirectConnected driven by hand, with buffers and clip lists made here and no display server
// (no application: nobody else calls the hook). The drawing thread paints into these buffers,
// so every reading of them is made under the window lock, as the server's are.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "app/Signature.h"
#include "diagnostics/BeDC.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "kernel/OS.h"
#include "testbase/Wait.h"

namespace {

using ondara_testing::WaitUntil;

constexpr int32_t kStride = 32;  // pixels per buffer line
constexpr int32_t kContent = 17; // 8 × 8 cells at zoom 2, plus the unpainted last pixel
constexpr uint32_t kSentinel = 0xDEADBEEF;
constexpr bigtime_t kDeadline = 10000000;

struct Buffer {
    std::vector<uint32_t> words = std::vector<uint32_t>(kStride * kStride, kSentinel);
    uint32_t At(int32_t x, int32_t y) const { return words[y * kStride + x]; }
};

direct_buffer_info Info(int32_t state, Buffer* buffer, std::vector<clipping_rect>& clips) {
    direct_buffer_info info;
    info.buffer_state = static_cast<direct_buffer_state>(state);
    info.bits = buffer != nullptr ? buffer->words.data() : nullptr;
    info.bytes_per_row = kStride * 4;
    info.pixel_format = B_RGB32;
    info.window_bounds = clipping_rect{0, 0, kContent - 1, kContent - 1};
    info.clip_list_count = static_cast<uint32_t>(clips.size());
    info.clip_list = clips.data();
    return info;
}

bool Inside(const std::vector<clipping_rect>& clips, int32_t x, int32_t y) {
    return std::any_of(clips.begin(), clips.end(), [&](const clipping_rect& r) {
        return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    });
}

class DirectConnected : public ::testing::Test {
protected:
    void SetUp() override {
        mWindow = MakeWindow(WindowSettings{8, 8, 2});
        mMiddle = mWindow->Look().colorTable[128];
    }
    void TearDown() override {
        // The window's own thread deletes it; Quit from here waits for that.
        mWindow->Lock();
        mWindow->Quit();
    }

    // Runs the check on the buffers while no frame is being painted.
    template <typename F> auto UnderWindowLock(F&& check) {
        mWindow->LockFrames();
        auto result = check();
        mWindow->UnlockFrames();
        return result;
    }

    // Declared before the window's teardown runs and destroyed after it: the drawing thread
    // paints into them until the window has gone.
    Buffer mA, mB, mC;
    OndaraWindow* mWindow = nullptr;
    uint32_t mMiddle = 0;
};

// The window dragged across the screen: a start and two changes, each with its own buffer and
// clip list. Only the last list is kept, as a copy, and only it is painted.
TEST_F(DirectConnected, StartThenModificationsKeepOnlyTheLastClipList) {
    std::vector<clipping_rect> clipsA{{0, 0, 16, 16}};
    std::vector<clipping_rect> clipsB{{0, 0, 7, 7}, {8, 8, 16, 16}};
    std::vector<clipping_rect> clipsC{{2, 2, 8, 6}, {10, 10, 16, 16}, {0, 12, 3, 16}};
    const std::vector<clipping_rect> lastClips = clipsC;

    direct_buffer_info start = Info(B_DIRECT_START, &mA, clipsA);
    mWindow->DirectConnected(&start);
    direct_buffer_info modify = Info(B_DIRECT_MODIFY, &mB, clipsB);
    mWindow->DirectConnected(&modify);
    // The bits above the mode say what changed; the mode alone decides.
    direct_buffer_info last =
        Info(B_DIRECT_MODIFY | B_CLIPPING_MODIFIED | B_BUFFER_MOVED, &mC, clipsC);
    mWindow->DirectConnected(&last);
    // The caller's list is valid only during the call.
    clipsC.assign(clipsC.size(), clipping_rect{-100, -100, 1000, 1000});

    DirectState state = ReadDirectState(mWindow);
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.frameBuffer, mC.words.data());
    EXPECT_EQ(state.bytesPerRow, kStride * 4);
    EXPECT_EQ(state.pixelFormat, B_RGB32);
    EXPECT_EQ(state.windowBounds, (clipping_rect{0, 0, kContent - 1, kContent - 1}));
    ASSERT_EQ(state.clips.size(), lastClips.size());
    for (size_t i = 0; i < lastClips.size(); ++i)
        EXPECT_EQ(state.clips[i], lastClips[i]) << "rectangle " << i;
    EXPECT_NE(state.clipList, clipsC.data());

    // Frames painted before the last change are wiped; every later frame paints only c.
    UnderWindowLock([&] {
        std::fill(mA.words.begin(), mA.words.end(), kSentinel);
        std::fill(mB.words.begin(), mB.words.end(), kSentinel);
        return true;
    });
    ASSERT_TRUE(WaitUntil([&] {
        return UnderWindowLock([&] { return mC.At(2, 2) == mMiddle && mC.At(15, 15) == mMiddle; });
    }));
    UnderWindowLock([&] {
        EXPECT_TRUE(std::all_of(mA.words.begin(), mA.words.end(),
                                [](uint32_t w) { return w == kSentinel; }));
        EXPECT_TRUE(std::all_of(mB.words.begin(), mB.words.end(),
                                [](uint32_t w) { return w == kSentinel; }));
        int32_t outside = 0;
        for (int32_t y = 0; y < kStride; ++y)
            for (int32_t x = 0; x < kStride; ++x)
                outside += !Inside(lastClips, x, y) && mC.At(x, y) != kSentinel;
        EXPECT_EQ(outside, 0);
        // The window's last pixel column and row are never painted.
        for (int32_t i = 0; i < kContent; ++i) {
            EXPECT_EQ(mC.At(16, i), kSentinel) << "row " << i;
            EXPECT_EQ(mC.At(i, 16), kSentinel) << "column " << i;
        }
        return true;
    });
}

// The window hidden: the connected flag goes, everything else stays for the next start.
TEST_F(DirectConnected, StopKeepsTheClipListAndTheFrameBuffer) {
    std::vector<clipping_rect> clipsA{{0, 0, 16, 16}, {0, 0, 3, 3}};
    std::vector<clipping_rect> other{{4, 4, 5, 5}};
    direct_buffer_info start = Info(B_DIRECT_START, &mA, clipsA);
    mWindow->DirectConnected(&start);
    const DirectState connected = ReadDirectState(mWindow);
    ASSERT_TRUE(connected.connected);

    direct_buffer_info stop = Info(B_DIRECT_STOP, &mB, other);
    stop.bytes_per_row = 4;
    mWindow->DirectConnected(&stop);
    DirectState stopped = ReadDirectState(mWindow);
    EXPECT_FALSE(stopped.connected);
    EXPECT_EQ(stopped.frameBuffer, mA.words.data());
    EXPECT_EQ(stopped.bytesPerRow, kStride * 4);
    EXPECT_EQ(stopped.clipList, connected.clipList);
    ASSERT_EQ(stopped.clips.size(), 2u);
    EXPECT_EQ(stopped.clips[0], clipsA[0]);
    EXPECT_EQ(stopped.clips[1], clipsA[1]);

    // A state the hook does not know changes nothing either.
    direct_buffer_info unknown = Info(3, &mB, other);
    mWindow->DirectConnected(&unknown);
    DirectState after = ReadDirectState(mWindow);
    EXPECT_FALSE(after.connected);
    EXPECT_EQ(after.frameBuffer, mA.words.data());
    EXPECT_EQ(after.clipList, connected.clipList);

    // Shown again: connected with the new grant; an empty clip list paints nothing.
    std::vector<clipping_rect> none;
    direct_buffer_info again = Info(B_DIRECT_START, &mB, none);
    mWindow->DirectConnected(&again);
    DirectState reconnected = ReadDirectState(mWindow);
    EXPECT_TRUE(reconnected.connected);
    EXPECT_EQ(reconnected.frameBuffer, mB.words.data());
    EXPECT_EQ(reconnected.clipList, nullptr);
    EXPECT_TRUE(reconnected.clips.empty());
}

// Closing: a stop while still connected is handled; after it nothing reconnects, and the hook
// returns without waiting for the window lock.
TEST_F(DirectConnected, NothingReconnectsOnceClosing) {
    std::vector<clipping_rect> clipsA{{0, 0, 16, 16}};
    std::vector<clipping_rect> clipsB{{0, 0, 4, 4}};
    direct_buffer_info start = Info(B_DIRECT_START, &mA, clipsA);
    mWindow->DirectConnected(&start);

    // What the destructor does first (the drawing thread ends on it).
    mWindow->SetClosing();
    direct_buffer_info stop = Info(B_DIRECT_STOP, &mA, clipsA);
    mWindow->DirectConnected(&stop);
    const DirectState stopped = ReadDirectState(mWindow);
    EXPECT_FALSE(stopped.connected);

    // Another thread holds the window lock: a hook that took it would not return.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        mWindow->LockFrames();
        holding.store(true);
        WaitUntil([&] { return release.load(); });
        mWindow->UnlockFrames();
    });
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    std::atomic<int32_t> returned{0};
    std::thread server([&] {
        direct_buffer_info restart = Info(B_DIRECT_START, &mB, clipsB);
        mWindow->DirectConnected(&restart);
        returned.fetch_add(1);
        direct_buffer_info modify = Info(B_DIRECT_MODIFY, &mB, clipsB);
        mWindow->DirectConnected(&modify);
        returned.fetch_add(1);
    });
    EXPECT_TRUE(WaitUntil([&] { return returned.load() == 2; }));
    release.store(true);
    server.join();
    holder.join();

    DirectState after = ReadDirectState(mWindow);
    EXPECT_FALSE(after.connected);
    EXPECT_EQ(after.frameBuffer, mA.words.data());
    EXPECT_EQ(after.clipList, stopped.clipList);
    ASSERT_EQ(after.clips.size(), 1u);
    EXPECT_EQ(after.clips[0], clipsA[0]);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ONDARA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ONDARA_SANITIZED 1
#endif
#endif

#ifndef ONDARA_SANITIZED
// Whether a single allocation of that many bytes is refused by the system here: the kernel's
// overcommit heuristic (or strict accounting) refuses one larger than memory and swap together.
bool AllocationRefused(uint64_t bytes) {
    int mode = -1;
    std::ifstream("/proc/sys/vm/overcommit_memory") >> mode;
    if (mode != 0 && mode != 2)
        return false;
    uint64_t total = 0;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        std::istringstream fields(line);
        std::string key;
        uint64_t kib = 0;
        if (fields >> key >> kib && (key == "MemTotal:" || key == "SwapTotal:"))
            total += kib * 1024;
    }
    return total > 0 && total < bytes / 2;
}
#endif

// A clip list too large for memory: the list is left empty and the rest of the state keeps its
// values until a change that fits.
TEST_F(DirectConnected, ClipListThatCannotBeCopiedLeavesTheListEmpty) {
#ifdef ONDARA_SANITIZED
    GTEST_SKIP() << "sanitizers handle a failed allocation themselves";
#else
    // 2^32 - 1 rectangles: 64 GiB.
    if (!AllocationRefused(uint64_t(UINT32_MAX) * sizeof(clipping_rect)))
        GTEST_SKIP() << "this machine could grant a 64 GiB allocation";
    std::vector<clipping_rect> clipsA{{0, 0, 16, 16}};
    direct_buffer_info start = Info(B_DIRECT_START, &mA, clipsA);
    mWindow->DirectConnected(&start);

    direct_buffer_info huge = Info(B_DIRECT_MODIFY, &mB, clipsA);
    huge.clip_list_count = UINT32_MAX;
    huge.bytes_per_row = 8;
    mWindow->DirectConnected(&huge);

    DirectState failed = ReadDirectState(mWindow);
    EXPECT_TRUE(failed.connected);
    EXPECT_EQ(failed.clipList, nullptr);
    EXPECT_TRUE(failed.clips.empty());
    EXPECT_EQ(failed.frameBuffer, mA.words.data());
    EXPECT_EQ(failed.bytesPerRow, kStride * 4);

    direct_buffer_info fits = Info(B_DIRECT_MODIFY, &mB, clipsA);
    mWindow->DirectConnected(&fits);
    DirectState recovered = ReadDirectState(mWindow);
    EXPECT_EQ(recovered.frameBuffer, mB.words.data());
    ASSERT_EQ(recovered.clips.size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return UnderWindowLock([&] { return mB.At(0, 0) == mMiddle; }); }));
#endif
}

// The debug console, played by the test: it keeps the drawing thread's lines (sender "Ondara",
// colour 4) and counts its rate reports.
class Console {
public:
    Console() {
        EXPECT_EQ(mListener.Listen(kBeDCSignature), B_OK);
        mThread = std::thread([this] {
            BMessage message;
            while (mListener.Receive(&message) == B_OK) {
                std::string name, text;
                int8_t color = -1;
                message.FindString("bedc_name", &name);
                message.FindString("bedc_text", &text);
                message.FindInt8("bedc_color", &color);
                if (name != "Ondara" || color != 4)
                    continue;
                std::lock_guard lock(mMutex);
                if (text.rfind("Affichage ", 0) == 0) {
                    ++mReports;
                    if (!IsRateReport(text))
                        mOddReports.push_back(text);
                } else {
                    mLines.push_back(text);
                }
            }
        });
    }
    ~Console() {
        mListener.Close();
        mThread.join();
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    int32_t Reports() {
        std::lock_guard lock(mMutex);
        return mReports;
    }
    std::vector<std::string> OddReports() {
        std::lock_guard lock(mMutex);
        return mOddReports;
    }

private:
    // "Affichage %f Images/s". Frames shorter than the clock's microsecond add nothing to the
    // measured time, so 200 frames of a small window may measure 0 µs: the rate is then
    // infinite.
    static bool IsRateReport(const std::string& text) {
        const std::string head = "Affichage ";
        const std::string tail = " Images/s";
        if (text.size() < head.size() + tail.size() || text.rfind(head, 0) != 0 ||
            text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        const std::string rate = text.substr(head.size(), text.size() - head.size() - tail.size());
        if (rate == "inf")
            return true;
        const size_t point = rate.find('.');
        const auto digits = [](const std::string& part) {
            return !part.empty() && std::all_of(part.begin(), part.end(), ::isdigit);
        };
        return point != std::string::npos && digits(rate.substr(0, point)) &&
               rate.size() - point - 1 == 6 && digits(rate.substr(point + 1));
    }

    SignatureListener mListener;
    std::thread mThread;
    std::mutex mMutex;
    std::vector<std::string> mLines;
    std::vector<std::string> mOddReports;
    int32_t mReports = 0;
};

// The drawing thread announces itself and reports its rate every 200 frames painted. Without
// access, or on a screen whose pixels are not B_RGB32, it paints nothing and reports nothing.
class DrawingThreadReports : public ::testing::Test {
protected:
    void TearDown() override {
        mWindow->Lock();
        mWindow->Quit();
    }
    // Waits until the drawing thread has answered a few more presentations.
    bool SomePresentationsLater() {
        const int64_t skipped = mWindow->FramesSkipped();
        return WaitUntil([&] { return mWindow->FramesSkipped() >= skipped + 5; });
    }
    Console mConsole; // listens before the window's threads start, closes after they end
    Buffer mBuffer;
    OndaraWindow* mWindow = nullptr;
};

TEST_F(DrawingThreadReports, LinesAndRateOfPaintedFramesOnly) {
    mWindow = MakeWindow(WindowSettings{8, 8, 2});
    const uint32_t middle = mWindow->Look().colorTable[128];
    ASSERT_TRUE(WaitUntil([&] { return mConsole.Lines().size() >= 2; }));
    EXPECT_EQ(mConsole.Lines(), (std::vector<std::string>{"Entree Dans DrawingThread", "x 0 y 0"}));
    ASSERT_TRUE(SomePresentationsLater());

    std::vector<clipping_rect> whole{{0, 0, 16, 16}};
    direct_buffer_info start = Info(B_DIRECT_START, &mBuffer, whole);
    start.pixel_format = B_RGB16;
    mWindow->DirectConnected(&start);
    ASSERT_TRUE(SomePresentationsLater());
    mWindow->LockFrames();
    EXPECT_TRUE(std::all_of(mBuffer.words.begin(), mBuffer.words.end(),
                            [](uint32_t w) { return w == kSentinel; }));
    mWindow->UnlockFrames();
    EXPECT_EQ(mWindow->FramesPainted(), 0);
    EXPECT_EQ(mConsole.Reports(), 0);

    direct_buffer_info rgb32 = Info(B_DIRECT_MODIFY, &mBuffer, whole);
    mWindow->DirectConnected(&rgb32);
    EXPECT_TRUE(WaitUntil([&] {
        mWindow->LockFrames();
        const bool painted = mBuffer.At(0, 0) == middle && mBuffer.At(15, 15) == middle;
        mWindow->UnlockFrames();
        return painted;
    }));
    // The medium runs its tables: every presentation paints, and the 200th frame reports.
    ASSERT_TRUE(WaitUntil([&] { return mConsole.Reports() >= 1; }));
    EXPECT_GE(mWindow->FramesPainted(), 200);
    EXPECT_TRUE(mConsole.OddReports().empty()) << mConsole.OddReports().front();
}

} // namespace
