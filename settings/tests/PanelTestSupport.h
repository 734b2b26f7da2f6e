#pragma once

// What the panel's tests share: a stand-in for the debug console that records every line the
// panel sends, pictures written into a folder of the test's own, and readers that take the
// panel's lock while they copy its state.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/Signature.h"
#include "kernel/OS.h"
#include "settings/OndaraSettingsWindow.h"
#include "testing/UserDriver.h"

class BWindow;
class ColorPickerWindow;

struct ConsoleLine {
    std::string sender;
    std::string text;
    int8_t color = 0;
};

// Listens on the debug console's signature in a thread of its own from construction to
// destruction (asked to stop and joined there).
class ConsoleRecorder {
public:
    ConsoleRecorder();
    ~ConsoleRecorder();
    ConsoleRecorder(const ConsoleRecorder&) = delete;
    ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;

    bool IsListening() const { return mListening; }
    // The lines sent by the panel ("test"), in order.
    std::vector<std::string> PanelLines() const;
    std::vector<ConsoleLine> Lines() const;
    size_t CountPanelLines() const;

private:
    static int32_t Receive(void* recorder);

    SignatureListener mListener;
    bool mListening = false;
    thread_id mThread = -1;
    mutable std::mutex mMutex;
    std::vector<ConsoleLine> mLines;
};

// A folder removed with everything in it at the end of the test.
class PictureFolder {
public:
    PictureFolder();
    ~PictureFolder();
    // Writes a PNG of that size, every pixel the packed colour; returns the whole path.
    std::string Picture(const std::string& leaf, int32_t width, int32_t height,
                        uint32_t color = 0x808080);
    std::string TextFile(const std::string& leaf, const std::string& content);
    // A 24-bit BMP whose header claims that size, followed by one row of pixels.
    std::string BmpClaiming(const std::string& leaf, uint32_t width, uint32_t height);
    // The whole path of a leaf in the folder, whatever is there.
    std::string PathOf(const std::string& leaf) const;

private:
    std::filesystem::path mPath;
};

// Copies of the panel's state, taken under its lock.
SimulationSettings ReadSettings(OndaraSettingsWindow* panel);
std::array<uint32_t, 256> ReadColorTable(OndaraSettingsWindow* panel);
OndaraWindow* ReadLatestWindow(OndaraSettingsWindow* panel);

// True while the looper of that token lives and its thread has started.
bool LooperRunning(int32_t looperToken);

// The open windows with this title.
std::vector<ondara_testing::WindowInfo> WindowsTitled(ondara_testing::UserDriver& user,
                                                      const std::string& title);
// The simulation windows: "Ondara 0.5", or that with " — " and what the window shows.
std::vector<ondara_testing::WindowInfo> SimulationWindows(ondara_testing::UserDriver& user);
// The colour pickers showing now, oldest first. The pointers stay good while they stay open.
std::vector<ColorPickerWindow*> OpenPickers(ondara_testing::UserDriver& user);

// Presses "Restart Simulation" and waits for one more simulation window; returns the window the
// panel recorded, or nullptr.
OndaraWindow* Restart(ondara_testing::UserDriver& user, OndaraSettingsWindow* panel);

// Confirms the files in the open panel that shows and waits until it hides. The panel can
// ignore Enter while it still reads the folder, as a user would see; then it is pressed again.
bool ConfirmInFilePanel(ondara_testing::UserDriver& user, const std::vector<std::string>& paths);

// The number of alerts recorded so far, and a wait for the next.
size_t CountAlerts(ondara_testing::UserDriver& user);
bool WaitForAlerts(ondara_testing::UserDriver& user, size_t count);

inline constexpr const char* kPanelTitle = "Ondara " ONDARA_VERSION "     by the Ondara developers";
inline constexpr const char* kSimulationTitle = "Ondara " ONDARA_VERSION;
// Between the title and the name of what a simulation window shows.
inline constexpr const char* kTitleSeparator = " \xe2\x80\x94 ";
inline constexpr const char* kPickerTitle = "Choose a color";
