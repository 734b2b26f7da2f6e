// The scene's tools as a user uses them: sources added a moment apart, and every edit of the scene
// undone and redone (Ctrl+Z, Ctrl+Shift+Z) through the pop-up menu, the strokes and the Edit Source
// window.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "core/painter/WallMask.h"
#include "display/EditSourceWindow.h"
#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "display/tests/ShownWindow.h"
#include "interface/InterfaceDefs.h"
#include "interface/TextControl.h"
#include "testbase/Wait.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-SceneToolsTest";

// The view point of a cell at zoom 2.
BPoint At(int32_t column, int32_t row) {
    return BPoint(2 * column + 0.5f, 2 * row + 0.5f);
}

bool Pause(UserDriver& user, const Shown& shown) {
    return user.PressKey(shown.window, "Space") && user.WaitFor([&] {
        return WithTools(shown, [](WindowTools& t) { return t.Paused(); });
    });
}

bool OpenMenu(UserDriver& user, const Shown& shown, BPoint where) {
    if (!user.PressMouse(shown.view, where, B_SECONDARY_MOUSE_BUTTON) ||
        !user.ReleaseMouse(shown.view, where, B_SECONDARY_MOUSE_BUTTON))
        return false;
    return user.WaitFor([&] { return !user.ShownMenu().empty(); });
}

bool Choose(UserDriver& user, const Shown& shown, BPoint where,
            const std::vector<std::string>& labels) {
    return OpenMenu(user, shown, where) && user.ChooseMenuItem(labels);
}

// A cell of the medium's tension or friction plane, read under the medium semaphore: the
// window's lock is the pulse's for as long as a stroke lasts.
float PlaneAt(const Shown& shown, const float* plane, int32_t column, int32_t row) {
    acquire_sem(shown.milieu->mSem);
    const float value = plane[row * kPlaneSide + column];
    release_sem(shown.milieu->mSem);
    return value;
}

// A stroke with the primary button: the pulse is given time to see the press before the pointer
// moves, and the button goes up once the stroke shows in the medium at its end (or, where the
// medium does not show it, after a moment), and always goes up.
void Stroke(UserDriver& user, const Shown& shown, BPoint from, BPoint to,
            const std::function<bool()>& reachedEnd = {}) {
    ASSERT_TRUE(user.MoveMouse(shown.view, from));
    ASSERT_TRUE(user.PressMouse(shown.view, from, B_PRIMARY_MOUSE_BUTTON));
    snooze(200000);
    const bool moved = user.MoveMouse(shown.view, to);
    bool reached = true;
    if (reachedEnd)
        reached = moved && user.WaitFor(reachedEnd);
    else
        snooze(200000);
    ASSERT_TRUE(user.ReleaseMouse(shown.view, to, B_PRIMARY_MOUSE_BUTTON));
    EXPECT_TRUE(moved && reached);
    // The pulse has returned once the window takes the lock again.
    shown.window->Lock();
    shown.window->Unlock();
}

std::vector<float> ValuesOf(const Shown& shown) {
    acquire_sem(shown.milieu->mSem);
    std::vector<float> values(shown.milieu->mValeurs, shown.milieu->mValeurs + kPlaneCells);
    release_sem(shown.milieu->mSem);
    return values;
}

} // namespace

// Two sources of one period, the second added 13 tables after the first (a third of a period):
// the surface between them is its own mirror image about their mid-line, as one clock makes it.
// Counted from their own start, the second would lag by 117° and the picture would lean.
TEST(SceneTools, TwoSourcesAddedAMomentApartAreInPhase) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user); // 256 × 256, zoom 2, tension 1, friction 1
        ASSERT_TRUE(Pause(user, shown));
        const auto count = [&] {
            return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); });
        };
        ASSERT_TRUE(user.MoveMouse(shown.view, At(100, 128)));
        ASSERT_TRUE(user.PressKey(shown.window, "s"));
        ASSERT_TRUE(user.WaitFor([&] { return count() == 1; }));
        for (int32_t i = 0; i < 13; ++i) {
            const int64_t before = shown.milieu->mTableCount.load();
            ASSERT_TRUE(user.PressKey(shown.window, "n"));
            ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->mTableCount.load() > before; }));
        }
        ASSERT_TRUE(user.MoveMouse(shown.view, At(156, 128)));
        ASSERT_TRUE(user.PressKey(shown.window, "s"));
        ASSERT_TRUE(user.WaitFor([&] { return count() == 2; }));
        const int64_t added = shown.milieu->mTableCount.load();
        ASSERT_TRUE(user.PressKey(shown.window, "Space"));
        ASSERT_TRUE(
            user.WaitFor([&] { return shown.milieu->mTableCount.load() > added + 300; }, 60000000));
        ASSERT_TRUE(Pause(user, shown));
        const std::vector<float> values = ValuesOf(shown);
        double largest = 0, worst = 0;
        for (int32_t row = 88; row <= 168; ++row) {
            for (int32_t d = 0; d <= 40; ++d) {
                const float left = values[row * kPlaneSide + 128 - d];
                const float right = values[row * kPlaneSide + 128 + d];
                largest = std::max(largest, static_cast<double>(std::fabs(left)));
                worst = std::max(worst, static_cast<double>(std::fabs(left - right)));
            }
        }
        EXPECT_GT(largest, 0.1);
        EXPECT_LT(worst, 0.05 * largest) << "largest " << largest;
    });
    EXPECT_TRUE(ok);
}

namespace {

// What an edit changes: the scene, and the medium's tension and friction planes.
struct Snapshot {
    Scene scene;
    std::vector<float> tensions;
    std::vector<float> frictions;
    int32_t walls = 0;

    bool operator==(const Snapshot& other) const {
        return scene == other.scene && walls == other.walls &&
               std::memcmp(tensions.data(), other.tensions.data(), kPlaneCells * 4) == 0 &&
               std::memcmp(frictions.data(), other.frictions.data(), kPlaneCells * 4) == 0;
    }
};

Snapshot Take(const Shown& shown) {
    Snapshot snapshot;
    shown.window->Lock();
    snapshot.scene = shown.window->ShownScene();
    snapshot.walls = shown.window->Look().walls.Count();
    shown.window->Unlock();
    acquire_sem(shown.milieu->mSem);
    snapshot.tensions.assign(shown.milieu->mTensions, shown.milieu->mTensions + kPlaneCells);
    snapshot.frictions.assign(shown.milieu->mFrictions, shown.milieu->mFrictions + kPlaneCells);
    release_sem(shown.milieu->mSem);
    return snapshot;
}

BTextControl* FieldOf(BWindow* window, const char* name) {
    window->Lock();
    auto* field = dynamic_cast<BTextControl*>(window->FindView(name));
    window->Unlock();
    return field;
}

} // namespace

// Each kind of edit, one after the other while paused: a source added, a line source dragged, a
// source moved and edited (in its window, a value out of range refused first), a wall stroke, a
// paint stroke, a source removed, Clear (after a drop), Clear Walls, Clear Medium. Ctrl+Z takes
// the scene back through every state, one step at a time, and gives the waves back where Clear
// took them; Ctrl+Shift+Z goes forward again through the same states.
TEST(SceneTools, EveryEditUndoesAndRedoes) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        Shown shown = Show(user);
        ASSERT_TRUE(Pause(user, shown));
        const auto sources = [&] {
            return WithTools(shown, [](WindowTools& t) { return t.SourceCount(); });
        };
        const auto scene = [&] {
            shown.window->Lock();
            Scene copy = shown.window->ShownScene();
            shown.window->Unlock();
            return copy;
        };
        std::vector<Snapshot> states{Take(shown)};

        ASSERT_TRUE(user.MoveMouse(shown.view, At(60, 60)));
        ASSERT_TRUE(user.PressKey(shown.window, "s"));
        ASSERT_TRUE(user.WaitFor([&] { return sources() == 1; }));
        states.push_back(Take(shown));

        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Add Line Source"}));
        Stroke(user, shown, At(20, 200), At(20, 240));
        ASSERT_TRUE(user.WaitFor([&] { return sources() == 2; }));
        SceneSource line = scene().sources[1];
        EXPECT_EQ(line.kind, SourceKind::Line);
        EXPECT_EQ(line.x, 20);
        EXPECT_EQ(line.y, 200);
        EXPECT_EQ(line.x2, 20);
        EXPECT_EQ(line.y2, 240);
        states.push_back(Take(shown));

        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Move Sources"}));
        Stroke(user, shown, At(61, 60), At(81, 70));
        EXPECT_EQ(scene().sources[0].x, 80);
        EXPECT_EQ(scene().sources[0].y, 70);
        states.push_back(Take(shown));
        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Move Sources"}));

        ASSERT_TRUE(Choose(user, shown, At(82, 71), {"Edit Source\xe2\x80\xa6"}));
        BWindow* edit = nullptr;
        ASSERT_TRUE(user.WaitFor([&] {
            for (const WindowInfo& info : user.Windows())
                if (info.title == "Edit Source" && info.visible)
                    edit = user.WindowFor(info);
            return edit != nullptr;
        }));
        ASSERT_TRUE(user.Type(FieldOf(edit, "Period"), "3", Commit::LeaveField));
        ClearAlerts();
        ASSERT_TRUE(user.ClickLabel("Ok", edit));
        ASSERT_TRUE(user.WaitFor([&] { return !user.Alerts().empty(); }));
        EXPECT_EQ(user.Alerts()[0].text, "Period must be between 4 and 400");
        ASSERT_TRUE(user.Type(FieldOf(edit, "Period"), "25", Commit::LeaveField));
        ASSERT_TRUE(user.Type(FieldOf(edit, "Amplitude"), "1.2", Commit::LeaveField));
        ASSERT_TRUE(user.Type(FieldOf(edit, "Phase"), "45", Commit::LeaveField));
        // Return in the last field presses Ok, the dialog's default button.
        ASSERT_TRUE(user.Type(FieldOf(edit, "Speed X"), "0.25", Commit::Enter));
        ASSERT_TRUE(user.WaitFor([&] { return scene().sources[0].period == 25; }));
        const SceneSource edited = scene().sources[0];
        EXPECT_EQ(edited.amplitude, 1.2f);
        EXPECT_EQ(edited.phase, 45.0f);
        EXPECT_EQ(edited.vx, 0.25f);
        EXPECT_EQ(edited.vy, 0.0f);
        states.push_back(Take(shown));

        ASSERT_TRUE(user.PressKey(shown.window, "w"));
        Stroke(user, shown, At(150, 10), At(150, 60),
               [&] { return PlaneAt(shown, shown.milieu->mTensions, 150, 60) == 0.0f; });
        ASSERT_TRUE(user.PressKey(shown.window, "w"));
        EXPECT_TRUE(scene().IsWall(30, 150));
        states.push_back(Take(shown));

        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Paint Slow Medium"}));
        Stroke(user, shown, At(180, 180), At(220, 180),
               [&] { return PlaneAt(shown, shown.milieu->mTensions, 222, 180) == 0.5f; });
        EXPECT_EQ(scene().PaintedTension(180, 200), 0.5f);
        acquire_sem(shown.milieu->mSem);
        EXPECT_EQ(shown.milieu->mTensions[180 * kPlaneSide + 200], 0.5f);
        release_sem(shown.milieu->mSem);
        states.push_back(Take(shown));

        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Paint Absorber"}));
        Stroke(user, shown, At(180, 100), At(181, 100),
               [&] { return PlaneAt(shown, shown.milieu->mFrictions, 183, 100) == 0.95f; });
        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Paint Absorber"}));
        EXPECT_EQ(scene().PaintedFriction(100, 180), 0.95f);
        states.push_back(Take(shown));

        // Erase Medium with a brush of radius 5: the cells within 5 of the stroke get what the
        // window started with, the rest of the paint stays.
        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Brush Radius", "5 cells"}));
        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Erase Medium"}));
        Stroke(user, shown, At(200, 180), At(205, 180),
               [&] { return PlaneAt(shown, shown.milieu->mTensions, 210, 180) == 1.0f; });
        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Erase Medium"}));
        EXPECT_EQ(scene().PaintedTension(180, 195), Scene::kNotPainted);
        EXPECT_EQ(scene().PaintedTension(180, 210), Scene::kNotPainted);
        EXPECT_EQ(scene().PaintedTension(180, 194), 0.5f);
        EXPECT_EQ(scene().PaintedTension(180, 211), 0.5f);
        acquire_sem(shown.milieu->mSem);
        EXPECT_EQ(shown.milieu->mTensions[180 * kPlaneSide + 200], 1.0f);
        release_sem(shown.milieu->mSem);
        states.push_back(Take(shown));

        ASSERT_TRUE(Choose(user, shown, At(20, 220), {"Remove Source"}));
        ASSERT_TRUE(user.WaitFor([&] { return sources() == 1; }));
        states.push_back(Take(shown));

        // A drop, then Clear: the waves go, and come back with Undo.
        ASSERT_TRUE(user.PressMouse(shown.view, At(100, 150), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(150, 100) != 0.0f; }));
        ASSERT_TRUE(user.ReleaseMouse(shown.view, At(100, 150), B_PRIMARY_MOUSE_BUTTON));
        snooze(50000);
        const std::vector<float> dropped = ValuesOf(shown);
        ASSERT_TRUE(user.PressKey(shown.window, "c"));
        ASSERT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(150, 100) == 0.0f; }));
        states.push_back(Take(shown));
        const size_t cleared = states.size() - 1;

        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Clear Walls"}));
        ASSERT_TRUE(user.WaitFor([&] { return !scene().HasWalls(); }));
        states.push_back(Take(shown));
        ASSERT_TRUE(Choose(user, shown, At(10, 10), {"Clear Medium"}));
        ASSERT_TRUE(user.WaitFor([&] { return !scene().HasPaint(); }));
        states.push_back(Take(shown));
        EXPECT_EQ(WithTools(shown, [](WindowTools& t) { return t.Edits().UndoCount(); }),
                  static_cast<int32_t>(states.size() - 1));

        // Undone step by step, each state as it was.
        for (size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_TRUE(user.PressKey(shown.window, "z", B_CONTROL_KEY));
            // Clear changes no scene: its undo shows in the waves alone.
            if (i == cleared) {
                EXPECT_TRUE(user.WaitFor([&] { return ValuesOf(shown) == dropped; }));
            }
            ASSERT_TRUE(user.WaitFor([&] { return Take(shown) == states[i - 1]; }))
                << "undo to state " << i - 1;
        }
        // Nothing left to undo: the key does nothing.
        ASSERT_TRUE(user.PressKey(shown.window, "z", B_CONTROL_KEY));
        EXPECT_TRUE(Take(shown) == states[0]);
        EXPECT_EQ(ValuesOf(shown), dropped) << "undo touches no waves but Clear's";

        for (size_t i = 1; i < states.size(); ++i) {
            ASSERT_TRUE(user.PressKey(shown.window, "z", B_CONTROL_KEY | B_SHIFT_KEY));
            if (i == cleared) {
                EXPECT_TRUE(user.WaitFor([&] { return shown.milieu->Valeur(150, 100) == 0.0f; }));
            }
            ASSERT_TRUE(user.WaitFor([&] { return Take(shown) == states[i]; }))
                << "redo to state " << i;
        }
        EXPECT_EQ(shown.milieu->Valeur(150, 100), 0.0f);
    });
    EXPECT_TRUE(ok);
}

// The Edit Source window's fields, read as the panel reads its own: each out of its range, or
// not a number, gives that field's alert; the first bad field is the one named.
TEST(SceneTools, EditSourceFieldsAreHeldToTheirRanges) {
    const struct {
        const char* period;
        const char* amplitude;
        const char* phase;
        const char* speedX;
        const char* speedY;
        const char* error; // "" when accepted
    } cases[] = {
        {"25", "1.2", "45", "0.25", "-0.84", ""},
        {"4", "0.05", "-360", "0", "0.84", ""},
        {"3", "1", "0", "0", "0", "Period must be between 4 and 400"},
        {"401", "1", "0", "0", "0", "Period must be between 4 and 400"},
        {"forty", "1", "0", "0", "0", "Period must be between 4 and 400"},
        {"40", "0.01", "0", "0", "0", "Amplitude must be between 0.05 and 2"},
        {"40", "nan", "0", "0", "0", "Amplitude must be between 0.05 and 2"},
        {"40", "2.5", "0", "0", "0", "Amplitude must be between 0.05 and 2"},
        {"40", "1", "361", "0", "0", "Phase must be between -360 and 360"},
        {"40", "1", "0", "0.9", "0", "Speed X must be between -0.84 and 0.84"},
        {"40", "1", "0", "0", "-inf", "Speed Y must be between -0.84 and 0.84"},
        {"3", "9", "0", "0", "0", "Period must be between 4 and 400"},
    };
    SceneSource source{10, 20, 40};
    source.kind = SourceKind::Line;
    source.x2 = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.period) + " " + c.amplitude + " " + c.phase + " " + c.speedX +
                     " " + c.speedY);
        std::string error;
        const std::optional<SceneSource> read = EditSourceWindow::Read(
            source, c.period, c.amplitude, c.phase, c.speedX, c.speedY, &error);
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(read.has_value(), *c.error == '\0');
        if (read) {
            EXPECT_EQ(read->period, std::stoi(c.period));
            EXPECT_EQ(read->amplitude, std::stof(c.amplitude));
            EXPECT_EQ(read->vy, std::stof(c.speedY));
            EXPECT_EQ(read->kind, SourceKind::Line) << "the rest of the source is kept";
            EXPECT_EQ(read->x2, 30);
        }
    }
}
