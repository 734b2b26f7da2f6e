// The program as a user keeps it running, under a real X server (Xvfb): simulation windows
// opened from the panel's "Restart Simulation", pressed into and closed, 200 one after another,
// and in rounds of 25 open at once. What the process holds, read from /proc, must not grow with
// the number of windows it has had.
//
// Bounds, checked after every window has gone:
//  - threads: exactly as many as the panel alone had (Qt's pooled painting workers, which come
//    and go with Qt's own idle timer, are not counted);
//  - open file descriptors: exactly as many as after the first window (Qt opens its MIME
//    database once, on first need);
//  - resident memory, one window at a time: at most kRssGrowthKb above what it was after the
//    first kWarmUp windows (allocators and Qt's caches settle during those). A window's medium
//    alone is 5 MB, so a window that leaks its medium, its buffers or its threads' stacks
//    exceeds this long before the end. The program itself sets glibc's arenas and a fixed mmap
//    threshold, so that freed media go back to the system whatever the load; under
//    AddressSanitizer its quarantine of freed memory is cut to 8 MB, or it alone would grow by
//    256 MB;
//  - resident memory, 25 windows at a time: see kCrowdKeptKb and kCrowdCreepKb.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "kernel/OS.h"
#include "testbase/Wait.h"

extern char** environ;

namespace {

using ondara_testing::WaitUntil;

constexpr int kWindows = 200;
constexpr int kWarmUp = 20;
constexpr long kRssGrowthKb = 16 * 1024;
// 25 windows open at once take 290 MB (12 MB each: the medium, frame buffers, Qt's images), and
// together they can leave behind what one window at a time never shows: without the program's
// mmap threshold and arenas, glibc kept 264 MB of their freed media in its heap. After the first
// of kCrowds rounds, memory must be back within kCrowdKeptKb of what it was after one window,
// and after each later round within kCrowdCreepKb of the first round's. Measured on 2 cores
// beside the rest of the suite: 1.1 MB and 0.15 MB (0.2 MB over 40 rounds). Under
// AddressSanitizer 23 MB and 16 MB, all in its allocator's regions of small blocks, which it
// keeps rather than give back and fills less with each round. Either bound is exceeded by a
// round whose windows keep one medium in four.
constexpr int kCrowds = 8;
constexpr int kCrowdWindows = 25;
#if defined(__SANITIZE_ADDRESS__)
constexpr long kCrowdKeptKb = 48 * 1024;
constexpr long kCrowdCreepKb = 32 * 1024;
#else
constexpr long kCrowdKeptKb = 8 * 1024;
constexpr long kCrowdCreepKb = 4 * 1024;
#endif
// Generous: the sanitizer builds start the program and its windows many times slower.
constexpr bigtime_t kDeadline = 60000000;

const char* const kPanelTitle = "Ondara " ONDARA_VERSION "     by the Ondara developers";
const char* const kWindowTitle = "Ondara " ONDARA_VERSION;
// The centre of "Restart Simulation" in the panel's content (its frame is 140, 423.2 to
// 268, 439.2), and of the default 513 × 513 simulation window.
constexpr int kRestartX = 204;
constexpr int kRestartY = 431;
constexpr int kWindowCentre = 256;
// Colour-table entry 128 of the default colours: what still water shows.
constexpr unsigned long kRestingPixel = 0x007f7f;

// A child process with the environment of the test, some variables replaced.
class Child {
public:
    ~Child() { Stop(); }

    // Descriptors without close-on-exec are inherited.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& replace) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; entry++) {
            std::string variable = *entry;
            bool replaced = std::any_of(replace.begin(), replace.end(), [&](const auto& r) {
                return variable.compare(0, r.find('=') + 1, r, 0, r.find('=') + 1) == 0;
            });
            if (!replaced)
                variables.push_back(variable);
        }
        variables.insert(variables.end(), replace.begin(), replace.end());
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& arg : args)
            argp.push_back(arg.data());
        argp.push_back(nullptr);
        return posix_spawn(&mPid, args[0].c_str(), nullptr, nullptr, argp.data(), envp.data()) == 0;
    }

    bool Reap(int* status) {
        if (mPid > 0 && waitpid(mPid, status, WNOHANG) == mPid)
            mPid = -1;
        return mPid <= 0;
    }

    void Stop() {
        if (mPid <= 0)
            return;
        kill(mPid, SIGTERM);
        int status;
        if (!WaitUntil([&] { return Reap(&status); }, 5000000)) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

    pid_t Pid() const { return mPid; }

private:
    pid_t mPid = -1;
};

struct Holdings {
    long threads = 0; // Qt's pooled workers left out
    long descriptors = 0;
    long rssKb = 0;
};

long ReadRssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

Holdings ReadHoldings(pid_t pid) {
    namespace fs = std::filesystem;
    Holdings holdings;
    const fs::path process = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : fs::directory_iterator(process / "task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Thread (pooled)")
            holdings.threads++;
    }
    for ([[maybe_unused]] const auto& fd : fs::directory_iterator(process / "fd", error))
        holdings.descriptors++;
    holdings.rssKb = ReadRssKb(pid);
    return holdings;
}

// What each open descriptor is, for a failure message.
std::string DescribeDescriptors(pid_t pid) {
    namespace fs = std::filesystem;
    std::string text;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        text +=
            " " + fd.path().filename().string() + "=" + fs::read_symlink(fd.path(), error).string();
    return text;
}

// The X side: finding the program's windows, pressing as a user would, raising and closing as a
// window manager does.
class XDisplay {
public:
    explicit XDisplay(const std::string& name) : mDisplay(XOpenDisplay(name.c_str())) {
        // A window can go between finding it and asking about it; Xlib's default would end
        // the test on that error.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XDisplay() {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }
    bool IsOpen() const { return mDisplay != nullptr; }

    // The window's title in UTF-8 (_NET_WM_NAME): the plain name cannot hold a dash.
    std::string Utf8Title(Window window) {
        const Atom property = XInternAtom(mDisplay, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(mDisplay, window, property, 0, 1024, False, utf8, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            if (type == utf8 && format == 8)
                title.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        return title;
    }

    // The viewable top-level windows with this title.
    std::vector<Window> WindowsTitled(const char* title) {
        std::vector<Window> found;
        Window root, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(mDisplay, DefaultRootWindow(mDisplay), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(mDisplay, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            // A simulation window's title may go on with " — " and what it shows.
            const std::string name = Utf8Title(children[i]);
            const std::string named = std::string(title) + " \xe2\x80\x94 ";
            if (name == title || name.rfind(named, 0) == 0)
                found.push_back(children[i]);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    std::optional<Window> OnlyWindowTitled(const char* title) {
        std::vector<Window> windows = WindowsTitled(title);
        if (windows.size() != 1)
            return std::nullopt;
        return windows[0];
    }

    // The pointer to (x, y) of the window's content, then the primary button down or up.
    void MoveTo(Window window, int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), x, y, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(mDisplay, DefaultScreen(mDisplay), rootX, rootY, CurrentTime);
        XSync(mDisplay, False);
    }
    void Button(bool down) {
        XTestFakeButtonEvent(mDisplay, 1, down ? True : False, CurrentTime);
        XSync(mDisplay, False);
    }

    // To the top of the stack, as a window manager raises the window a user clicks on.
    void Raise(Window window) {
        XRaiseWindow(mDisplay, window);
        XSync(mDisplay, False);
    }

    // The pixel shown at (x, y) of the window, 0xRRGGBB.
    std::optional<unsigned long> PixelAt(Window window, int x, int y) {
        XImage* image = XGetImage(mDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return std::nullopt;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }

    // What a window manager sends when the user clicks the close button.
    void AskToClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(mDisplay, window, False, NoEventMask, &event);
        XSync(mDisplay, False);
    }

private:
    Display* mDisplay;
};

class XServer {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        // -displayfd: the server picks a free display and writes its number once it listens.
        bool started = mChild.Start({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                    {});
        close(fds[1]);
        std::string number;
        char c;
        while (started && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        mName = ":" + number;
        return true;
    }
    const std::string& Name() const { return mName; }

private:
    Child mChild;
    std::string mName;
};

class RuntimeFolder {
public:
    RuntimeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ondara-soak-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~RuntimeFolder() {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// The program under its own X server, its panel up and idle; what a user does with it.
class ProgramSoak : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists("/usr/bin/Xvfb"))
            << "the soak needs Xvfb (./dev installs it)";
        ASSERT_TRUE(mXServer.Start());
        ASSERT_FALSE(mRuntime.Path().empty());

        std::vector<std::string> environment = {"DISPLAY=" + mXServer.Name(), "QT_QPA_PLATFORM=xcb",
                                                "XDG_RUNTIME_DIR=" + mRuntime.Path().string()};
        // No allocator settings from outside: the program gives a closed window's memory back
        // by itself (its mmap threshold and arenas are set in main).
#if defined(__SANITIZE_ADDRESS__)
        // The program is built with AddressSanitizer too. Its quarantine of freed blocks
        // (256 MB) would be the growth this test measures: cut to 8 MB. The D-Bus library that
        // Qt's X11 support loads keeps a buffer it never frees; that leak is not the program's.
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                              ":quarantine_size_mb=8");
        const std::filesystem::path leaks = mRuntime.Path() / "leaks.supp";
        std::ofstream(leaks) << "leak:libdbus-1.so\n";
        environment.push_back("LSAN_OPTIONS=suppressions=" + leaks.string());
#endif
        ASSERT_TRUE(mProgram.Start({ONDARA_PROGRAM}, environment));
        mScreen.emplace(mXServer.Name());
        ASSERT_TRUE(mScreen->IsOpen());
        std::optional<Window> panel;
        ASSERT_TRUE(
            WaitUntil([&] { return (panel = mScreen->OnlyWindowTitled(kPanelTitle)).has_value(); },
                      kDeadline));
        mPanel = *panel;
        // Up and idle: the panel's threads have all started.
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(mRuntime.Path() / "ondara"); },
                              kDeadline));
        mPanelThreads = ReadHoldings(mProgram.Pid()).threads;
    }

    // A new window from "Restart Simulation", once it shows still water. Simulation windows
    // open over the panel's button, so the panel is raised before each press, as a user would
    // bring it forward.
    std::optional<Window> OpenWindow() {
        const std::vector<Window> open = mScreen->WindowsTitled(kWindowTitle);
        mScreen->Raise(mPanel);
        mScreen->MoveTo(mPanel, kRestartX, kRestartY);
        mScreen->Button(true);
        mScreen->Button(false);
        std::optional<Window> window;
        if (!WaitUntil(
                [&] {
                    const std::vector<Window> now = mScreen->WindowsTitled(kWindowTitle);
                    if (now.size() != open.size() + 1)
                        return false;
                    for (Window candidate : now)
                        if (std::find(open.begin(), open.end(), candidate) == open.end())
                            window = candidate;
                    return window.has_value();
                },
                kDeadline)) {
            ADD_FAILURE() << "no window opened beside the " << open.size() << " open";
            return std::nullopt;
        }
        if (!WaitUntil(
                [&] {
                    return mScreen->PixelAt(*window, kWindowCentre, kWindowCentre) == kRestingPixel;
                },
                kDeadline)) {
            ADD_FAILURE() << "still water never showed";
            return std::nullopt;
        }
        return window;
    }

    // Held until the drop shows, as a user holds it: drops are made by the window's pulse while
    // the button is down, and on a loaded machine a pulse can come later than a short click
    // lasts. The window must be on top.
    void DropInto(Window window) {
        mScreen->MoveTo(window, kWindowCentre, kWindowCentre);
        mScreen->Button(true);
        EXPECT_TRUE(WaitUntil(
            [&] { return mScreen->PixelAt(window, kWindowCentre, kWindowCentre) != kRestingPixel; },
            kDeadline))
            << "the press made no drop";
        mScreen->Button(false);
    }

    // Every window asked to close, as by its close button, until none is shown.
    bool CloseAll(const std::vector<Window>& windows) {
        for (Window window : windows)
            mScreen->AskToClose(window);
        return WaitUntil([&] { return mScreen->WindowsTitled(kWindowTitle).empty(); }, kDeadline);
    }

    // Waits until the program holds exactly the threads and descriptors of `bounds`; a failure
    // says what it holds instead.
    Holdings HoldAgain(const Holdings& bounds) {
        Holdings now;
        EXPECT_TRUE(WaitUntil(
            [&] {
                now = ReadHoldings(mProgram.Pid());
                return now.threads == bounds.threads && now.descriptors == bounds.descriptors;
            },
            kDeadline))
            << now.threads << " threads (" << bounds.threads << " with the panel alone), "
            << now.descriptors << " descriptors (" << bounds.descriptors
            << " after the first window):" << DescribeDescriptors(mProgram.Pid());
        return now;
    }

    // The resident memory once it has stopped falling for half a second: a closed window's
    // memory is given back after its threads have ended, by the thread that deletes it.
    long SettledRssKb() {
        constexpr bigtime_t kSettled = 500000;
        long lowestKb = ReadRssKb(mProgram.Pid());
        bigtime_t since = system_time();
        EXPECT_TRUE(WaitUntil(
            [&] {
                const long nowKb = ReadRssKb(mProgram.Pid());
                if (nowKb < lowestKb) {
                    lowestKb = nowKb;
                    since = system_time();
                }
                return system_time() - since >= kSettled;
            },
            kDeadline))
            << "resident memory still falling at " << lowestKb << " kB";
        return lowestKb;
    }

    // Still the program it was: the panel ends it as usual.
    void EndsAsUsual() {
        mScreen->AskToClose(mPanel);
        int status = 0;
        ASSERT_TRUE(WaitUntil([&] { return mProgram.Reap(&status); }, kDeadline));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    // Destroyed in reverse: the display closed, the program ended, then its folder and server.
    XServer mXServer;
    RuntimeFolder mRuntime;
    Child mProgram;
    std::optional<XDisplay> mScreen;
    Window mPanel = 0;
    long mPanelThreads = 0;
};

} // namespace

// One window at a time opened from the panel, pressed at its centre until the drop shows, and
// closed by its window's close request.
TEST_F(ProgramSoak, TwoHundredWindowsLeaveNothingBehind) {
    // Set by the first window: Qt opens its MIME database once, on first need.
    Holdings before;
    std::string descriptorsBefore;
    Holdings settled;
    long highestRssKb = 0;
    for (int round = 1; round <= kWindows; round++) {
        SCOPED_TRACE("window " + std::to_string(round));
        std::optional<Window> window = OpenWindow();
        ASSERT_TRUE(window.has_value());
        DropInto(*window);
        ASSERT_TRUE(CloseAll({*window}));
        Holdings now;
        if (round == 1) {
            // Nothing of the window is left once its three threads have ended.
            ASSERT_TRUE(WaitUntil(
                [&] {
                    now = ReadHoldings(mProgram.Pid());
                    return now.threads == mPanelThreads;
                },
                kDeadline));
            before = now;
            descriptorsBefore = DescribeDescriptors(mProgram.Pid());
        }
        now = HoldAgain(before);
        if (round == kWarmUp)
            settled = now;
        if (round >= kWarmUp)
            highestRssKb = std::max(highestRssKb, now.rssKb);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "after the first window:" << descriptorsBefore;
            break;
        }
    }
    const Holdings after = ReadHoldings(mProgram.Pid());
    RecordProperty("rss_before_kb", std::to_string(before.rssKb));
    RecordProperty("rss_settled_kb", std::to_string(settled.rssKb));
    RecordProperty("rss_after_kb", std::to_string(after.rssKb));
    std::printf("RSS: %ld kB after the first window, %ld kB after %d, %ld kB after %d, highest "
                "%ld kB\n",
                before.rssKb, settled.rssKb, kWarmUp, after.rssKb, kWindows, highestRssKb);
    EXPECT_LE(highestRssKb - settled.rssKb, kRssGrowthKb);
    EndsAsUsual();
}

// One window first, for Qt's caches; then rounds of 25 windows opened one after another from the
// panel, each pressed into while it is on top, all open together, then all closed.
TEST_F(ProgramSoak, RoundsOfTwentyFiveWindowsAtOnceLeaveNothingBehind) {
    std::optional<Window> first = OpenWindow();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(CloseAll({*first}));
    Holdings before;
    ASSERT_TRUE(WaitUntil(
        [&] {
            before = ReadHoldings(mProgram.Pid());
            return before.threads == mPanelThreads;
        },
        kDeadline));
    const std::string descriptorsBefore = DescribeDescriptors(mProgram.Pid());
    before.rssKb = SettledRssKb();

    long firstRoundKb = 0;
    long highestKb = 0;
    for (int round = 1; round <= kCrowds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Window> windows;
        for (int opened = 0; opened < kCrowdWindows; opened++) {
            std::optional<Window> window = OpenWindow();
            ASSERT_TRUE(window.has_value()) << "with " << opened << " open";
            DropInto(*window);
            windows.push_back(*window);
        }
        const long openKb = ReadRssKb(mProgram.Pid());
        ASSERT_TRUE(CloseAll(windows));
        HoldAgain(before);
        const long settledKb = SettledRssKb();
        std::printf("Round %d: RSS %ld kB with its %d windows open, %ld kB once they have gone\n",
                    round, openKb, kCrowdWindows, settledKb);
        if (round == 1)
            firstRoundKb = settledKb;
        else
            highestKb = std::max(highestKb, settledKb);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "after the first window:" << descriptorsBefore;
            break;
        }
    }
    RecordProperty("rss_before_kb", std::to_string(before.rssKb));
    RecordProperty("rss_first_round_kb", std::to_string(firstRoundKb));
    RecordProperty("rss_highest_later_kb", std::to_string(highestKb));
    std::printf("RSS: %ld kB after one window, %ld kB after the first round, highest %ld kB after "
                "the %d later\n",
                before.rssKb, firstRoundKb, highestKb, kCrowds - 1);
    EXPECT_LE(firstRoundKb - before.rssKb, kCrowdKeptKb);
    EXPECT_LE(highestKb - firstRoundKb, kCrowdCreepKb);
    EndsAsUsual();
}
