/*
 * Gives the panel's tests a console recorder, a temporary picture folder and helpers that drive or
 * inspect the running program. The recorder's own thread appends lines under a mutex, and the
 * query methods work on copies taken under that mutex. State held by the panel is copied between
 * Lock and Unlock, while windows are found through the driver's window list and reached by looper
 * token. Restart and ConfirmInFilePanel build on these readers: they act as a user would, then
 * poll until the effect shows.
 */
#include "settings/tests/PanelTestSupport.h"

#include <algorithm>
#include <fstream>

#include "app/LooperRegistry.h"
#include "diagnostics/BeDC.h"
#include "interface/Bitmap.h"
#include "interface/Button.h"
#include "interface/Control.h"
#include "settings/ColorPickerWindow.h"
#include "translation/TranslationUtils.h"

using namespace ondara_testing;

// When listening fails no thread is started and mThread stays -1, which is how the destructor
// knows there is nothing to join.
ConsoleRecorder::ConsoleRecorder() {
    mListening = mListener.Listen(kBeDCSignature) == B_OK;
    if (!mListening)
        return;
    mThread = spawn_thread(Receive, "console_recorder", B_NORMAL_PRIORITY, this);
    resume_thread(mThread);
}

// The thread uses mListener, mMutex and mLines through a raw pointer, so it has to be joined
// before these members are destroyed.
ConsoleRecorder::~ConsoleRecorder() {
    if (mThread >= 0) {
        request_thread_stop(mThread);
        mListener.Close();
        wait_for_thread(mThread, nullptr);
    }
    mListener.Close();
}

int32_t ConsoleRecorder::Receive(void* data) {
    auto* recorder = static_cast<ConsoleRecorder*>(data);
    while (!thread_stop_requested()) {
        BMessage message;
        // The timeout bounds each wait, so the loop gets back to its stop check even when no
        // console line arrives.
        status_t result = recorder->mListener.Receive(&message, 20000);
        if (result == B_INTERRUPTED)
            break;
        if (result != B_OK || message.what != FourCC("bedc"))
            continue;
        ConsoleLine line;
        message.FindString("bedc_name", &line.sender);
        message.FindString("bedc_text", &line.text);
        message.FindInt8("bedc_color", &line.color);
        // Taken only once the message is unpacked, so readers are held up just for the append.
        std::lock_guard lock(recorder->mMutex);
        recorder->mLines.push_back(std::move(line));
    }
    return 0;
}

std::vector<ConsoleLine> ConsoleRecorder::Lines() const {
    std::lock_guard lock(mMutex);
    return mLines;
}

// Filters a snapshot, so lines arriving during the loop are not seen and the mutex is not held
// while texts are copied.
std::vector<std::string> ConsoleRecorder::PanelLines() const {
    std::vector<std::string> texts;
    for (const ConsoleLine& line : Lines())
        if (line.sender == "test")
            texts.push_back(line.text);
    return texts;
}

size_t ConsoleRecorder::CountPanelLines() const {
    return PanelLines().size();
}

PictureFolder::PictureFolder() {
    // mkdtemp replaces the X's in place, so it needs a writable string; on failure mPath stays
    // empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "ondara-maps-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made != nullptr)
        mPath = made;
}

PictureFolder::~PictureFolder() {
    std::error_code ignored;
    if (!mPath.empty())
        std::filesystem::remove_all(mPath, ignored);
}

std::string PictureFolder::Picture(const std::string& leaf, int32_t width, int32_t height,
                                   uint32_t color) {
    // BRect edges are inclusive: a width of 10 spans 0 to 9.
    BBitmap bitmap(BRect(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1)),
                   B_RGB32);
    auto* words = static_cast<uint32_t*>(bitmap.Bits());
    // The OR makes each pixel opaque: 0x808080 is stored as 0xff808080.
    for (int32_t i = 0; i < width * height; i++)
        words[i] = 0xff000000u | color;
    std::string path = (mPath / leaf).string();
    if (BTranslationUtils::PutBitmap(bitmap, path.c_str(), "png") != B_OK)
        return std::string();
    return path;
}

std::string PictureFolder::TextFile(const std::string& leaf, const std::string& content) {
    std::string path = (mPath / leaf).string();
    // The temporary stream closes at the end of this statement, so the content is flushed before
    // the path is returned.
    std::ofstream(path) << content;
    return path;
}

std::string PictureFolder::BmpClaiming(const std::string& leaf, uint32_t width, uint32_t height) {
    // Emits the lowest byte first, as BMP fields require: 54 in four bytes becomes 36 00 00 00 in
    // hex.
    auto little = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; i++)
            out += static_cast<char>(value >> (8 * i));
        return out;
    };
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const uint64_t dataBytes = uint64_t{rowBytes} * height;
    // A 14-byte file header and a 40-byte info header, hence the pixel offset of 54.
    std::string header = "BM" + little(static_cast<uint32_t>(54 + dataBytes), 4) + little(0, 4) +
                         little(54, 4) + little(40, 4) + little(width, 4) + little(height, 4) +
                         little(1, 2) + little(24, 2) + little(0, 4) +
                         little(static_cast<uint32_t>(dataBytes), 4) + little(2835, 4) +
                         little(2835, 4) + little(0, 4) + little(0, 4);
    std::string path = PathOf(leaf);
    // Caps the pixel data at 4096 bytes, so a huge claimed size still makes a tiny file; widths up
    // to 1365 get their full row.
    std::ofstream(path, std::ios::binary)
        << header << std::string(std::min(rowBytes, 4096u), '\x40');
    return path;
}

std::string PictureFolder::PathOf(const std::string& leaf) const {
    return (mPath / leaf).string();
}

SimulationSettings ReadSettings(OndaraSettingsWindow* panel) {
    panel->Lock();
    SimulationSettings settings = panel->Settings();
    panel->Unlock();
    return settings;
}

std::array<uint32_t, 256> ReadColorTable(OndaraSettingsWindow* panel) {
    panel->Lock();
    std::array<uint32_t, 256> table = panel->ColorTable();
    panel->Unlock();
    return table;
}

// The lock covers only reading the pointer; it does not keep the window open afterwards.
OndaraWindow* ReadLatestWindow(OndaraSettingsWindow* panel) {
    panel->Lock();
    OndaraWindow* window = panel->LatestSimulationWindow();
    panel->Unlock();
    return window;
}

// The result starts false, so it stays false if the callback is not run for the token.
bool LooperRunning(int32_t looperToken) {
    bool running = false;
    looper_registry::WithLooper(looperToken,
                                [&](BLooper* looper) { running = looper->Thread() >= 0; });
    return running;
}

std::vector<WindowInfo> WindowsTitled(UserDriver& user, const std::string& title) {
    std::vector<WindowInfo> found;
    for (const WindowInfo& info : user.Windows())
        if (info.title == title)
            found.push_back(info);
    return found;
}

std::vector<WindowInfo> SimulationWindows(UserDriver& user) {
    std::vector<WindowInfo> found;
    // The separator matters: the panel's own title also begins with kSimulationTitle and would
    // otherwise match as a prefix.
    const std::string named = std::string(kSimulationTitle) + kTitleSeparator;
    for (const WindowInfo& info : user.Windows())
        if (info.title == kSimulationTitle || info.title.rfind(named, 0) == 0)
            found.push_back(info);
    return found;
}

std::vector<ColorPickerWindow*> OpenPickers(UserDriver& user) {
    std::vector<ColorPickerWindow*> pickers;
    for (const WindowInfo& info : WindowsTitled(user, kPickerTitle)) {
        // Until it shows, a picker takes no clicks; until its thread runs, its constructor may
        // still be running in the panel's thread.
        if (!info.visible || !LooperRunning(info.looperToken))
            continue;
        // The window list is a snapshot, so the looper is looked up again by token instead of
        // being assumed still open.
        looper_registry::WithLooper(info.looperToken, [&](BLooper* looper) {
            if (auto* picker = dynamic_cast<ColorPickerWindow*>(looper))
                pickers.push_back(picker);
        });
    }
    return pickers;
}

OndaraWindow* Restart(UserDriver& user, OndaraSettingsWindow* panel) {
    // Counted before the click, so that the new window can be told from those already open.
    size_t count = SimulationWindows(user).size();
    if (!user.Click(panel->RestartButton()))
        return nullptr;
    // Shown and running: a window whose thread has not started yet may still be in its
    // constructor in the panel's thread.
    if (!user.WaitFor([&] {
            std::vector<WindowInfo> shown = SimulationWindows(user);
            // Expects exactly one more, for instance 3 after 2; a simulation closing during the
            // wait would make this fail.
            return shown.size() == count + 1 &&
                   std::all_of(shown.begin(), shown.end(), [](const WindowInfo& info) {
                       return info.visible && LooperRunning(info.looperToken);
                   });
        }))
        return nullptr;
    // The panel holds its lock while it builds the window, so once the window shows, this
    // reading waits for the record.
    return ReadLatestWindow(panel);
}

bool ConfirmInFilePanel(UserDriver& user, const std::vector<std::string>& paths) {
    if (!user.WaitFor([&] { return user.FilePanelShowing(); }))
        return false;
    // At most five tries, each waiting up to half a second for the panel to hide. A refused
    // confirmation still counts as success if the panel has already gone.
    for (int attempt = 0; attempt < 5; attempt++) {
        // Enter hides the panel at once when it takes the files.
        if (!user.ConfirmFiles(paths))
            return !user.FilePanelShowing();
        if (user.WaitFor([&] { return !user.FilePanelShowing(); }, 500000))
            return true;
    }
    return false;
}

size_t CountAlerts(UserDriver& user) {
    return user.Alerts().size();
}

// The count is a total, not an increment: to await a new alert, pass the earlier CountAlerts
// result plus one.
bool WaitForAlerts(UserDriver& user, size_t count) {
    return user.WaitFor([&] { return user.Alerts().size() >= count; });
}
