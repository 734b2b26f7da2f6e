// A drawn view at fractional edges: its drawing and its placement agree.

#include <atomic>

#include <gtest/gtest.h>

#include "interface/View.h"
#include "interface/tests/WindowTestSupport.h"

using namespace ondara_testing;

namespace {

// Strokes a view's bounds in red, then reads the view's pixels back to check that the line covers
// the outermost ones. The scenario polls the atomic flag that Draw sets after stroking, and only
// then captures, measures and compares pixels.
class OutlinedView : public BView {
public:
    explicit OutlinedView(BRect frame) : BView(frame, "preview", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void Draw(BRect) override {
        SetHighColor(255, 0, 0);
        StrokeRect(Bounds());
        drawn.store(true);
    }
    std::atomic<bool> drawn{false};
};

TEST(DrawnEdges, AViewAtFractionalEdgesStrokingItsBoundsOutlinesItsOuterPixels) {
    BApplication app("application/x-vnd.ondara-drawn-edges-test");
    auto* window = new RecordingWindow(BRect(20, 30, 420, 130), "Edges");
    // The settings preview: Bounds come out as (0, 0, 128, 31.999998).
    auto* view = new OutlinedView(BRect(134.4f, 32.2f, 262.4f, 64.2f));
    window->AddChild(view);
    window->Show();
    bool quit = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return view->drawn.load(); }));
        Pixels pixels;
        // The flag is set inside Draw, before it returns, so the capture is repeated until the
        // corner is red. The last capture is the one checked below.
        ASSERT_TRUE(user.WaitFor([&] {
            pixels = user.ViewPixels(view);
            return !pixels.IsEmpty() && pixels.At(0, 0) == 0xff0000;
        }));
        ASSERT_EQ(pixels.width, 129);
        ASSERT_EQ(pixels.height, 33);
        int32_t offEdge = 0;
        for (int32_t x = 0; x < pixels.width; x++)
            offEdge +=
                (pixels.At(x, 0) != 0xff0000) + (pixels.At(x, pixels.height - 1) != 0xff0000);
        for (int32_t y = 0; y < pixels.height; y++)
            offEdge += (pixels.At(0, y) != 0xff0000) + (pixels.At(pixels.width - 1, y) != 0xff0000);
        EXPECT_EQ(offEdge, 0) << "every outer pixel is on the outline";
        // With 33 rows the bottom line belongs on row 32. Truncating 31.999998 to 31 would put it
        // on row 31 and turn this pixel, (1, 31), red.
        EXPECT_NE(pixels.At(1, pixels.height - 2), 0xffu << 16) << "the row inside is not";
    });
    EXPECT_TRUE(quit);
}

} // namespace
