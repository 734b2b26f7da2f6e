// Recording a movie of the simulation window, as a user does: R asks for a file, the title
// says so, R again or closing the window ends it. Read back with FFmpeg's own decoder, the movie
// has one frame for every five tables the propagation ran meanwhile (less those the encoder
// skipped, which it counts). A target that cannot be written gets an alert and leaves nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/Application.h"
#include "display/WindowTools.h"
#include "display/tests/OndaraWindowTestSupport.h"
#include "media/MediaFile.h"
#include "movies/MovieRecorder.h"
#include "testing/UserDriver.h"

using namespace ondara_testing;

namespace {

constexpr const char* kSignature = "application/x-vnd.Ondara-RecordingTest";

class Folder {
public:
    Folder() {
        char name[] = "/tmp/ondara-recording-XXXXXX";
        mPath = mkdtemp(name) ? name : "";
    }
    ~Folder() { std::filesystem::remove_all(mPath); }
    const std::string& Path() const { return mPath; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mPath))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string mPath;
};

// The window's title without the cell under the pointer, which follows "  —  " while the
// pointer is over the window.
std::string TitleOf(UserDriver& user, const BWindow* window) {
    for (const WindowInfo& info : user.Windows())
        if (user.WindowFor(info) == window)
            return info.title.substr(0, info.title.find("  \xe2\x80\x94  "));
    return std::string();
}

bool WindowGone(UserDriver& user, const BWindow* window) {
    for (const WindowInfo& info : user.Windows())
        if (user.WindowFor(info) == window)
            return false;
    return true;
}

struct Counts {
    int64_t tables = -1;
    int64_t skipped = -1;
};

Counts CountsOf(OndaraWindow* window, AuxView* view) {
    Counts counts;
    window->Lock();
    if (const MovieRecorder* recorder = view->Tools().Recorder()) {
        counts.tables = recorder->Tables();
        counts.skipped = recorder->FramesSkipped();
    }
    window->Unlock();
    return counts;
}

// Both ways of ending: R again, and the window's close button. The propagation runs freely in
// between, then is paused so that the counts hold still while they are read.
TEST(Recording, TheMovieHasAFrameEveryFiveTablesRun) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        for (const bool closing : {false, true}) {
            SCOPED_TRACE(closing ? "closed" : "stopped");
            OndaraWindow* window = MakeWindow();
            AuxView* view = MouseViewOf(window);
            Milieu2D* milieu = &window->Milieu();
            ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
            ASSERT_TRUE(user.PressKey(window, "Space"));
            ASSERT_TRUE(
                user.WaitFor([&] { return TitleOf(user, window) == "Ondara 0.5 (paused)"; }));

            ASSERT_TRUE(user.PressKey(window, "r"));
            ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
            EXPECT_EQ(user.SavePanelName(), "ondara.mp4");
            const std::string path = folder.Path() + (closing ? "/closed" : "/stopped");
            ASSERT_TRUE(user.ConfirmSave(path));
            // The encoder starts its threads first: under a sanitizer on a loaded machine that
            // may take longer than the usual deadline.
            constexpr bigtime_t kEncoderStarts = 30000000;
            ASSERT_TRUE(user.WaitFor(
                [&] { return TitleOf(user, window) == "Ondara 0.5 (paused) (recording)"; },
                kEncoderStarts))
                << TitleOf(user, window) << ", " << user.Alerts().size() << " alerts";
            // The cell under the pointer joins the title; what the window is doing stays.
            if (!closing) {
                ASSERT_TRUE(user.MoveMouse(view, BPoint(20, 20)));
                ASSERT_TRUE(user.WaitFor([&] {
                    for (const WindowInfo& info : user.Windows())
                        if (user.WindowFor(info) == window)
                            return info.title.find("  \xe2\x80\x94  ") != std::string::npos;
                    return false;
                }));
                EXPECT_EQ(TitleOf(user, window), "Ondara 0.5 (paused) (recording)");
            }
            const int64_t start = milieu->mTableCount.load();
            ASSERT_TRUE(user.PressKey(window, "Space"));
            ASSERT_TRUE(user.WaitFor([&] { return milieu->mTableCount.load() > start + 120; }));
            ASSERT_TRUE(user.PressKey(window, "Space"));
            ASSERT_TRUE(user.WaitFor(
                [&] { return TitleOf(user, window) == "Ondara 0.5 (paused) (recording)"; }));
            const Counts counts = CountsOf(window, view);
            // Every table since recording started went through the recorder.
            EXPECT_EQ(counts.tables, milieu->mTableCount.load() - start);

            if (closing) {
                ASSERT_TRUE(user.CloseWindow(window));
                ASSERT_TRUE(user.WaitFor([&] { return WindowGone(user, window); }));
            } else {
                ASSERT_TRUE(user.PressKey(window, "r"));
                ASSERT_TRUE(
                    user.WaitFor([&] { return TitleOf(user, window) == "Ondara 0.5 (paused)"; }));
            }
            // The window's own thread finishes the movie as the window goes.
            ASSERT_TRUE(user.WaitFor([&] { return std::filesystem::exists(path + ".mp4"); }));
            BMediaFile movie((path + ".mp4").c_str());
            ASSERT_EQ(movie.InitCheck(), B_OK);
            // The window's content: 2 × 256 + 1 pixels, made even.
            EXPECT_EQ(movie.Width(), 514);
            EXPECT_EQ(movie.CountFrames(),
                      counts.tables / MovieRecorder::kDefaultEvery - counts.skipped);
            if (!closing) {
                ASSERT_TRUE(user.CloseWindow(window));
                ASSERT_TRUE(user.WaitFor([&] { return WindowGone(user, window); }));
            }
        }
        EXPECT_EQ(folder.Entries().size(), 2u);
    });
    EXPECT_TRUE(ok);
}

TEST(Recording, AnUnwritableTargetGetsAnAlertAndLeavesNothing) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    ASSERT_TRUE(std::filesystem::create_directory(folder.Path() + "/taken.mp4"));
    BApplication app(kSignature);
    bool ok = RunScenario(app, [&](UserDriver& user) {
        OndaraWindow* window = MakeWindow();
        ASSERT_TRUE(user.WaitFor([&] { return ReadDirectState(window).connected; }));
        struct Case {
            std::string path;
            std::string reason;
        };
        const std::vector<Case> cases = {
            {folder.Path() + "/lesson.avi", "no movie format has that extension"},
            {folder.Path() + "/missing/lesson.mp4", "the folder does not exist"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            ClearAlerts();
            ASSERT_TRUE(user.PressKey(window, "r"));
            ASSERT_TRUE(user.WaitFor([&] { return user.FilePanelShowing(); }));
            ASSERT_TRUE(user.ConfirmSave(c.path));
            ASSERT_TRUE(user.WaitFor([&] { return !user.Alerts().empty(); }));
            const AlertRecord alert = user.Alerts().front();
            EXPECT_EQ(alert.title, "Error Recording Movie");
            EXPECT_EQ(alert.text,
                      "The movie could not be recorded as \"" + c.path + "\": " + c.reason + ".");
            EXPECT_EQ(TitleOf(user, window), "Ondara 0.5");
        }
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"taken.mp4"});
    });
    EXPECT_TRUE(ok);
}

} // namespace
