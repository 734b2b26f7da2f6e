// The panel's commands as the user gives them: typed values parsed, tested and shown again in
// their stored form; radio pairs switching their own setting only; codes no one sends ignored.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Messenger.h"
#include "interface/Button.h"
#include "interface/RadioButton.h"
#include "interface/TextControl.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelCodes.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

namespace {

// The four alert texts are compared with the panel's alerts character for character, so a change
// of wording in the panel has to be made here as well.
constexpr const char* kTensionAlert = "Tension constant must be between 0 and 2";
constexpr const char* kFrictionAlert = "Friction constant have to be between 0 and 1";
constexpr const char* kZoomAlert = "Zoom must be between 1 and 16";
constexpr const char* kDimensionsAlert = "Dimensions have to be between 0 and 510";

// The order is part of the tests: an enumerator's value is the index of its text in ExpectedTexts
// and ShownTexts. Field::Zoom is 4 and picks the fifth text, so moving an enumerator without
// moving the matching lines in both functions would compare one field with another's value.
enum class Field { Tension, Friction, DimensionX, DimensionY, Zoom };

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when Field grows. The nullptr at the end is reached only by a value that matches none of the
// cases.
BTextControl* FieldOf(OndaraSettingsWindow* panel, Field field) {
    switch (field) {
    case Field::Tension:
        return panel->TensionValueField();
    case Field::Friction:
        return panel->FrictionValueField();
    case Field::DimensionX:
        return panel->DimensionXField();
    case Field::DimensionY:
        return panel->DimensionYField();
    case Field::Zoom:
        return panel->ZoomField();
    }
    return nullptr;
}

// The five texts RefreshTextViews writes for these settings.
std::vector<std::string> ExpectedTexts(const SimulationSettings& s) {
    // An int needs at most 11 characters and the floats stored in these tests need 8, as in
    // "0.000100", so 32 bytes leave room. snprintf would cut a longer text instead of writing past
    // the row.
    char buffer[5][32];
    // "%f" writes six decimals, which is why 0.0001 is expected back as "0.000100" and 2 as
    // "2.000000". Two floats that differ further down give the same text, so equal texts alone do
    // not prove equal settings.
    std::snprintf(buffer[0], sizeof buffer[0], "%f", static_cast<double>(s.tensionConstant));
    std::snprintf(buffer[1], sizeof buffer[1], "%f", static_cast<double>(s.frictionConstant));
    std::snprintf(buffer[2], sizeof buffer[2], "%d", s.dimensionX);
    std::snprintf(buffer[3], sizeof buffer[3], "%d", s.dimensionY);
    std::snprintf(buffer[4], sizeof buffer[4], "%d", s.zoom);
    return {buffer[0], buffer[1], buffer[2], buffer[3], buffer[4]};
}

// Reads what the user sees, in the order of Field, so that the result can be compared with
// ExpectedTexts as a whole. The fields are read one after another and not as one snapshot; call it
// once the panel has finished its refresh.
std::vector<std::string> ShownTexts(UserDriver& user, OndaraSettingsWindow* panel) {
    std::vector<std::string> texts;
    for (Field f :
         {Field::Tension, Field::Friction, Field::DimensionX, Field::DimensionY, Field::Zoom})
        texts.push_back(user.Text(FieldOf(panel, f)));
    return texts;
}

// One value typed into one field and what must follow. Since the cases share a panel, a row's
// result is the starting point of the later rows for that field, and inserting or moving an
// accepted row changes what the refused rows after it must show.
struct TextCase {
    Field field;
    const char* typed;
    const char* alert; // nullptr: accepted
    // For a refused value this is the value stored earlier: "3" typed into Tension after "0.0001"
    // was accepted must leave "0.000100" in the field, not "3".
    const char* shownAfter;
};

// Each case starts from what the cases before it stored.
const std::vector<TextCase> kTextCases = {
    {Field::Tension, "1.5", nullptr, "1.500000"},
    {Field::Tension, "2", nullptr, "2.000000"},
    {Field::Tension, "0.0001", nullptr, "0.000100"},
    {Field::Tension, "0", kTensionAlert, "0.000100"},
    {Field::Tension, "2.0001", kTensionAlert, "0.000100"},
    {Field::Tension, "3", kTensionAlert, "0.000100"},
    {Field::Tension, "-0.5", kTensionAlert, "0.000100"},
    {Field::Tension, "abc", kTensionAlert, "0.000100"},
    {Field::Tension, "", kTensionAlert, "0.000100"},
    {Field::Tension, "nan", kTensionAlert, "0.000100"},
    {Field::Tension, "  0.25xyz", nullptr, "0.250000"},
    // Past the range of a 32-bit float: refused, not taken as infinity or zero.
    {Field::Tension, "1e300", kTensionAlert, "0.250000"},
    {Field::Tension, "-1e300", kTensionAlert, "0.250000"},
    {Field::Tension, "1e-50", kTensionAlert, "0.250000"},
    {Field::Friction, "0", kFrictionAlert, "1.000000"},
    {Field::Friction, "1.5", kFrictionAlert, "1.000000"},
    {Field::Friction, "0.5", nullptr, "0.500000"},
    {Field::Friction, "1", nullptr, "1.000000"},
    {Field::Friction, "x1", kFrictionAlert, "1.000000"},
    {Field::Friction, "1e-46", kFrictionAlert, "1.000000"},
    {Field::Zoom, "0", kZoomAlert, "2"},
    {Field::Zoom, "17", kZoomAlert, "2"},
    {Field::Zoom, "16", nullptr, "16"},
    {Field::Zoom, "1", nullptr, "1"},
    {Field::Zoom, "12px", nullptr, "12"},
    // Wider than 32 bits: out of range, not cut to the low bits (2^32 + 16 would read as 16,
    // -(2^32 - 1) as 1).
    {Field::Zoom, "4294967312", kZoomAlert, "12"},
    {Field::Zoom, "-4294967295", kZoomAlert, "12"},
    {Field::Zoom, "18446744073709551617", kZoomAlert, "12"},
    {Field::Zoom, "-1", kZoomAlert, "12"},
    {Field::Zoom, "", kZoomAlert, "12"},
    {Field::DimensionX, "3", kDimensionsAlert, "256"},
    {Field::DimensionX, "511", kDimensionsAlert, "256"},
    {Field::DimensionX, "-1", kDimensionsAlert, "256"},
    {Field::DimensionX, "0", kDimensionsAlert, "256"},
    {Field::DimensionX, "2147483648", kDimensionsAlert, "256"},
    {Field::DimensionX, "4294967300", kDimensionsAlert, "256"},
    {Field::DimensionX, "abc", kDimensionsAlert, "256"},
    {Field::DimensionX, "510", nullptr, "510"},
    {Field::DimensionX, "4", nullptr, "4"},
    {Field::DimensionY, "511", kDimensionsAlert, "256"},
    {Field::DimensionY, "4", nullptr, "4"},
    {Field::DimensionY, "510", nullptr, "510"},
    {Field::DimensionY, "-4", kDimensionsAlert, "510"},
    {Field::DimensionY, "4294967306", kDimensionsAlert, "510"},
};

} // namespace

// Runs the whole table in one window. The ASSERT macros inside the lambda leave the lambda only,
// which ends the table at the first case that cannot go on, because the rows after it rely on its
// result. The outcome of RunScenario is tested separately at the end.
TEST(PanelCommands, TypedValuesAreTestedStoredAndShownInTheirStoredForm) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        for (const TextCase& c : kTextCases) {
            SCOPED_TRACE(std::string("typed \"") + c.typed + "\" into " +
                         user.Label(FieldOf(panel, c.field)));
            // Both snapshots must be taken before typing. Alerts from earlier rows stay in the
            // record, so a new one is recognised by the count growing from alertsBefore and not by
            // the list being non-empty.
            SimulationSettings before = ReadSettings(panel);
            size_t alertsBefore = CountAlerts(user);
            BTextControl* field = FieldOf(panel, c.field);
            ASSERT_TRUE(user.Type(field, c.typed, Commit::LeaveField));
            if (c.alert != nullptr) {
                // Waiting for the count to rise comes first, as the alert appears some time after
                // the commit. The exact size is then asserted so that a second alert for the same
                // value fails, and so that back() is sure to be this row's alert.
                ASSERT_TRUE(WaitForAlerts(user, alertsBefore + 1));
                std::vector<AlertRecord> alerts = user.Alerts();
                ASSERT_EQ(alerts.size(), alertsBefore + 1);
                EXPECT_EQ(alerts.back().title, "Error");
                EXPECT_EQ(alerts.back().text, c.alert);
                EXPECT_EQ(alerts.back().buttons, std::vector<std::string>{"Ok"});
            }
            // An accepted value is stored (the typed text may already read as the stored form,
            // so the field alone does not tell that the command ran); then the refresh puts the
            // stored value in the field.
            const size_t index = static_cast<size_t>(c.field);
            // For a refused value this holds at once, since the stored value does not move; there
            // the alert awaited above is what shows that the command has run.
            ASSERT_TRUE(user.WaitFor(
                [&] { return ExpectedTexts(ReadSettings(panel))[index] == c.shownAfter; }));
            // The field is awaited separately from the setting because the refresh follows the
            // store. In a refused row this is the step that sees the typed text go: "abc" has to
            // give way to "0.000100".
            ASSERT_TRUE(user.WaitFor([&] { return user.Text(field) == c.shownAfter; }))
                << "shows " << user.Text(field);
            SimulationSettings after = ReadSettings(panel);
            // All five fields are compared, not just the one typed into, so a refresh that skipped
            // a field or wrote a value into the wrong one is noticed.
            EXPECT_EQ(ShownTexts(user, panel), ExpectedTexts(after));
            if (c.alert != nullptr) {
                // The settings are compared as values and in full, so a refused text may not
                // change another setting either, nor shift a float by less than the six decimals
                // that the texts show.
                EXPECT_EQ(before, after);
            } else {
                // Counted after both waits, when the command and its refresh are done; counting
                // right after the typing could miss an alert that was still on its way.
                EXPECT_EQ(CountAlerts(user), alertsBefore);
                EXPECT_EQ(ExpectedTexts(after)[index], c.shownAfter);
            }
        }
        // The last accepted row of each field decides these values: "  0.25xyz" for tension, "1"
        // for friction, "12px" for zoom, "4" for X and "510" for Y. They show that the rows for
        // one field left the results of the others alone.
        SimulationSettings last = ReadSettings(panel);
        EXPECT_FLOAT_EQ(last.tensionConstant, 0.25f);
        EXPECT_FLOAT_EQ(last.frictionConstant, 1.0f);
        EXPECT_EQ(last.zoom, 12);
        EXPECT_EQ(last.dimensionX, 4);
        EXPECT_EQ(last.dimensionY, 510);
    });
    EXPECT_TRUE(ran);
}

TEST(PanelCommands, ACommitRewritesTheOtherFieldsAndDropsTheirUncommittedEdits) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // This edit is committed and must outlive the later rewrite. 1.25 differs from the default
        // of 1, so the final comparison can tell a kept value from a reset one.
        ASSERT_TRUE(user.Type(panel->TensionValueField(), "1.25", Commit::LeaveField));
        ASSERT_TRUE(
            user.WaitFor([&] { return user.Text(panel->TensionValueField()) == "1.250000"; }));
        // An edit is uncommitted while its field keeps the focus; the commit of another field
        // then reaches the panel as that field's message.
        ASSERT_TRUE(user.Type(panel->ZoomField(), "7", Commit::None));
        // Makes sure that the field really shows the uncommitted text; without this, the "2"
        // awaited below might have been there all along.
        ASSERT_EQ(user.Text(panel->ZoomField()), "7");
        // Stands for a commit of the X field without moving the focus, which would commit the zoom
        // as well. The X field still holds "256", so the command stores the same number again, and
        // the refresh that follows writes the stored zoom of 2 over the typed "7".
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(kDimensionX), B_OK);
        EXPECT_TRUE(user.WaitFor([&] { return user.Text(panel->ZoomField()) == "2"; }))
            << user.Text(panel->ZoomField());
        SimulationSettings settings = ReadSettings(panel);
        EXPECT_EQ(settings.zoom, 2);
        EXPECT_EQ(settings.dimensionX, 256);
        // The list is in the order of Field. Tension keeps its committed 1.25 while the other four
        // are back at, or still at, their defaults.
        EXPECT_EQ(ShownTexts(user, panel),
                  (std::vector<std::string>{"1.250000", "1.000000", "256", "256", "2"}));
        EXPECT_TRUE(user.Alerts().empty());
    });
    EXPECT_TRUE(ran);
}

TEST(PanelCommands, RadioPairsSwitchOnlyTheirOwnSetting) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    // A radio button, the other button of its pair, and the one change its click may make. The
    // buttons are given as functions, so they are looked up when a case runs and not when the
    // table is built.
    struct RadioCase {
        const char* what;
        std::function<BRadioButton*()> radio;
        std::function<BRadioButton*()> partner;
        // Sets in a copy of the settings what the click must store.
        std::function<void(SimulationSettings&)> store;
    };
    using S = SimulationSettings;
    // The order makes every click a real change. The panel starts with both constants and the
    // colour scale, so the first three cases switch away and the last three switch back. It also
    // mixes the states: "tension constant" is clicked while the friction map and the translucent
    // image are still chosen.
    const std::vector<RadioCase> cases = {
        {"tension map", [&] { return panel->TensionMapRadio(); },
         [&] { return panel->TensionConstantRadio(); },
         [](S& s) { s.tensionSource = ValueSource::Map; }},
        {"friction map", [&] { return panel->FrictionMapRadio(); },
         [&] { return panel->FrictionConstantRadio(); },
         [](S& s) { s.frictionSource = ValueSource::Map; }},
        {"translucent", [&] { return panel->TranslucentRadio(); },
         [&] { return panel->ColorScaleRadio(); },
         [](S& s) { s.renderingMode = RenderingMode::TranslucentImage; }},
        {"tension constant", [&] { return panel->TensionConstantRadio(); },
         [&] { return panel->TensionMapRadio(); },
         [](S& s) { s.tensionSource = ValueSource::Constant; }},
        {"colour scale", [&] { return panel->ColorScaleRadio(); },
         [&] { return panel->TranslucentRadio(); },
         [](S& s) { s.renderingMode = RenderingMode::ColorScale; }},
        {"friction constant", [&] { return panel->FrictionConstantRadio(); },
         [&] { return panel->FrictionMapRadio(); },
         [](S& s) { s.frictionSource = ValueSource::Constant; }},
    };
    bool ran = RunScenario(app, [&](UserDriver& user) {
        std::vector<BRadioButton*> all{panel->TensionConstantRadio(),  panel->TensionMapRadio(),
                                       panel->FrictionConstantRadio(), panel->FrictionMapRadio(),
                                       panel->ColorScaleRadio(),       panel->TranslucentRadio()};
        for (const RadioCase& c : cases) {
            SCOPED_TRACE(c.what);
            SimulationSettings before = ReadSettings(panel);
            // Holds the shown values in the order of all, so that index i means the same button in
            // both vectors when they are compared after the click.
            std::vector<int32_t> shownBefore;
            for (BRadioButton* radio : all)
                shownBefore.push_back(user.ShownValue(radio));
            ASSERT_TRUE(user.Click(c.radio()));
            SimulationSettings expected = before;
            // The expectation is the state before the click with one member changed. Comparing
            // whole settings therefore also catches a click that reaches into another pair or
            // changes the map slot.
            c.store(expected);
            ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel) == expected; }));
            SimulationSettings after = ReadSettings(panel);
            EXPECT_EQ(after, expected);
            EXPECT_EQ(user.ShownValue(c.radio()), 1);
            EXPECT_EQ(user.ShownValue(c.partner()), 0);
            // The clicked button and its partner were tested above; the other four must show what
            // they showed before, whichever of them was on.
            for (size_t i = 0; i < all.size(); i++)
                if (all[i] != c.radio() && all[i] != c.partner()) {
                    EXPECT_EQ(user.ShownValue(all[i]), shownBefore[i]) << user.Label(all[i]);
                }
            // Choosing a map source shows no file panel.
            EXPECT_FALSE(user.FilePanelShowing());
        }
    });
    EXPECT_TRUE(ran);
}

TEST(PanelCommands, CodesNoOneSendsChangeNothing) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    // Set up before the scenario starts, so that no line printed by the panel during it is missed.
    ConsoleRecorder console;
    ASSERT_TRUE(console.IsListening());
    bool ran = RunScenario(app, [&](UserDriver& user) {
        SimulationSettings before = ReadSettings(panel);
        std::array<uint32_t, 256> tableBefore = ReadColorTable(panel);
        std::vector<std::string> textsBefore = ShownTexts(user, panel);
        size_t windowsBefore = user.Windows().size();
        BMessenger messenger(nullptr, panel);
        for (uint32_t code :
             {kRetiredLtmp, kRetiredBmam, kRetiredLbmp, kRetiredLfmp, FourCC("zzzz")}) {
            BMessage message(code);
            // Carries the same "be:value" field as a real colour message, with a value other than
            // zero, so a code wrongly handled as a colour would show up in the settings, the table
            // or the console lines.
            message.AddInt32("be:value", 0x12345600);
            ASSERT_EQ(messenger.SendMessage(&message), B_OK);
        }
        // A colour with its value is handled after them: its line marks that they are done.
        BMessage marker(kColorPicked1);
        // Zero is what the first colour already is by default, so the marker itself leaves the
        // settings and the table as they were and the comparisons with the snapshots stay valid.
        marker.AddInt32("be:value", 0);
        ASSERT_EQ(messenger.SendMessage(&marker), B_OK);
        // The window handles its messages in the order they were sent, so once the marker's line
        // is out the five codes before it have been dealt with. Without this wait the checks below
        // could pass simply by running too early.
        ASSERT_TRUE(user.WaitFor([&] { return console.CountPanelLines() >= 1; }));
        // The whole list is compared: a single "0" means that the marker printed its line and the
        // other codes printed none.
        EXPECT_EQ(console.PanelLines(), std::vector<std::string>{"0"});
        EXPECT_EQ(ReadSettings(panel), before);
        EXPECT_EQ(ReadColorTable(panel), tableBefore);
        EXPECT_EQ(ShownTexts(user, panel), textsBefore);
        EXPECT_EQ(user.Windows().size(), windowsBefore);
        EXPECT_TRUE(user.Alerts().empty());
        EXPECT_FALSE(user.FilePanelShowing());
    });
    EXPECT_TRUE(ran);
}

TEST(PanelCommands, ChooseButtonsSetTheSlotAndShowTheFilePanel) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        EXPECT_FALSE(user.FilePanelShowing());
        struct ChooseCase {
            BButton* button;
            MapSlot slot;
        };
        // Each slot differs from the one before it, starting from none, so the wait for mapSlot
        // sees the effect of this very click. The file panel may still be open from the previous
        // button and would not tell the clicks apart.
        for (const ChooseCase& c : {ChooseCase{panel->FrictionChooseButton(), MapSlot::Friction},
                                    ChooseCase{panel->BackMapChooseButton(), MapSlot::Back},
                                    ChooseCase{panel->TensionChooseButton(), MapSlot::Tension}}) {
            ASSERT_TRUE(user.Click(c.button));
            EXPECT_TRUE(user.WaitFor([&] { return ReadSettings(panel).mapSlot == c.slot; }));
            EXPECT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        }
        SimulationSettings settings = ReadSettings(panel);
        // Choosing a map does not switch its source.
        EXPECT_EQ(settings.tensionSource, ValueSource::Constant);
        EXPECT_EQ(settings.frictionSource, ValueSource::Constant);
        EXPECT_EQ(settings.renderingMode, RenderingMode::ColorScale);
    });
    EXPECT_TRUE(ran);
}

TEST(PanelCommands, ResetToDefaultRestoresTheSettingsButNotTheControls) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // The defaults are read from the fresh panel instead of being written out here, so this
        // test need not change when a default does.
        SimulationSettings defaults = ReadSettings(panel);
        std::array<uint32_t, 256> defaultTable = ReadColorTable(panel);
        ASSERT_TRUE(user.Type(panel->TensionValueField(), "1.5", Commit::LeaveField));
        // A commit rewrites every field: the next one is typed once the panel has handled it
        // (the settings are read under its lock), or the rewrite would replace what is being
        // typed there.
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).tensionConstant == 1.5f; }));
        ASSERT_TRUE(user.Type(panel->ZoomField(), "4", Commit::LeaveField));
        ASSERT_TRUE(user.Click(panel->TensionMapRadio()));
        ASSERT_TRUE(user.Click(panel->BackMapChooseButton()));
        BMessage red(kColorPicked2);
        red.AddInt32("be:value", static_cast<int32_t>(0xFF000000u));
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&red), B_OK);
        // All five changes must have arrived before the reset. A message still in the queue would
        // be handled after it and put a changed value back into settings that are expected to be
        // the defaults.
        ASSERT_TRUE(user.WaitFor([&] {
            SimulationSettings s = ReadSettings(panel);
            return s.tensionConstant == 1.5f && s.zoom == 4 &&
                   s.tensionSource == ValueSource::Map && s.mapSlot == MapSlot::Back &&
                   s.color2 != 0x00FFFF;
        }));

        // The reset and both reads happen under one lock, so the window cannot handle a message
        // between them and the copies show exactly what ResetToDefault left. The comparisons work
        // on the copies after the lock is released.
        panel->Lock();
        panel->ResetToDefault();
        SimulationSettings reset = panel->Settings();
        std::array<uint32_t, 256> table = panel->ColorTable();
        panel->Unlock();
        EXPECT_EQ(reset, defaults);
        EXPECT_EQ(table, defaultTable);
        // The fields and the radio buttons keep what they showed.
        EXPECT_EQ(user.Text(panel->TensionValueField()), "1.500000");
        EXPECT_EQ(user.Text(panel->ZoomField()), "4");
        EXPECT_EQ(user.ShownValue(panel->TensionMapRadio()), 1);
    });
    EXPECT_TRUE(ran);
}
