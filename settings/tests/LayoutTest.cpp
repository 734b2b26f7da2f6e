// The panel at first display: its boxes and controls where the layout puts them, the default
// settings in the fields and radio buttons, and the preview painted from the default scale.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/Box.h"
#include "interface/Button.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "settings/ColorScaleView.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

namespace {

// A view's frame in window coordinates as the program asked for it: its own frame moved by
// the frames of all its parents.
BRect AskedFrameInWindow(const BView* view) {
    // The window must be locked by the caller, as reading a view's frame and parents requires it.
    // Frame() is in the parent's coordinates: the Tension box lies 7.68 from the left of Physics,
    // which itself begins at 8, and that gives the 15.68 expected in the window.
    BRect frame = view->Frame();
    // Parent() is null for a view that sits directly in the window, which ends the walk. OffsetBy
    // moves all four edges alike, so the size stays as asked for.
    for (const BView* parent = view->Parent(); parent != nullptr; parent = parent->Parent())
        frame.OffsetBy(parent->Frame().left, parent->Frame().top);
    return frame;
}

// One row of the table in BoxesAndControlsSitAtTheirFrames. The flag decides how the height on
// screen is judged: exactly to a pixel for a box, as a minimum for a control.
struct ExpectedFrame {
    const char* what;
    BView* view;
    BRect inWindow; // window coordinates
    bool isControl; // 128 × 16 (or the preview, 128 × 32)
};

// Compares the edges one by one, so a failure names the view and shows which edge is off and by
// how much, which a single comparison of two rectangles would not.
void ExpectNear(BRect actual, BRect expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.left, expected.left, tolerance) << what;
    EXPECT_NEAR(actual.top, expected.top, tolerance) << what;
    EXPECT_NEAR(actual.right, expected.right, tolerance) << what;
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance) << what;
}

} // namespace

TEST(PanelLayout, FirstDisplayShowsTheDefaults) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // The window appears some time after the scenario starts. The wait accepts any number of
        // windows with this title, and the assertion after it then insists on exactly one.
        ASSERT_TRUE(user.WaitFor([&] { return !WindowsTitled(user, kPanelTitle).empty(); }));
        std::vector<WindowInfo> shown = WindowsTitled(user, kPanelTitle);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].visible);
        // 400 wide and 460 high, from 420 - 20 and 490 - 30: the same size as the background box,
        // which fills the window.
        EXPECT_EQ(shown[0].frame, BRect(20, 30, 420, 490));

        struct Radio {
            BRadioButton* radio;
            int32_t on;
        };
        // One button of each pair is on and the other off; both are tested because a pair with two
        // buttons on, or none, would otherwise go unseen.
        for (const Radio& r :
             {Radio{panel->TensionConstantRadio(), 1}, Radio{panel->TensionMapRadio(), 0},
              Radio{panel->FrictionConstantRadio(), 1}, Radio{panel->FrictionMapRadio(), 0},
              Radio{panel->ColorScaleRadio(), 1}, Radio{panel->TranslucentRadio(), 0}})
            EXPECT_EQ(user.ShownValue(r.radio), r.on) << user.Label(r.radio);

        struct Field {
            BTextControl* field;
            const char* text;
        };
        for (const Field& f :
             {Field{panel->TensionValueField(), "1.000000"},
              Field{panel->FrictionValueField(), "1.000000"},
              Field{panel->DimensionXField(), "256"}, Field{panel->DimensionYField(), "256"},
              Field{panel->ZoomField(), "2"}}) {
            EXPECT_EQ(user.Text(f.field), f.text) << user.Label(f.field);
            // Whole, not "1.00000" and the edge of a zero.
            EXPECT_TRUE(user.TextShowsWhole(f.field)) << user.Label(f.field);
        }

        // The controls above show what the user sees; this looks at the stored settings for
        // defaults that no field or radio button displays, such as the empty maps, the slot and
        // the colours.
        SimulationSettings settings = ReadSettings(panel);
        EXPECT_FALSE(settings.tensionMap.has_value());
        EXPECT_FALSE(settings.frictionMap.has_value());
        EXPECT_FALSE(settings.backMap.has_value());
        EXPECT_EQ(settings.mapSlot, MapSlot::None);
        EXPECT_EQ(settings.color1, 0x000000);
        EXPECT_EQ(settings.color2, 0x00FFFF);
        // 0.07 has no exact binary form, so the comparison allows a few units in the last place.
        EXPECT_FLOAT_EQ(settings.scaleSlope, 0.07f);
    });
    EXPECT_TRUE(ran);
}

TEST(PanelLayout, BoxesAndControlsSitAtTheirFrames) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.WaitFor([&] { return !WindowsTitled(user, kPanelTitle).empty(); }));
        // The tree is walked and the frames are copied with the window locked, as view calls such
        // as ChildAt and Frame demand. What is shown on screen is examined after the lock has been
        // released.
        panel->Lock();
        // The hierarchy: background box; in it Physics, Rendering and Restart; in Physics the
        // Tension and Friction boxes and the two dimension fields.
        ASSERT_EQ(panel->CountChildren(), 1);
        // The cast gives null when the child is some other kind of view, so the pointer is
        // asserted before it is used. The same goes for the four boxes below.
        auto* background = dynamic_cast<BBox*>(panel->ChildAt(0));
        ASSERT_NE(background, nullptr);
        ASSERT_EQ(background->CountChildren(), 3);
        auto* physics = dynamic_cast<BBox*>(background->ChildAt(0));
        auto* rendering = dynamic_cast<BBox*>(background->ChildAt(1));
        EXPECT_EQ(background->ChildAt(2), panel->RestartButton());
        ASSERT_NE(physics, nullptr);
        ASSERT_NE(rendering, nullptr);
        ASSERT_EQ(physics->CountChildren(), 4);
        auto* tension = dynamic_cast<BBox*>(physics->ChildAt(0));
        auto* friction = dynamic_cast<BBox*>(physics->ChildAt(1));
        ASSERT_NE(tension, nullptr);
        ASSERT_NE(friction, nullptr);
        EXPECT_EQ(physics->ChildAt(2), panel->DimensionXField());
        EXPECT_EQ(physics->ChildAt(3), panel->DimensionYField());
        // The children in the order they must have in the box. They are compared by address with
        // what the panel's accessors return, so this also shows that each accessor hands out the
        // control that is really in the window.
        std::vector<BView*> tensionChildren{panel->TensionConstantRadio(),
                                            panel->TensionValueField(), panel->TensionMapRadio(),
                                            panel->TensionChooseButton()};
        std::vector<BView*> frictionChildren{panel->FrictionConstantRadio(),
                                             panel->FrictionValueField(), panel->FrictionMapRadio(),
                                             panel->FrictionChooseButton()};
        std::vector<BView*> renderingChildren{panel->ColorScaleRadio(), panel->TranslucentRadio(),
                                              panel->BackMapChooseButton(), panel->Preview(),
                                              panel->ZoomField()};
        // ChildAt gives null past the last child, so a missing control appears as a mismatch at
        // its index.
        for (int32_t i = 0; i < 4; i++) {
            EXPECT_EQ(tension->ChildAt(i), tensionChildren[i]) << i;
            EXPECT_EQ(friction->ChildAt(i), frictionChildren[i]) << i;
        }
        ASSERT_EQ(rendering->CountChildren(), 5);
        for (int32_t i = 0; i < 5; i++)
            EXPECT_EQ(rendering->ChildAt(i), renderingChildren[i]) << i;

        EXPECT_STREQ(background->Label(), "");
        EXPECT_STREQ(physics->Label(), "Physics");
        EXPECT_STREQ(tension->Label(), "Tension");
        EXPECT_STREQ(friction->Label(), "Friction");
        EXPECT_STREQ(rendering->Label(), "Rendering");
        EXPECT_STREQ(physics->Name(), "Physics");
        EXPECT_STREQ(panel->TensionValueField()->Name(), "tval");
        EXPECT_STREQ(panel->TensionChooseButton()->Name(), "bar");
        // The divider is where the label ends and the text area begins. At 90 in a control 128
        // wide, 38 are left for the number.
        EXPECT_FLOAT_EQ(panel->DimensionYField()->Divider(), 90.0f);

        // Frames in window coordinates, worked out by hand from the layout's fractions.
        const std::vector<ExpectedFrame> expected = {
            {"background box", background, BRect(0, 0, 400, 460), false},
            {"Physics", physics, BRect(8, 9.2f, 392, 230), false},
            {"Tension", tension, BRect(15.68f, 31.28f, 353.6f, 97.52f), false},
            {"Friction", friction, BRect(15.68f, 97.52f, 353.6f, 163.76f), false},
            {"Rendering", rendering, BRect(8, 253, 392, 414), false},
            {"1 tension constant", panel->TensionConstantRadio(),
             BRect(49.47f, 51.15f, 177.47f, 67.15f), true},
            {"2 tension value", panel->TensionValueField(), BRect(184.64f, 51.15f, 312.64f, 67.15f),
             true},
            {"3 tension map", panel->TensionMapRadio(), BRect(49.47f, 71.02f, 177.47f, 87.02f),
             true},
            {"4 tension choose", panel->TensionChooseButton(),
             BRect(184.64f, 71.02f, 312.64f, 87.02f), true},
            {"5 friction constant", panel->FrictionConstantRadio(),
             BRect(49.47f, 117.39f, 177.47f, 133.39f), true},
            {"6 friction value", panel->FrictionValueField(),
             BRect(184.64f, 117.39f, 312.64f, 133.39f), true},
            {"7 friction map", panel->FrictionMapRadio(), BRect(49.47f, 137.26f, 177.47f, 153.26f),
             true},
            {"8 friction choose", panel->FrictionChooseButton(),
             BRect(184.64f, 137.26f, 312.64f, 153.26f), true},
            {"9 dimension X", panel->DimensionXField(), BRect(46.4f, 185.84f, 174.4f, 201.84f),
             true},
            {"10 dimension Y", panel->DimensionYField(), BRect(200, 185.84f, 328, 201.84f), true},
            {"11 colour scale", panel->ColorScaleRadio(), BRect(46.4f, 269.1f, 174.4f, 285.1f),
             true},
            {"12 translucent", panel->TranslucentRadio(), BRect(46.4f, 333.5f, 174.4f, 349.5f),
             true},
            {"13 back map choose", panel->BackMapChooseButton(),
             BRect(180.8f, 333.5f, 308.8f, 349.5f), true},
            {"14 preview", panel->Preview(), BRect(142.4f, 285.2f, 270.4f, 317.2f), true},
            {"15 pixel zoom", panel->ZoomField(), BRect(161.6f, 381.8f, 289.6f, 397.8f), true},
            {"16 restart", panel->RestartButton(), BRect(140, 423.2f, 268, 439.2f), true},
        };
        // Filled in the order of expected, so index i means the same view in both vectors. The
        // copies are taken before the lock is given back.
        std::vector<BRect> asked;
        for (const ExpectedFrame& e : expected)
            asked.push_back(AskedFrameInWindow(e.view));
        panel->Unlock();

        for (size_t i = 0; i < expected.size(); i++) {
            const ExpectedFrame& e = expected[i];
            // The expected numbers are rounded to two decimals, hence the 0.005. The tension
            // constant's left edge is a tenth into its box: 15.68 + 0.1 * 337.92 = 49.472, written
            // as 49.47. Its top is three tenths down: 31.28 + 0.3 * 66.24 = 51.152, written as
            // 51.15.
            ExpectNear(asked[i], e.inWindow, 0.005f, e.what);
            // On screen each edge lands on a whole pixel; a control may grow to its font's
            // height, so only its left, top and width are compared there.
            BRect shown = user.FrameInWindow(e.view);
            // The wider tolerance is for whole pixels: an edge asked for at 49.47 may be shown at
            // 49 or at 50.
            EXPECT_NEAR(shown.left, e.inWindow.left, 1.5f) << e.what;
            EXPECT_NEAR(shown.top, e.inWindow.top, 1.5f) << e.what;
            EXPECT_NEAR(shown.Width(), e.inWindow.Width(), 1.0f) << e.what;
            if (!e.isControl) {
                EXPECT_NEAR(shown.Height(), e.inWindow.Height(), 1.0f) << e.what;
            } else {
                // A control asked for at 16 may be taller, but less than 15 would mean that it was
                // squeezed.
                EXPECT_GE(shown.Height(), e.inWindow.Height() - 1.0f) << e.what;
            }
        }
        // The first five rows are the boxes, so the controls begin at index 5. A box added to the
        // table belongs before them, and this start has to move with it.
        for (size_t i = 5; i < expected.size(); i++)
            if (expected[i].view != panel->Preview()) { // the preview has no label
                EXPECT_TRUE(user.LabelShowsWhole(expected[i].view)) << expected[i].what;
            }
    });
    EXPECT_TRUE(ran);
}

TEST(PanelLayout, PreviewRunsFromNearBlackToNearCyanInABlackFrame) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        std::array<uint32_t, 256> table = ReadColorTable(panel);
        // Red stays at zero while green and blue rise together. The ends stop short of the two
        // colours themselves: 0x09 instead of 0 at the start and 0xF5 instead of 0xFF at the end.
        EXPECT_EQ(table[0], 0x000909u);
        EXPECT_EQ(table[128], 0x007F7Fu);
        EXPECT_EQ(table[255], 0x00F5F5u);

        Pixels pixels;
        // A rectangle includes both its edges, so a view of 128 by 32 covers 129 by 33 pixels. The
        // middle pixel is part of the condition because a view not yet painted could already have
        // the right size; there the scale is 0x007F7F, which is not zero. The last capture stays
        // in pixels for the checks below.
        ASSERT_TRUE(user.WaitFor([&] {
            pixels = user.ViewPixels(panel->Preview());
            return pixels.width == 129 && pixels.height == 33 && pixels.At(64, 16) != 0;
        }));
        // The frame outlines Bounds(), each edge on the pixel that holds it. Bounds() comes
        // from float frames: its bottom is 31.999998 here, which the platform takes as 32, the
        // view's last row, as it places the view.
        panel->Lock();
        BRect bounds = panel->Preview()->Bounds();
        panel->Unlock();
        const auto frameRight = static_cast<int32_t>(std::floor(bounds.right));
        // The small addition lifts 31.999998 to just over 32 before it is rounded down. A plain
        // floor would give 31 and look for the frame one row too high.
        const auto frameBottom = static_cast<int32_t>(std::floor(bounds.bottom + 1e-3f));
        // Guards the loops below: with empty or tiny bounds they would run over few pixels or none
        // and pass without having tested the picture.
        ASSERT_GE(frameRight, 127);
        ASSERT_GE(frameBottom, 31);
        for (int32_t x = 0; x <= frameRight; x++) {
            EXPECT_EQ(pixels.At(x, 0), 0u) << x;
            EXPECT_EQ(pixels.At(x, frameBottom), 0u) << x;
        }
        for (int32_t y = 0; y <= frameBottom; y++) {
            EXPECT_EQ(pixels.At(0, y), 0u) << y;
            EXPECT_EQ(pixels.At(frameRight, y), 0u) << y;
        }
        // Half-pixel strips: the last one outlined over column c is strip 2c.
        for (int32_t x = 1; x < frameRight; x++)
            EXPECT_EQ(pixels.At(x, 16), table[2 * x]) << x;
        // The outermost columns inside the frame. Column 1 shows strip 2 and, with the right edge
        // at 128, column 127 shows strip 254, so the very first and last entries of the table are
        // not visible here.
        uint32_t left = pixels.At(1, 16);
        uint32_t right = pixels.At(frameRight - 1, 16);
        // Shifting by 16 leaves red and whatever lies above it, so zero rules out both. Green and
        // blue are then tested separately against a loose bound; at the right end 235 lies ten
        // below the table's last value, 0xF5 or 245.
        EXPECT_EQ(left >> 16, 0u);
        EXPECT_LT((left >> 8) & 0xff, 16u);
        EXPECT_LT(left & 0xff, 16u);
        EXPECT_EQ(right >> 16, 0u);
        EXPECT_GT((right >> 8) & 0xff, 235u);
        EXPECT_GT(right & 0xff, 235u);
    });
    EXPECT_TRUE(ran);
}
