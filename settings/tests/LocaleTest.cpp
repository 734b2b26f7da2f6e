// The panel started in a locale whose decimal mark is a comma, as a German or French desktop
// starts it: numbers in the fields and in the debug lines are still read and written with '.'.

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Messenger.h"
#include "interface/TextControl.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/tests/PanelTestSupport.h"
#include "support/Entry.h"

using namespace ondara_testing;

namespace {

constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Sets LC_ALL in the environment before the application starts, and the process locale from
// it as Qt does when it starts (an application made by an earlier test of this process may
// have done so already); puts back what was there afterwards.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* before = std::getenv("LC_ALL"))
            mBefore = before;
        setenv("LC_ALL", kCommaLocale, 1);
        std::setlocale(LC_ALL, "");
    }
    void TearDown() override {
        if (mBefore)
            setenv("LC_ALL", mBefore->c_str(), 1);
        else
            unsetenv("LC_ALL");
        std::setlocale(LC_ALL, "C");
    }

    std::optional<std::string> mBefore;
};

bool HasLine(const ConsoleRecorder& console, const std::string& sender, const std::string& text) {
    for (const ConsoleLine& line : console.Lines())
        if (line.sender == sender && line.text == text)
            return true;
    return false;
}

} // namespace

TEST_F(CommaLocale, FieldsAndDebugLinesUseThePoint) {
    PictureFolder folder;
    std::string picture = folder.Picture("two.png", 2, 2);
    ASSERT_FALSE(picture.empty());
    ConsoleRecorder console;
    ASSERT_TRUE(console.IsListening());

    OndaraSettingsApp app;
    // The locale must really be in force, or this test proves nothing (Debian's locales-all
    // provides it).
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << kCommaLocale << " is not installed";
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        auto shows = [&](BTextControl* field, const char* text) {
            return user.WaitFor([&] { return user.Text(field) == text; });
        };
        EXPECT_TRUE(shows(panel->TensionValueField(), "1.000000"))
            << user.Text(panel->TensionValueField());
        EXPECT_TRUE(shows(panel->FrictionValueField(), "1.000000"));

        struct Typed {
            BTextControl* field;
            const char* text;
            float SimulationSettings::*setting;
            float stored;
            const char* shown;
        };
        const Typed typed[] = {
            {panel->TensionValueField(), "1.5", &SimulationSettings::tensionConstant, 1.5f,
             "1.500000"},
            {panel->FrictionValueField(), "0.5", &SimulationSettings::frictionConstant, 0.5f,
             "0.500000"},
            // The comma is not a decimal mark: what follows the number is ignored, as always.
            {panel->TensionValueField(), "1,75", &SimulationSettings::tensionConstant, 1.0f,
             "1.000000"},
        };
        for (const Typed& t : typed) {
            SCOPED_TRACE(t.text);
            ASSERT_TRUE(user.Type(t.field, t.text, Commit::LeaveField));
            EXPECT_TRUE(user.WaitFor([&] { return ReadSettings(panel).*t.setting == t.stored; }))
                << ReadSettings(panel).*t.setting;
            EXPECT_TRUE(shows(t.field, t.shown)) << user.Text(t.field);
        }
        EXPECT_TRUE(user.Alerts().empty());

        // The picture's rectangle line, from the panel's channel.
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(picture.c_str(), &ref), B_OK);
        BMessage report(B_REFS_RECEIVED);
        report.AddRef("refs", &ref);
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&report), B_OK);
        EXPECT_TRUE(user.WaitFor([&] {
            return HasLine(console, "test",
                           "Rectangle: Left = 0.00 Top = 0.00 Right = 1.00 Bottom = 1.00");
        }));

        // A formatted float of the propagation thread: 255 × 255 interior cells per table. Its
        // first report comes after 200 tables, which a sanitized build on a loaded machine may
        // take longer than the usual deadline to run.
        ASSERT_NE(Restart(user, panel), nullptr);
        constexpr bigtime_t kFirstReport = 60000000;
        EXPECT_TRUE(user.WaitFor(
            [&] { return HasLine(console, "Ondara", "Calcul 65025.000000 Cellules/Table"); },
            kFirstReport));
    });
    EXPECT_TRUE(ran);
}
