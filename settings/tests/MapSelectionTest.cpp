// Choosing map pictures through the file panel: which pictures are taken, for which map, what
// the Choose buttons then show and what the panel tells the debug console.

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Messenger.h"
#include "interface/Button.h"
#include "settings/OndaraSettingsApp.h"
#include "settings/OndaraSettingsWindow.h"
#include "settings/PanelCodes.h"
#include "settings/tests/PanelTestSupport.h"

using namespace ondara_testing;

namespace {

// The slot of a button, and the reference the panel keeps for it.
std::optional<entry_ref> MapOfSlot(const SimulationSettings& settings, MapSlot slot) {
    // None leaves the switch and yields an empty optional, the same value as a slot whose map was
    // never chosen. There is no default label, so a compiler that warns about unhandled
    // enumerators points here when a slot is added.
    switch (slot) {
    case MapSlot::Tension:
        return settings.tensionMap;
    case MapSlot::Friction:
        return settings.frictionMap;
    case MapSlot::Back:
        return settings.backMap;
    case MapSlot::None:
        break;
    }
    return std::nullopt;
}

// Everything that is neither Tension nor Friction ends at the Back button, None included, so pass
// only a slot that has a button; the table of cases below keeps to those three.
BButton* ButtonOfSlot(OndaraSettingsWindow* panel, MapSlot slot) {
    switch (slot) {
    case MapSlot::Tension:
        return panel->TensionChooseButton();
    case MapSlot::Friction:
        return panel->FrictionChooseButton();
    default:
        return panel->BackMapChooseButton();
    }
}

// Builds a fresh reference from a path, both to send to the panel and to compare with what the
// panel stored. The comparison is by value, so the two need not be the same object.
entry_ref RefOf(const std::string& path) {
    entry_ref ref;
    get_ref_for_path(path.c_str(), &ref);
    return ref;
}

// Sends a colour of value 0 for colour 1: its "0" line tells that the panel has handled
// everything sent before it. Colour 1 is black already, so nothing changes.
void MarkAndWait(UserDriver& user, OndaraSettingsWindow* panel, ConsoleRecorder& console) {
    // Counted before the marker goes out, because the "0" of an earlier marker may still be the
    // last line. With 8 lines ending in "0", the wait below needs a ninth line or more, and again
    // "0" at the end.
    size_t before = console.CountPanelLines();
    BMessage marker(kColorPicked1);
    marker.AddInt32("be:value", 0);
    // The panel's looper takes messages from its queue in order, so this one is handled after the
    // reports already queued. A failed ASSERT leaves only this helper, not the test that called
    // it.
    ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&marker), B_OK);
    ASSERT_TRUE(user.WaitFor([&] {
        std::vector<std::string> lines = console.PanelLines();
        return lines.size() > before && lines.back() == "0";
    }));
}

// What the file panel sends when the user picks that file.
void Report(OndaraSettingsWindow* panel, const std::string& path) {
    // Goes straight to the panel without opening the file panel, so the slot is not set here: a
    // test that wants the picture stored must press a Choose button first.
    entry_ref ref = RefOf(path);
    BMessage report(B_REFS_RECEIVED);
    report.AddRef("refs", &ref);
    ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&report), B_OK);
}

// The application is a local of each test body, so it is destroyed before these members: the
// recorder and the picture folder outlast the panel that uses them.
class MapSelection : public ::testing::Test {
protected:
    // Runs before the test body creates the application, so lines written from its start onwards
    // are recorded. A fatal failure here keeps the body from running.
    void SetUp() override { ASSERT_TRUE(console.IsListening()); }

    PictureFolder folder;
    ConsoleRecorder console;
};

struct PictureCase {
    const char* leaf;
    int32_t width;
    int32_t height;
    MapSlot slot;
    // Decides which signal the test waits for, the new label or an alert, and whether "load map
    // OK" is expected as the last line.
    bool accepted;
    // Written out because it is not always 4: the expected figure is the bytes per row divided, in
    // integers, by the right edge, which is width - 1. Width 2 gives 8 / 1 = 8, width 3 gives 12 /
    // 2 = 6, width 512 gives 2048 / 511 = 4.
    const char* bytesPerPixelLine;
};

} // namespace

// One application goes through all cases in order, so the maps pile up. "tall513.png" is refused
// for Tension after "square512.png" was taken for it, which checks that a refusal keeps an
// existing map; "wide513.png" checks the same for a slot that is still empty.
TEST_F(MapSelection, PicturesUpTo512SquareAreTakenForTheirMap) {
    const std::vector<PictureCase> cases = {
        {"square512.png", 512, 512, MapSlot::Tension, true, "BytesPerPixel 4 "},
        {"tiny.png", 2, 2, MapSlot::Friction, true, "BytesPerPixel 8 "},
        {"wide513.png", 513, 10, MapSlot::Back, false, "BytesPerPixel 4 "},
        {"tall513.png", 10, 513, MapSlot::Tension, false, "BytesPerPixel 4 "},
        // One pixel wide: the line divides by 1 where the right edge, 0, would be the divisor.
        {"thin.png", 1, 5, MapSlot::Back, true, "BytesPerPixel 4 "},
        // The button shows the name as it is: '&' is no keyboard mnemonic.
        {"tiles & grid.png", 3, 3, MapSlot::Friction, true, "BytesPerPixel 6 "},
    };
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        for (const PictureCase& c : cases) {
            SCOPED_TRACE(c.leaf);
            std::string path = folder.Picture(c.leaf, c.width, c.height);
            ASSERT_FALSE(path.empty());
            // State left by the earlier cases; the checks at the end of the loop compare with
            // these copies and not with the defaults.
            SimulationSettings before = ReadSettings(panel);
            std::string labelBefore = user.Label(ButtonOfSlot(panel, c.slot));
            size_t alertsBefore = CountAlerts(user);
            size_t linesBefore = console.CountPanelLines();

            // The click also sets the panel's map slot, which decides where the picture goes. It
            // must come before the confirmation, and the wait that follows lets the panel handle
            // it.
            ASSERT_TRUE(user.Click(ButtonOfSlot(panel, c.slot)));
            ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
            ASSERT_TRUE(ConfirmInFilePanel(user, {path}));
            if (c.accepted) {
                ASSERT_TRUE(user.WaitFor(
                    [&] { return user.Label(ButtonOfSlot(panel, c.slot)) == c.leaf; }));
            } else {
                ASSERT_TRUE(WaitForAlerts(user, alertsBefore + 1));
                AlertRecord alert = user.Alerts().back();
                EXPECT_EQ(alert.title, "Error Loading map");
                EXPECT_EQ(alert.text, "Image must be max 512x512 ");
                EXPECT_EQ(alert.buttons, std::vector<std::string>{"Ok"});
            }
            // The label or the alert may show before the panel has written its last lines. Only
            // after the marker is the list complete for this picture, and the slice below can be
            // compared entry by entry.
            MarkAndWait(user, panel, console);
            EXPECT_FALSE(user.FilePanelShowing());

            std::vector<std::string> lines = console.PanelLines();
            // Keeps the lines of this case alone, without the marker's "0" at the end. The first
            // case leaves 7 lines and a "0", so the second starts at index 8; its own 7 lines and
            // "0" make 16, and the slice runs from 8 to 14.
            std::vector<std::string> sent(lines.begin() + static_cast<long>(linesBefore),
                                          lines.end() - 1);
            // The empty first entry only holds the place of the rectangle line, which is checked
            // by its parts; the loop over the rest starts at 1. For "tiny.png" the figures are 4 *
            // 2 = 8 bytes per row and 4 * 2 * 2 = 16 in all.
            std::vector<std::string> expected = {
                "",
                "whatFile " + std::to_string(static_cast<int32_t>(c.slot)) + " ",
                c.leaf,
                "BytesPerRow " + std::to_string(4 * c.width) + " ",
                "BitsLength " + std::to_string(4 * c.width * c.height) + " ",
                c.bytesPerPixelLine};
            if (c.accepted)
                expected.push_back("load map OK");
            // Fatal, because the checks below index both lists up to this size.
            ASSERT_EQ(sent.size(), expected.size());
            // rfind with position 0 can match only at the start of the string, so this asks
            // whether the line begins with the text.
            EXPECT_EQ(sent[0].rfind("Rectangle: Left = 0", 0), 0u) << sent[0];
            // Edges are inclusive, the last pixel and not the size: a width of 512 gives Right =
            // 511.
            EXPECT_NE(sent[0].find(" Right = " + std::to_string(c.width - 1)), std::string::npos)
                << sent[0];
            EXPECT_NE(sent[0].find(" Bottom = " + std::to_string(c.height - 1)), std::string::npos)
                << sent[0];
            for (size_t i = 1; i < expected.size(); i++)
                EXPECT_EQ(sent[i], expected[i]) << i;

            SimulationSettings after = ReadSettings(panel);
            // Holds for refused pictures too: the slot comes from the button pressed, not from the
            // outcome.
            EXPECT_EQ(after.mapSlot, c.slot);
            if (c.accepted) {
                EXPECT_EQ(MapOfSlot(after, c.slot), RefOf(path));
                EXPECT_EQ(CountAlerts(user), alertsBefore);
            } else {
                // After "tall513.png" the Tension map is still "square512.png", and so is its
                // label. A panel that cleared the slot before checking the size would fail here.
                EXPECT_EQ(MapOfSlot(after, c.slot), MapOfSlot(before, c.slot));
                EXPECT_EQ(user.Label(ButtonOfSlot(panel, c.slot)), labelBefore);
            }
            // The other maps are never touched.
            for (MapSlot other : {MapSlot::Tension, MapSlot::Friction, MapSlot::Back})
                if (other != c.slot) {
                    // Both sides are optionals, so two maps that were never chosen compare equal.
                    EXPECT_EQ(MapOfSlot(after, other), MapOfSlot(before, other))
                        << static_cast<int32_t>(other);
                }
            // Taking a map switches no source.
            EXPECT_EQ(after.tensionSource, ValueSource::Constant);
            EXPECT_EQ(after.frictionSource, ValueSource::Constant);
            EXPECT_EQ(after.renderingMode, RenderingMode::ColorScale);
        }
    });
    EXPECT_TRUE(ran);
}

TEST_F(MapSelection, AFileThatIsNoPictureIsRefused) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // The file panel hands this file over like any other; the refusal comes from the settings
        // panel when it reads it.
        std::string path = folder.TextFile("notes.txt", "not a picture\n");
        ASSERT_TRUE(user.Click(panel->TensionChooseButton()));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(ConfirmInFilePanel(user, {path}));
        ASSERT_TRUE(WaitForAlerts(user, 1));
        AlertRecord alert = user.Alerts().back();
        EXPECT_EQ(alert.title, "Error Loading map");
        EXPECT_EQ(alert.text, "Bad file type");
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"Ok"});
        MarkAndWait(user, panel, console);
        // The whole output can be compared, as the recorder is new for each test. A file that
        // cannot be read as a picture gives "Erreur" alone, without the rectangle, "whatFile" and
        // size lines.
        EXPECT_EQ(console.PanelLines(), (std::vector<std::string>{"Erreur", "0"}));
        EXPECT_EQ(user.Label(panel->TensionChooseButton()), "Choose");
        EXPECT_FALSE(ReadSettings(panel).tensionMap.has_value());
    });
    EXPECT_TRUE(ran);
}

TEST_F(MapSelection, AReportWithoutFilesIsRefusedAsABadFile) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // Sends the bare message code, so the report carries no "refs" field at all. The panel
        // writes "no ref" and then goes the way of an unreadable file, with the same alert text.
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(B_REFS_RECEIVED), B_OK);
        ASSERT_TRUE(WaitForAlerts(user, 1));
        EXPECT_EQ(user.Alerts().back().text, "Bad file type");
        MarkAndWait(user, panel, console);
        EXPECT_EQ(console.PanelLines(), (std::vector<std::string>{"no ref", "Erreur", "0"}));
    });
    EXPECT_TRUE(ran);
}

// With no Choose button pressed the slot is None, printed as 0. The picture is still read and
// measured, but there is no map to put it in and no alert is raised.
TEST_F(MapSelection, APictureBeforeAnyChooseIsReadButStoredNowhere) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        std::string path = folder.Picture("early.png", 4, 4);
        entry_ref ref = RefOf(path);
        BMessage report(B_REFS_RECEIVED);
        report.AddRef("refs", &ref);
        ASSERT_EQ(BMessenger(nullptr, panel).SendMessage(&report), B_OK);
        MarkAndWait(user, panel, console);
        std::vector<std::string> lines = console.PanelLines();
        // Six lines describe the picture and the seventh is the marker. "load map OK" is missing
        // because nothing was stored; an accepted picture would make it eight.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[1], "whatFile 0 ");
        EXPECT_EQ(lines[2], "early.png");
        EXPECT_EQ(lines[6], "0");
        SimulationSettings settings = ReadSettings(panel);
        EXPECT_FALSE(settings.tensionMap.has_value());
        EXPECT_FALSE(settings.frictionMap.has_value());
        EXPECT_FALSE(settings.backMap.has_value());
        for (BButton* button : {panel->TensionChooseButton(), panel->FrictionChooseButton(),
                                panel->BackMapChooseButton()})
            EXPECT_EQ(user.Label(button), "Choose");
        EXPECT_TRUE(user.Alerts().empty());
    });
    EXPECT_TRUE(ran);
}

TEST_F(MapSelection, OnlyTheFirstOfSeveralFilesCounts) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        std::string first = folder.Picture("first.png", 8, 8);
        // Too wide at 600, so it would raise the size alert if the panel read it, as the text file
        // after it would raise the one for a bad type. The empty alert list below therefore shows
        // that neither was taken up.
        std::string tooLarge = folder.Picture("second.png", 600, 4);
        std::string third = folder.TextFile("third.txt", "text");
        ASSERT_TRUE(user.Click(panel->FrictionChooseButton()));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(ConfirmInFilePanel(user, {first, tooLarge, third}));
        ASSERT_TRUE(
            user.WaitFor([&] { return user.Label(panel->FrictionChooseButton()) == "first.png"; }));
        MarkAndWait(user, panel, console);
        EXPECT_TRUE(user.Alerts().empty());
        std::vector<std::string> lines = console.PanelLines();
        // Six lines for the picture, "load map OK" and the marker: a single file's worth.
        EXPECT_EQ(lines.size(), 8u);
        EXPECT_EQ(ReadSettings(panel).frictionMap, RefOf(first));
    });
    EXPECT_TRUE(ran);
}

TEST_F(MapSelection, TheSlotWhenTheFilePanelReportsDecidesTheMap) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        std::string path = folder.Picture("back.png", 16, 16, 0x204080);
        ASSERT_TRUE(user.Click(panel->TensionChooseButton()));
        // Waiting for each slot in turn makes sure that the panel handled both clicks, and in this
        // order, before a file is confirmed. Without this the test could pass though Tension was
        // never selected.
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).mapSlot == MapSlot::Tension; }));
        ASSERT_TRUE(user.Click(panel->BackMapChooseButton()));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).mapSlot == MapSlot::Back; }));
        ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
        ASSERT_TRUE(ConfirmInFilePanel(user, {path}));
        ASSERT_TRUE(
            user.WaitFor([&] { return user.Label(panel->BackMapChooseButton()) == "back.png"; }));
        SimulationSettings settings = ReadSettings(panel);
        EXPECT_EQ(settings.backMap, RefOf(path));
        EXPECT_FALSE(settings.tensionMap.has_value());
        EXPECT_EQ(user.Label(panel->TensionChooseButton()), "Choose");
        // The slot stays after the report.
        EXPECT_EQ(settings.mapSlot, MapSlot::Back);
    });
    EXPECT_TRUE(ran);
}

TEST_F(MapSelection, ASecondPictureForTheSameMapReplacesTheFirst) {
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        std::string one = folder.Picture("one.png", 4, 4);
        std::string two = folder.Picture("two.png", 6, 6);
        for (const std::string& path : {one, two}) {
            // Copied into a string at once, because the name belongs to a temporary reference that
            // is gone after this statement.
            std::string leaf = RefOf(path).name;
            ASSERT_TRUE(user.Click(panel->TensionChooseButton()));
            ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
            ASSERT_TRUE(ConfirmInFilePanel(user, {path}));
            ASSERT_TRUE(
                user.WaitFor([&] { return user.Label(panel->TensionChooseButton()) == leaf; }));
            EXPECT_EQ(ReadSettings(panel).tensionMap, RefOf(path));
        }
        EXPECT_EQ(user.Label(panel->FrictionChooseButton()), "Choose");
        EXPECT_EQ(user.Label(panel->BackMapChooseButton()), "Choose");
        // Back to the defaults, the chosen map stays.
        panel->Lock();
        // Called directly from the test and not by a message, so the window must be locked.
        // Settings are read under the same lock, which keeps the panel from handling a message
        // between the reset and the copy.
        panel->ResetToDefault();
        SimulationSettings reset = panel->Settings();
        panel->Unlock();
        EXPECT_EQ(reset.tensionMap, RefOf(two));
        // The reset clears the slot although it keeps the maps, so a picture reported now, without
        // a new Choose, would have no map to go to.
        EXPECT_EQ(reset.mapSlot, MapSlot::None);
    });
    EXPECT_TRUE(ran);
}

// The size comes from the header: no picture larger than a map is decoded, and each gets the
// size alert, however many pixels it claims.
TEST_F(MapSelection, PicturesLargerThanAMapAreRefusedByTheirHeader) {
    struct Case {
        const char* leaf;
        uint32_t width, height;
        std::vector<std::string> lines; // after the rectangle, "whatFile 1 " and the leaf
    };
    // Each case breaks the limit differently: "huge.bmp" in both directions, "long.bmp" in width
    // only, "tall.bmp" in height only. The figures follow from the claimed size: 1572887 * 4 =
    // 6291548 bytes per row, times 17 rows = 106956316.
    const std::vector<Case> cases = {
        {"huge.bmp",
         6000,
         6000,
         {"BytesPerRow 24000 ", "BitsLength 144000000 ", "BytesPerPixel 4 "}},
        {"long.bmp",
         1572887,
         17,
         {"BytesPerRow 6291548 ", "BitsLength 106956316 ", "BytesPerPixel 4 "}},
        {"tall.bmp", 3, 600, {"BytesPerRow 12 ", "BitsLength 7200 ", "BytesPerPixel 6 "}},
    };
    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        // Pressed once for all cases: the slot stays Tension after a report, so each picture sent
        // below is meant for the same map and prints "whatFile 1 ".
        ASSERT_TRUE(user.Click(panel->TensionChooseButton()));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).mapSlot == MapSlot::Tension; }));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.leaf);
            std::string path = folder.BmpClaiming(c.leaf, c.width, c.height);
            size_t alertsBefore = CountAlerts(user);
            size_t linesBefore = console.CountPanelLines();
            Report(panel, path);
            ASSERT_TRUE(WaitForAlerts(user, alertsBefore + 1));
            AlertRecord alert = user.Alerts().back();
            EXPECT_EQ(alert.title, "Error Loading map");
            EXPECT_EQ(alert.text, "Image must be max 512x512 ");
            MarkAndWait(user, panel, console);
            std::vector<std::string> lines = console.PanelLines();
            std::vector<std::string> sent(lines.begin() + static_cast<long>(linesBefore),
                                          lines.end() - 1);
            std::vector<std::string> expected = {
                "Rectangle: Left = 0.00 Top = 0.00 Right = " + std::to_string(c.width - 1) +
                    ".00 Bottom = " + std::to_string(c.height - 1) + ".00",
                "whatFile 1 ", c.leaf};
            expected.insert(expected.end(), c.lines.begin(), c.lines.end());
            // Full equality also shows that "load map OK" is absent. The rectangle can be compared
            // as text because its edges are exact as floats, even 1572886, which is below 2^24.
            EXPECT_EQ(sent, expected);
            EXPECT_FALSE(ReadSettings(panel).tensionMap.has_value());
            EXPECT_EQ(user.Label(panel->TensionChooseButton()), "Choose");
        }
    });
    EXPECT_TRUE(ran);
}

// A FIFO used to hold the panel in open() until something wrote to it; "ok" used to read
// "ok.png"; a name that is no UTF-8 could not be read at all.
TEST_F(MapSelection, OnlyARegularFileOfExactlyThatNameIsRead) {
    const std::string fifo = folder.PathOf("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Puts "ok.png" beside the name "ok" asked for below, so a reader that tries adding an
    // extension would find a picture and raise no alert.
    ASSERT_FALSE(folder.Picture("ok.png", 4, 4).empty());
    std::filesystem::create_directory(folder.PathOf("folder.png"));
    // The two \xe9 bytes are "é" in Latin-1 and not valid UTF-8 here. Each escape ends where it
    // should because 't' and '.' are not hexadecimal digits; a letter from a to f would be
    // swallowed by it.
    const std::string latin1 = folder.PathOf("carte-\xe9t\xe9.png");
    std::filesystem::rename(folder.Picture("latin1.png", 8, 8), latin1);

    OndaraSettingsApp app;
    OndaraSettingsWindow* panel = app.SettingsWindow();
    bool ran = RunScenario(app, [&](UserDriver& user) {
        ASSERT_TRUE(user.Click(panel->TensionChooseButton()));
        ASSERT_TRUE(user.WaitFor([&] { return ReadSettings(panel).mapSlot == MapSlot::Tension; }));
        // A pipe, a name that does not exist, a directory and a device that can be read without
        // end: each must lead to an alert, and none may block the panel or be stored.
        for (const std::string& path :
             {fifo, folder.PathOf("ok"), folder.PathOf("folder.png"), std::string("/dev/zero")}) {
            SCOPED_TRACE(path);
            size_t alertsBefore = CountAlerts(user);
            Report(panel, path);
            bool alerted = WaitForAlerts(user, alertsBefore + 1);
            if (!alerted) {
                // The panel waits in open(): a writer lets it go on, so the test ends.
                int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                // With O_NONBLOCK, opening a FIFO for writing fails at once if no reader has it
                // open, so the test itself cannot hang, and a negative value is normal for the
                // other paths. Closing the writer gives a waiting reader its end of file.
                if (writer >= 0)
                    close(writer);
            }
            ASSERT_TRUE(alerted) << "no alert while the panel reads " << path;
            EXPECT_EQ(user.Alerts().back().text, "Bad file type");
            MarkAndWait(user, panel, console);
            std::vector<std::string> lines = console.PanelLines();
            // Guards the subtraction below: the size is unsigned, and with fewer than two lines
            // the index would wrap round.
            ASSERT_GE(lines.size(), 2u);
            // The marker's "0" is last, so the panel's own final line is the one before it.
            EXPECT_EQ(lines[lines.size() - 2], "Erreur");
            EXPECT_FALSE(ReadSettings(panel).tensionMap.has_value());
            EXPECT_EQ(user.Label(panel->TensionChooseButton()), "Choose");
        }

        size_t alertsBefore = CountAlerts(user);
        // Still for the Tension slot chosen at the start, as the refusals left it selected.
        Report(panel, latin1);
        // The button shows each byte that is no UTF-8 as U+FFFD; the reference keeps them.
        const std::string shown = "carte-\xef\xbf\xbdt\xef\xbf\xbd.png";
        ASSERT_TRUE(user.WaitFor([&] { return user.Label(panel->TensionChooseButton()) == shown; }))
            << user.Label(panel->TensionChooseButton());
        // Compares the stored name byte for byte with the file's, so a reference rebuilt from the
        // displayed label, with its replacement characters, would fail.
        EXPECT_EQ(ReadSettings(panel).tensionMap, RefOf(latin1));
        EXPECT_EQ(CountAlerts(user), alertsBefore);
    });
    EXPECT_TRUE(ran);
}
