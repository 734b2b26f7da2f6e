// Slow motion as a user asks for it, from the keys and the Speed menu, timed against the full
// pace. Run alone (SERIAL): the rates are the program's own pace on this machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "interface/InterfaceDefs.h"
#include "testbase/Wait.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-SpeedTest";

bool Choose(UserDriver& user, AuxView* view, BPoint where, const std::vector<std::string>& labels) {
    if (!user.PressMouse(view, where, B_SECONDARY_MOUSE_BUTTON) ||
        !user.ReleaseMouse(view, where, B_SECONDARY_MOUSE_BUTTON) ||
        !user.WaitFor([&] { return !user.ShownMenu().empty(); }))
        return false;
    return user.ChooseMenuItem(labels);
}

} // namespace

// − and + step through Full, 1/2, 1/4, 1/10 and 1/30 of the medium's pace, and so does the
// Speed menu: each step's table rate is the full rate (measured just before and after it, so that
// both see the same machine) divided by its number, within 20 %.
TEST(Speed, StepsGiveTheRatesTheyName) {
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        // A small grid: the pace, not the table, sets the rate, even in a sanitizer's build.
        WindowSettings small;
        small.dimensionX = 64;
        small.dimensionY = 64;
        OndaraWindow* window = MakeWindow(small);
        AuxView* view = MouseViewOf(window);
        Milieu2D* milieu = &window->Milieu();
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        const auto slowDown = [&] {
            window->Lock();
            const int32_t value = view->Tools().SlowDown();
            window->Unlock();
            return value;
        };
        for (const int32_t expected : {2, 4, 10, 30, 30}) {
            ASSERT_TRUE(user.PressKey(window, "-"));
            ASSERT_TRUE(user.WaitFor([&] { return slowDown() == expected; }));
            EXPECT_EQ(milieu->mSlowDown.load(), expected);
        }
        for (const int32_t expected : {10, 4, 2, 1, 1}) {
            ASSERT_TRUE(user.PressKey(window, "+"));
            ASSERT_TRUE(user.WaitFor([&] { return slowDown() == expected; }));
        }
        EXPECT_EQ(milieu->mSlowDown.load(), 1);

        const auto rate = [&](bigtime_t during) {
            snooze(50000); // the interval in progress ends at the old pace
            const int64_t before = milieu->mTableCount.load();
            const bigtime_t start = system_time();
            snooze(during);
            const int64_t tables = milieu->mTableCount.load() - before;
            return static_cast<double>(tables) * 1e6 / static_cast<double>(system_time() - start);
        };
        const auto choose = [&](const char* label, int32_t expected) {
            return Choose(user, view, BPoint(20, 20), {"Speed", label}) &&
                   user.WaitFor([&] { return slowDown() == expected; });
        };
        const std::pair<const char*, int32_t> steps[] = {
            {"1/2", 2}, {"1/4", 4}, {"1/10", 10}, {"1/30", 30}};
        for (const auto& [label, divisor] : steps) {
            ASSERT_TRUE(choose("Full", 1));
            const double before = rate(300000);
            ASSERT_GT(before, 20);
            ASSERT_TRUE(choose(label, divisor));
            // Some 30 tables at least.
            const double slowed = rate(std::max<bigtime_t>(300000, 30e6 * divisor / before));
            ASSERT_TRUE(choose("Full", 1));
            const double full = (before + rate(300000)) / 2;
            EXPECT_NEAR(slowed, full / divisor, 0.2 * full / divisor) << label;
        }
    });
    EXPECT_TRUE(ok);
}
