// Drops made through the real mouse path: the user's press reaches the display server, the
// window's pulse reads it with GetMouse and writes the drop into the medium.
//
// The medium is frozen so that a drop's values can be read exactly: with tension 0 and friction
// 1 every velocity stays what it is and is added to its value each table, so where velocities
// are 0 the values never change. A drop sets its cells at rest, so they stay as it left them.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "app/AppDefs.h"
#include "app/Application.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-MouseTest";
constexpr int32_t kRadiusSquared = 225;

WindowSettings Frozen(int dimensionX, int dimensionY, int zoom) {
    WindowSettings settings{dimensionX, dimensionY, zoom};
    settings.tension = 1.0f;
    settings.friction = 1.0f;
    return settings;
}

// A window whose surface holds still: its propagation is held as the user's pause holds it,
// once the table in progress is over. (Tension 0 would hold it too, but makes every cell a
// wall, which drops leave at rest.)
OndaraWindow* FrozenWindow(int dimensionX, int dimensionY, int zoom) {
    OndaraWindow* window = MakeWindow(Frozen(dimensionX, dimensionY, zoom));
    window->Milieu().mUserPause.store(true);
    acquire_sem(window->Milieu().mSem);
    release_sem(window->Milieu().mSem);
    return window;
}

constexpr uint32_t kProbe = FourCC("prob");
constexpr bigtime_t kPulsePeriod = 10000;

// True when a message posted to the window is not taken within 200 ms: the window's thread is
// inside one long dispatch, which can only be the mouse view's pulse looping while the primary
// button is held. Any other dispatch ends within microseconds.
bool Busy(OndaraWindow* window) {
    window->PostMessage(kProbe);
    const bigtime_t end = system_time() + 200000;
    while (system_time() < end) {
        if (window->CountQueuedMessages() == 0)
            return false;
        snooze(1000);
    }
    return true;
}

bool PulseLoops(UserDriver& user, OndaraWindow* window) {
    return user.WaitFor([&] { return Busy(window); });
}

// The user keeps the buttons as they are for ten pulse periods; all along, the window's thread
// goes on taking messages, so no pulse stays in its loop.
void HoldWhilePulsesReturn(OndaraWindow* window) {
    const bigtime_t end = system_time() + 10 * kPulsePeriod;
    while (system_time() < end) {
        EXPECT_FALSE(Busy(window));
        snooze(kPulsePeriod / 2);
    }
}

// Returns once the window's thread is between two messages: any pulse loop has ended.
void WaitForPulseToReturn(OndaraWindow* window) {
    window->Lock();
    window->Unlock();
}

std::vector<float> Values(Milieu2D* milieu) {
    std::vector<float> values(kPlaneCells);
    for (int32_t y = 0; y < kPlaneSide; ++y)
        for (int32_t x = 0; x < kPlaneSide; ++x)
            values[y * kPlaneSide + x] = milieu->Valeur(y, x);
    return values;
}

// The cells (row, column) whose value differs between two readings.
std::set<std::pair<int32_t, int32_t>> Changed(const std::vector<float>& before,
                                              const std::vector<float>& after) {
    std::set<std::pair<int32_t, int32_t>> cells;
    for (int32_t i = 0; i < kPlaneCells; ++i)
        if (std::memcmp(&before[i], &after[i], sizeof(float)) != 0)
            cells.insert({i / kPlaneSide, i % kPlaneSide});
    return cells;
}

std::set<std::pair<int32_t, int32_t>> Disc(int32_t row, int32_t column) {
    std::set<std::pair<int32_t, int32_t>> cells;
    for (int32_t dy = -15; dy <= 15; ++dy)
        for (int32_t dx = -15; dx <= 15; ++dx)
            if (dx * dx + dy * dy <= kRadiusSquared)
                cells.insert({row + dy, column + dx});
    return cells;
}

// Zoom 2, view point (100.7, 50.2): the drop is centred on column 50, row 25. It replaces the
// values of its 709 cells with the Gaussian's and sets their velocities to 0; the cells around
// the disc keep theirs.
TEST(MouseDrop, PressDropsTheGaussianUnderThePointer) {
    constexpr int32_t kRow = 25;
    constexpr int32_t kColumn = 50;
    constexpr float kMarker = -0.25f;
    // Small enough to vanish when added to the marker, so the frozen values stay exact.
    constexpr float kVelocity = 1e-30f;
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = FrozenWindow(128, 64, 2);
        Milieu2D* milieu = &window->Milieu();
        acquire_sem(milieu->mSem);
        for (int32_t y = kRow - 15; y <= kRow + 15; ++y) {
            for (int32_t x = kColumn - 15; x <= kColumn + 15; ++x) {
                milieu->SetValeur(y, x, kMarker);
                milieu->mVitesses[y * kPlaneSide + x] = kVelocity;
            }
        }
        release_sem(milieu->mSem);

        AuxView* view = MouseViewOf(window);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        ASSERT_TRUE(user.PressMouse(view, BPoint(100.7f, 50.2f), B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return milieu->Valeur(kRow, kColumn) == 0.7f; }));
        ASSERT_TRUE(user.ReleaseMouse(view, BPoint(100.7f, 50.2f), B_PRIMARY_MOUSE_BUTTON));
        WaitForPulseToReturn(window);

        struct Worked {
            int32_t dx, dy;
            float value, tolerance;
        };
        const Worked worked[] = {
            {0, 0, 0.7f, 0.0f},       {1, 0, 0.6878f, 5e-5f},     {0, -2, 0.6525f, 5e-5f},
            {3, 4, 0.4511f, 5e-5f},   {-5, 0, 0.4511f, 5e-5f},    {0, 8, 0.2273f, 5e-5f},
            {6, -8, 0.1207f, 5e-5f},  {15, 0, 0.01341f, 5e-6f},   {0, -15, 0.01341f, 5e-6f},
            {9, 12, 0.01341f, 5e-6f}, {-12, -9, 0.01341f, 5e-6f},
        };
        for (const Worked& w : worked)
            EXPECT_NEAR(milieu->Valeur(kRow + w.dy, kColumn + w.dx), w.value, w.tolerance)
                << "offset (" << w.dx << ", " << w.dy << ")";
        EXPECT_EQ(milieu->Valeur(kRow, kColumn), 0.7f);
        // Squared distance 226: just outside.
        EXPECT_EQ(milieu->Valeur(kRow + 1, kColumn + 15), kMarker);
        EXPECT_EQ(milieu->Valeur(kRow - 15, kColumn - 1), kMarker);
        // Rows and columns are not swapped: row 50, column 25 was never touched.
        EXPECT_EQ(milieu->Valeur(kColumn, kRow), 0.0f);

        int32_t written = 0;
        int32_t wrongVelocities = 0;
        acquire_sem(milieu->mSem);
        for (int32_t y = kRow - 15; y <= kRow + 15; ++y) {
            for (int32_t x = kColumn - 15; x <= kColumn + 15; ++x) {
                const int32_t dx = x - kColumn;
                const int32_t dy = y - kRow;
                const bool inDisc = dx * dx + dy * dy <= kRadiusSquared;
                const float value = milieu->Valeur(y, x);
                written += value != kMarker;
                EXPECT_EQ(value > 0.0f, inDisc) << "row " << y << " column " << x;
                // Equal distances, equal bits.
                if (inDisc) {
                    EXPECT_EQ(value, milieu->Valeur(kRow + dx, kColumn + dy));
                }
                wrongVelocities +=
                    milieu->mVitesses[y * kPlaneSide + x] != (inDisc ? 0.0f : kVelocity);
            }
        }
        release_sem(milieu->mSem);
        EXPECT_EQ(written, 709);
        EXPECT_EQ(wrongVelocities, 0);

        // The propagation was paused only for the drop: let go by the user, it runs.
        EXPECT_EQ(milieu->mPause.load(), 1);
        milieu->mUserPause.store(false);
        const int64_t tables = milieu->mTableCount.load();
        EXPECT_TRUE(user.WaitFor([&] { return milieu->mTableCount.load() > tables + 5; }));
    });
    EXPECT_TRUE(ok);
}

// Scenario: the user holds the button still for half a second: a drop every 10 ms, never
// faster, and not much slower (a drop takes microseconds).
TEST(MouseDrop, HeldStillItDropsEveryTenMilliseconds) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = FrozenWindow(128, 64, 2);
        AuxView* view = MouseViewOf(window);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        const BPoint where(100.7f, 50.2f);
        ASSERT_TRUE(user.PressMouse(view, where, B_PRIMARY_MOUSE_BUTTON));
        ASSERT_TRUE(user.WaitFor([&] { return view->mDropCount.load() > 0; }));
        const int64_t first = view->mDropCount.load();
        const bigtime_t start = system_time();
        snooze(50 * kPulsePeriod); // the user's hold, not a wait for something
        const int64_t drops = view->mDropCount.load() - first;
        const bigtime_t held = system_time() - start;
        ASSERT_TRUE(user.ReleaseMouse(view, where, B_PRIMARY_MOUSE_BUTTON));
        WaitForPulseToReturn(window);
        const int64_t periods = held / kPulsePeriod;
        EXPECT_LE(drops, periods + 1) << "in " << held << " us";
        EXPECT_GE(drops, periods * 6 / 10) << "in " << held << " us";
        RecordProperty("drops_per_100ms", std::to_string(drops * 100000.0 / held));
    });
    EXPECT_TRUE(ok);
}

// The margin is that of the 512 × 512 plane: centres 16..496 drop, 15 and 497 do not, and the
// pulse keeps polling while the button stays down there.
TEST(MouseDrop, MarginOfThePlane) {
    struct Case {
        BPoint where;
        bool drops;
        int32_t first, last; // rows and columns written
        int32_t row, column;
    };
    const Case cases[] = {
        {BPoint(16.5f, 16.5f), true, 1, 31, 16, 16},
        // The fixed edge (509 is the last interior cell) and what lies beyond stay at rest.
        {BPoint(496.5f, 496.5f), true, 481, 509, 496, 496},
        {BPoint(15.9f, 200.5f), false, 0, 0, 200, 15},
        {BPoint(497.2f, 200.5f), false, 0, 0, 200, 497},
    };
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = FrozenWindow(510, 510, 1);
        Milieu2D* milieu = &window->Milieu();
        AuxView* view = MouseViewOf(window);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));

        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "column " << c.column << " row " << c.row);
            const std::vector<float> before = Values(milieu);
            ASSERT_TRUE(user.PressMouse(view, c.where, B_PRIMARY_MOUSE_BUTTON));
            if (c.drops)
                ASSERT_TRUE(user.WaitFor([&] { return milieu->Valeur(c.row, c.column) == 0.7f; }));
            else
                ASSERT_TRUE(PulseLoops(user, window));
            ASSERT_TRUE(user.ReleaseMouse(view, c.where, B_PRIMARY_MOUSE_BUTTON));
            WaitForPulseToReturn(window);

            const auto changed = Changed(before, Values(milieu));
            if (!c.drops) {
                EXPECT_TRUE(changed.empty());
                continue;
            }
            auto moving = Disc(c.row, c.column);
            std::erase_if(moving,
                          [](const auto& cell) { return cell.first > 509 || cell.second > 509; });
            EXPECT_EQ(changed, moving);
            int32_t low = 511, high = 0;
            for (const auto& [row, column] : changed) {
                low = std::min({low, row, column});
                high = std::max({high, row, column});
            }
            EXPECT_EQ(low, c.first);
            EXPECT_EQ(high, c.last);
        }
    });
    EXPECT_TRUE(ok);
}

// Only the primary button alone drops: the secondary button, or both together, make the pulse
// return at once without a drop.
TEST(MouseDrop, OtherButtonsMakeNoDrop) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = FrozenWindow(128, 64, 2);
        Milieu2D* milieu = &window->Milieu();
        AuxView* view = MouseViewOf(window);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        const std::vector<float> before = Values(milieu);
        const BPoint where(100.7f, 50.2f);

        ASSERT_TRUE(user.PressMouse(view, where, B_SECONDARY_MOUSE_BUTTON));
        HoldWhilePulsesReturn(window);
        EXPECT_TRUE(Changed(before, Values(milieu)).empty());

        ASSERT_TRUE(user.PressMouse(view, where, B_PRIMARY_MOUSE_BUTTON));
        HoldWhilePulsesReturn(window);
        EXPECT_TRUE(Changed(before, Values(milieu)).empty());
        EXPECT_EQ(milieu->mPause.load(), 1);

        // The primary button left alone: now it drops.
        ASSERT_TRUE(user.ReleaseMouse(view, where, B_SECONDARY_MOUSE_BUTTON));
        EXPECT_TRUE(user.WaitFor([&] { return milieu->Valeur(25, 50) == 0.7f; }));
        ASSERT_TRUE(user.ReleaseMouse(view, where, B_PRIMARY_MOUSE_BUTTON));
        WaitForPulseToReturn(window);
        EXPECT_EQ(Changed(before, Values(milieu)), Disc(25, 50));
    });
    EXPECT_TRUE(ok);
}

// The pointer may be anywhere while the button is held, far outside the window included.
TEST(MouseDrop, CellUnderIsDefinedForEveryCoordinate) {
    struct Case {
        float coordinate;
        int32_t zoom;
        int32_t cell;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {100.7f, 2, 50},
        {50.2f, 2, 25},
        {33.99f, 2, 16},
        {-0.9f, 1, 0}, // truncated toward zero
        {-33.5f, 2, -16},
        {2147483520.0f, 1, 2147483520}, // the largest float below 2^31
        {1e30f, 1, INT32_MAX},
        {infinity, 2, INT32_MAX / 2},
        {-1e30f, 3, INT32_MIN / 3},
        {-infinity, 1, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuxView::CellUnder(c.coordinate, c.zoom), c.cell)
            << c.coordinate << " at zoom " << c.zoom;
}

} // namespace
