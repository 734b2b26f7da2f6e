// The program's command line, as a user types it: help and version without a display, refusals
// on the error output with status 2, and Qt's own options reaching Qt.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testbase/RunProgram.h"

namespace {

using ondara_testing::ProgramOptions;
using ondara_testing::ProgramRun;
using ondara_testing::RunProgram;

// Without these variables Qt finds no display of its own: only an option can give it one.
ProgramOptions NoDisplay() {
    ProgramOptions options;
    options.unset = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    return options;
}

bool IsUp() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && std::filesystem::exists(std::filesystem::path(runtime) / "ondara" /
                                                         "application_x-vnd.Be-OndaraSettings");
}

int ExitStatus(const ProgramRun& run) {
    return run.status != -1 && WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

TEST(CommandLine, HelpVersionAndRefusalsNeedNoDisplayAndStartNothing) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string outStart;
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: ondara [options] [file...]\n", ""},
        {{"-h"}, 0, "Usage: ondara [options] [file...]\n", ""},
        {{"--version"}, 0, std::string("ondara ") + ONDARA_VERSION + "\n", ""},
        {{"--bogus"}, 2, "", "ondara: Unknown option 'bogus'. Try 'ondara --help'.\n"},
        {{"--batch", "lens", "--tables", "5", "picture.png"},
         2,
         "",
         "ondara: Unexpected argument 'picture.png'. Try 'ondara --help'.\n"},
        {{"--batch", "lens"}, 2, "", "ondara: '--batch' needs '--tables'. Try 'ondara --help'.\n"},
        {{"--batch", "lens", "--tables", "-1"},
         2,
         "",
         "ondara: '--tables' needs a whole number of 0 or more, not '-1'. Try 'ondara --help'.\n"},
        {{"--batch", "lens", "--tables", "ten"},
         2,
         "",
         "ondara: '--tables' needs a whole number of 0 or more, not 'ten'. Try 'ondara --help'.\n"},
        {{"--values", "v.npy"},
         2,
         "",
         "ondara: '--values' needs '--batch'. Try 'ondara --help'.\n"},
        {{"--tables", "5"}, 2, "", "ondara: '--tables' needs '--batch'. Try 'ondara --help'.\n"},
        {{"--batch", "lens", "--tables", "5", "--zoom", "17"},
         2,
         "",
         "ondara: '--zoom' needs a whole number from 1 to 16, not '17'. Try 'ondara --help'.\n"},
        {{"--batch", "lens", "--tables", "5", "--average", "0"},
         2,
         "",
         "ondara: '--average' needs a whole number from 1 to 1000000000, not '0'. Try 'ondara "
         "--help'.\n"},
        {{"--average", "5"}, 2, "", "ondara: '--average' needs '--batch'. Try 'ondara --help'.\n"},
        {{"--probes", "p.csv"},
         2,
         "",
         "ondara: '--probes' needs '--batch'. Try 'ondara --help'.\n"},
        {{"--presets", "a.ondara"},
         2,
         "",
         "ondara: Unexpected argument 'a.ondara'. Try 'ondara --help'.\n"},
        {{"-platform"}, 2, "", "ondara: Missing value after '-platform'. Try 'ondara --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ProgramRun run = RunProgram(ONDARA_PROGRAM, c.arguments, NoDisplay());
        EXPECT_EQ(ExitStatus(run), c.status) << run.err;
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(IsUp());
    }
    ProgramRun help = RunProgram(ONDARA_PROGRAM, {"--help"}, NoDisplay());
    for (const char* option : {"--help", "--version", "--platform <name>", "--display <display>",
                               "--batch <setup>", "--tables <n>", "--picture <file>", "--presets"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " in\n" << help.out;
}

TEST(CommandLine, ThePlatformOptionReachesQt) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-platform", "offscreen"}, {"--platform=offscreen"}}) {
        SCOPED_TRACE(arguments.front());
        bool wasUp = false;
        ProgramOptions options = NoDisplay();
        options.watch = [&](pid_t pid) {
            if (!wasUp && IsUp()) {
                wasUp = true;
                kill(pid, SIGTERM);
            }
        };
        ProgramRun run = RunProgram(ONDARA_PROGRAM, arguments, options);
        EXPECT_TRUE(wasUp) << run.err;
        EXPECT_EQ(ExitStatus(run), 0) << run.err;
        EXPECT_FALSE(IsUp());
    }
}

// Without a display (none, one that nothing serves, a platform Qt does not have) the program
// says so on one line and ends with status 1; the display option reaches Qt, which names it.
TEST(CommandLine, WithoutADisplayTheProgramSaysSoOnOneLine) {
    int number = 4711;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const std::string display = ":" + std::to_string(number);
    // Should it abort after all, no core file for that.
    rlimit noCore = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string said; // within the line
    };
    const Case cases[] = {
        {{}, "cannot open the display: "},
        {{"-platform", "xcb", "-display", display}, "display " + display},
        {{"-platform", "bogus"}, "\"bogus\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no display" : c.arguments.back());
        ProgramRun run = RunProgram(ONDARA_PROGRAM, c.arguments, NoDisplay());
        ASSERT_NE(run.status, -1) << "still running without a display";
        EXPECT_FALSE(WIFSIGNALED(run.status)) << "ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(ExitStatus(run), 1);
        EXPECT_EQ(run.err.rfind("ondara: cannot open the display: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(IsUp());
    }
}

// Without any display: --presets lists every preset as its name, a tab and its file, and a
// batch run writes what it is asked for and says its rate; a bad setup is said on the error
// output with status 1.
TEST(CommandLine, PresetsAndBatchRunsNeedNoDisplay) {
    ProgramRun list = RunProgram(ONDARA_PROGRAM, {"--presets"}, NoDisplay());
    EXPECT_EQ(ExitStatus(list), 0) << list.err;
    EXPECT_EQ(list.err, "");
    size_t lines = 0;
    for (size_t at = 0; at < list.out.size();) {
        const size_t end = list.out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = list.out.substr(at, end - at);
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string name = line.substr(0, tab);
        EXPECT_EQ(line.substr(tab + 1),
                  std::string(ONDARA_BUILD_DIR) + "/setups/" + name + ".ondara");
        EXPECT_TRUE(std::filesystem::is_regular_file(line.substr(tab + 1)));
        ++lines;
        at = end + 1;
    }
    EXPECT_GE(lines, 12u);
    EXPECT_NE(list.out.find("double-slit\t"), std::string::npos);

    char folder[] = "/tmp/ondara-cli-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string picture = std::string(folder) + "/lens.png";
    const std::string values = std::string(folder) + "/values.npy";
    const std::string saved = std::string(folder) + "/lens.ondara";
    const std::string probes = std::string(folder) + "/probes.csv";
    const std::string intensity = std::string(folder) + "/intensity.npy";
    ProgramRun run = RunProgram(ONDARA_PROGRAM,
                                {"--batch", "lens", "--tables", "30", "--zoom", "1", "--picture",
                                 picture, "--values", values, "--save", saved, "--probes", probes,
                                 "--intensity", intensity, "--average", "10"},
                                NoDisplay());
    EXPECT_EQ(ExitStatus(run), 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("30 tables in ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" tables/s\n"), std::string::npos) << run.err;
    for (const std::string& file : {picture, values, saved, intensity})
        EXPECT_GT(std::filesystem::file_size(file), 1000u) << file;
    // The lens's probes, a header and one line per table.
    std::ifstream csv(probes);
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line.rfind("table,x", 0), 0u) << line;
    size_t rows = 0;
    while (std::getline(csv, line))
        ++rows;
    EXPECT_EQ(rows, 30u);
    // At the zoom asked for: the lens's 360 × 256 grid, one pixel a cell (the PNG header's size).
    std::ifstream png(picture, std::ios::binary);
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    auto word = [&](int at) {
        return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    EXPECT_EQ(word(16), 361);
    EXPECT_EQ(word(20), 257);
    EXPECT_FALSE(IsUp());

    ProgramRun bad = RunProgram(ONDARA_PROGRAM, {"--batch", folder, "--tables", "3"}, NoDisplay());
    EXPECT_EQ(ExitStatus(bad), 1);
    EXPECT_EQ(bad.err, "The setup could not be opened: it is a folder.\n");
    std::filesystem::remove_all(folder);
}

// Whether the process's main thread has SIGINT blocked, as /proc shows it.
bool BlocksInterrupts(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
    return false;
}

// Another process of the user's holds the lock on the runtime folder and never lets go: the
// program waits a little for it, then says so on one line and ends with status 1, an interrupt
// meanwhile or not.
TEST(CommandLine, ALockedRuntimeFolderEndsTheProgramWithOneLine) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    const std::string folder = std::string(runtime) + "/ondara";
    mkdir(folder.c_str(), 0700);
    const int locked = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(flock(locked, LOCK_EX), 0);
    for (bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupted" : "left alone");
        ProgramOptions options;
        options.deadline = 15000000;
        // Once its signals are blocked, as they are before it waits for the lock; not while it
        // starts, when the interrupt would end it as it ends any program (a loaded machine can
        // take longer than any fixed delay to get there).
        bool sent = false;
        options.watch = [&](pid_t pid) {
            if (interrupt && !sent && BlocksInterrupts(pid))
                sent = kill(pid, SIGINT) == 0;
        };
        ProgramRun run = RunProgram(ONDARA_PROGRAM, {"-platform", "offscreen"}, options);
        ASSERT_NE(run.status, -1) << "still waiting for the lock";
        if (interrupt) {
            EXPECT_TRUE(sent) << "its interrupts were never seen blocked";
        }
        EXPECT_EQ(ExitStatus(run), 1) << run.err;
        EXPECT_EQ(run.err,
                  "ondara: the runtime folder " + folder + " is locked by another process\n");
        EXPECT_FALSE(IsUp());
    }
    close(locked);
}

} // namespace
