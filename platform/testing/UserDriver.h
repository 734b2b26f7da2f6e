#pragma once

// Tests act as the user here: through Qt's own input path (mouse and key events delivered to
// the real widgets by Qt), and they read back what the display server shows.
//
// A test makes its application in the main thread and hands it to RunScenario, which runs the
// scenario in a thread of its own while Run (Qt's loop) goes on in the main thread. Every call
// of UserDriver is made from the scenario's thread; each acts, then waits (with a deadline) until
// the server has handled it. None of them waits for a window's thread: to see the effect of an
// action in a window (its handler ran), wait for it with WaitFor. Readings are taken in the
// server's thread and copied.
//
// Qt is not seen here: tests of the system include this header only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/OS.h"
#include "support/Rect.h"

class BApplication;
class BColorControl;
class BControl;
class BTextControl;
class BView;
class BWindow;

namespace ondara_testing {

constexpr bigtime_t kDefaultDeadline = 10000000; // 10 s: a hang fails, it does not stall

struct WindowInfo {
    std::string title;
    BRect frame; // the frame the program gave, edges included
    bool visible = false;
    bool direct = false;
    bool fullScreen = false;
    bool resizable = false;   // the window system may change its size
    bool maximizable = false; // its title bar has a maximize button
    int32_t looperToken = -1;
    // The looper token of the window that the window system keeps this one above (a tool
    // window's owner), or -1.
    int32_t staysAbove = -1;
};

struct AlertRecord {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
};

// Pixels as 0x00RRGGBB words, row after row.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> words;
    uint32_t At(int32_t x, int32_t y) const { return words[static_cast<size_t>(y) * width + x]; }
    bool IsEmpty() const { return words.empty(); }
};

enum class Commit { Enter, LeaveField, None };

// One entry of a pop-up menu as it shows.
struct MenuEntry {
    std::string label;    // without the shortcut
    std::string shortcut; // as shown beside the label, "" for none
    bool separator = false;
    bool marked = false;
    bool enabled = true;
    std::string toolTip; // "" for none
    std::vector<MenuEntry> submenu;
    bool opensSubmenu = false;
};

class UserDriver {
public:
    // --- acting ---
    // A left click in the middle of the control (a radio button: on its indicator).
    bool Click(const BControl* control);
    // A left click on the first control, in any window (or in the one given), whose label is
    // exactly that text.
    bool ClickLabel(const std::string& label, const BWindow* window = nullptr);
    // Clicks into the field, selects all, types the text key by key and commits.
    bool Type(const BTextControl* field, const std::string& text, Commit commit = Commit::Enter);
    // Mouse on a view at float view coordinates; buttons is a mask of B_*_MOUSE_BUTTON. Press
    // adds the buttons to those held, Release removes them.
    bool PressMouse(const BView* view, BPoint where, uint32_t buttons);
    bool MoveMouse(const BView* view, BPoint where);
    bool ReleaseMouse(const BView* view, BPoint where, uint32_t buttons);
    // The close button of the window's title bar: the window's QuitRequested decides.
    bool CloseWindow(const BWindow* window);
    // In the open panel that is showing: the files (whole paths) are typed into its name field
    // in this order and confirmed with Enter, once the panel takes them (its Open button is
    // enabled: it has read the folder). False when no open panel shows or it never takes them.
    bool ConfirmFiles(const std::vector<std::string>& paths);
    // Types the text key by key into the showing open panel's name field, as a user starting
    // a name (the panel's completion may pop up its list). False when no open panel shows.
    bool TypeInFilePanel(const std::string& text);
    // Clicks the colour control's ramps so that its value becomes the packed value (red in
    // bits 24–31, green 16–23, blue 8–15): one pick per component that must change, in the
    // order red, green, blue (all three for a grey). Each pick sends the control's message.
    bool PickColor(const BColorControl* control, int32_t value);
    // With automatic answers off: presses the button of that index in the alert that shows.
    bool AnswerAlert(int32_t button);
    // A key pressed and released on the window, as the window system delivers it to the
    // window's focus. key: one character ("n", "S") or a key's name ("Space", "Delete",
    // "Backspace", "Enter", "Escape", "Tab", "Left", "Right", "Up", "Down", "Home"); modifiers: a
    // mask of B_SHIFT_KEY, B_CONTROL_KEY, B_COMMAND_KEY (Alt) and B_OPTION_KEY held meanwhile;
    // repeats: the key is held down for that many of the window system's auto-repeats (each a
    // release and a press marked as repeated, as X11 gives them) before it is released.
    bool PressKey(const BWindow* window, const std::string& key, uint32_t modifiers = 0,
                  int32_t repeats = 0);
    // In the newest pop-up menu that shows: clicks the item of each label in turn, the ones
    // before the last opening their submenus. False when no menu shows or an item is missing,
    // disabled, or its submenu never shows.
    bool ChooseMenuItem(const std::vector<std::string>& labels);
    // Escape on the newest pop-up menu: it closes without a choice.
    bool CloseMenu();
    // In the save panel that is showing: the whole path is typed into its name field and
    // confirmed with Enter, once the panel takes it. Enter is queued, so that a question the
    // panel asks (replace a file that exists?) can be answered with AnswerQuestion. False when
    // no save panel shows.
    bool ConfirmSave(const std::string& path);
    // The name the showing save panel offers, "" when none shows.
    std::string SavePanelName();
    // Presses the button of that text in the question box a dialog asks (not an alert of the
    // program); false when none shows.
    bool AnswerQuestion(const std::string& button);
    // A dialog's question box shows (not an alert of the program).
    bool QuestionShowing();

    // --- reading what is shown ---
    std::string Label(const BView* view);        // a control's or a box's label, as shown
    std::string Text(const BTextControl* field); // what the field shows now, committed or not
    // A chart's lines as shown: each one's name (its legend's) and its count of points.
    std::vector<std::pair<std::string, int32_t>> ChartLines(const BView* chart);
    // The text cursor's position in the field (0: before the first character); the part of
    // a long text that shows follows it. -1 when the field is not shown.
    int32_t CursorPosition(const BTextControl* field);
    int32_t ShownValue(const BControl* control);    // radio on/off, colour control value
    BRect FrameInWindow(const BView* view);         // as placed on screen, edges included
    bool LabelShowsWhole(const BView* view);        // the label's text fits its room
    bool TextShowsWhole(const BTextControl* field); // the field's text fits inside its frame
    std::vector<WindowInfo> Windows(); // visible windows first, then hidden ones, by age
    // The window of an entry of Windows(), or nullptr when it is gone. The pointer stays valid
    // until the window quits: use it while the window cannot be closed, or lock it first.
    BWindow* WindowFor(const WindowInfo& info);
    // The window as shown: a direct window's presented buffer, a drawn window's rendering.
    Pixels WindowPixels(const BWindow* window);
    // The window as its widget paints itself now: for a direct window, the server's copy of
    // its presented buffer into the window's backing store.
    Pixels PaintedPixels(const BWindow* window);
    Pixels ViewPixels(const BView* view);
    bool FilePanelShowing();
    // The entries of the newest pop-up menu that shows; empty when none does.
    std::vector<MenuEntry> ShownMenu();
    // A popup (a completion list, a menu) shows: it would take the next click.
    bool PopupShowing();
    std::vector<AlertRecord> Alerts();
    bool AlertShowing();
    // The alert that shows fits the screen and shows its whole text (wrapped where needed).
    bool AlertShowsWhole();

    // Waits until the condition holds, checking it every millisecond or so; false at the
    // deadline.
    bool WaitFor(const std::function<bool()>& condition, bigtime_t deadline = kDefaultDeadline);
};

// Runs the scenario in a thread of its own while the application runs in the calling (main)
// thread; when the scenario returns, the application is asked to quit (B_QUIT_REQUESTED) and
// RunScenario returns once Run has returned and the scenario's thread has been joined. False
// when Run did not return within the deadline after the scenario (the test then fails).
bool RunScenario(BApplication& app, const std::function<void(UserDriver&)>& scenario,
                 bigtime_t quitDeadline = kDefaultDeadline);

// Alerts are answered at once with their first button and recorded (the default in tests) or
// shown and left to AnswerAlert.
void SetAutoAnswerAlerts(bool automatic);
void ClearAlerts();
// What BDirectWindow::SupportsWindowMode answers.
void SetSupportsWindowMode(bool supported);
// Threads of this process, as the system counts them.
int32_t CountProcessThreads();
// Looper threads started by the window layer and not yet joined.
int32_t CountLooperThreads();

} // namespace ondara_testing
