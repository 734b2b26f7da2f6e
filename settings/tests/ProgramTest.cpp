// The program as a process: an interrupt or a termination request from its terminal ends it
// the way closing its panel does, with status 0, and so does closing the panel, whatever the
// user left showing or running.

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kernel/OS.h"
#include "testbase/Wait.h"

extern char** environ;

namespace {

using ondara_testing::WaitUntil;

constexpr bigtime_t kDeadline = 20000000;

// Starts the program with a runtime folder of its own; its application's socket tells when it
// is up. Its input and output are pipes of the test's.
class Program {
public:
    explicit Program(std::string path = ONDARA_PROGRAM, std::vector<std::string> arguments = {})
        : mPath(std::move(path)), mArguments(std::move(arguments)) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ondara-program-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made != nullptr)
            mRuntime = made;
    }
    ~Program() {
        if (mPid > 0 && !mReaped) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        for (int fd : {mInput, mOutput})
            if (fd >= 0)
                close(fd);
        std::error_code ignored;
        if (!mRuntime.empty())
            std::filesystem::remove_all(mRuntime, ignored);
    }

    bool Start() {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; entry++) {
            std::string variable = *entry;
            if (variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
                variable.rfind("QT_QPA_PLATFORM=", 0) != 0)
                variables.push_back(variable);
        }
        variables.push_back("XDG_RUNTIME_DIR=" + mRuntime.string());
        variables.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{mPath.data()};
        for (std::string& argument : mArguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        bool started =
            posix_spawn(&mPid, mPath.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        mInput = input[1];
        mOutput = output[0];
        return started;
    }

    // Waits until the program has written this line; false at the deadline or when it wrote
    // another one first.
    bool WaitForLine(const std::string& expected, bigtime_t timeout) {
        const bigtime_t end = system_time() + timeout;
        std::string line;
        while (system_time() < end) {
            pollfd output{mOutput, POLLIN, 0};
            if (poll(&output, 1, 10) <= 0)
                continue;
            char byte = 0;
            if (read(mOutput, &byte, 1) != 1)
                return false;
            if (byte != '\n') {
                line += byte;
                continue;
            }
            if (line == expected)
                return true;
            ADD_FAILURE() << "the program says " << line;
            return false;
        }
        return false;
    }

    bool WriteLine(const std::string& line) {
        std::string bytes = line + "\n";
        return write(mInput, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    bool IsUp() const {
        return std::filesystem::exists(mRuntime / "ondara" / "application_x-vnd.Be-OndaraSettings");
    }

    // True once the process has ended; *status is its wait status.
    bool Reap(int* status) {
        pid_t result = waitpid(mPid, status, WNOHANG);
        if (result == mPid)
            mReaped = true;
        return mReaped;
    }

    pid_t Pid() const { return mPid; }

private:
    std::string mPath;
    std::vector<std::string> mArguments;
    std::filesystem::path mRuntime;
    int mInput = -1;
    int mOutput = -1;
    pid_t mPid = -1;
    bool mReaped = false;
};

} // namespace

class ProgramSignals : public ::testing::TestWithParam<int> {};

TEST_P(ProgramSignals, EndWithStatusZero) {
    Program program;
    ASSERT_TRUE(program.Start());
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return program.IsUp() || program.Reap(&status); }, kDeadline));
    ASSERT_TRUE(program.IsUp()) << "the program ended before it was up, status " << status;
    ASSERT_EQ(kill(program.Pid(), GetParam()), 0);
    ASSERT_TRUE(WaitUntil([&] { return program.Reap(&status); }, kDeadline))
        << "still running after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // It took its leave of the signature on the way out.
    EXPECT_FALSE(program.IsUp());
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, ProgramSignals, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

// How the user ends the program.
enum class Ending { Interrupt, Terminate, ClosePanel };

struct QuitCase {
    const char* state; // as QuitStatesProgram.cpp names them
    Ending ending;
};

void PrintTo(const QuitCase& c, std::ostream* out) {
    static const char* const kEndings[] = {"interrupt", "terminate", "close the panel"};
    *out << c.state << ", " << kEndings[static_cast<int>(c.ending)];
}

std::string CaseName(const ::testing::TestParamInfo<QuitCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.state; *c != '\0'; c++) {
        if (*c == '-') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(*c)) : *c;
        upper = false;
    }
    switch (info.param.ending) {
    case Ending::Interrupt:
        return name + "Interrupt";
    case Ending::Terminate:
        return name + "Terminate";
    case Ending::ClosePanel:
        return name + "ClosePanel";
    }
    return name;
}

// Quitting takes at most this long: every window closes, every thread is joined. A sanitizer
// slows every thread several times over; there the bound only tells a slow end from a hang.
#ifdef ONDARA_SANITIZED
constexpr bigtime_t kQuitTime = 6000000;
#else
constexpr bigtime_t kQuitTime = 2000000;
#endif
// Long enough to open twenty simulations under a sanitizer on a loaded machine.
constexpr bigtime_t kReadyTime = 120000000;

class ProgramQuits : public ::testing::TestWithParam<QuitCase> {};

TEST_P(ProgramQuits, WithinTwoSecondsWithStatusZeroAndNoThreadLeft) {
    const QuitCase& c = GetParam();
    Program program(QUIT_STATES_PROGRAM, {c.state});
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitForLine("ready", kReadyTime)) << "the state was not reached";
    const bigtime_t asked = system_time();
    switch (c.ending) {
    case Ending::Interrupt:
        ASSERT_EQ(kill(program.Pid(), SIGINT), 0);
        break;
    case Ending::Terminate:
        ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
        break;
    case Ending::ClosePanel:
        ASSERT_TRUE(program.WriteLine("close"));
        break;
    }
    int status = 0;
    const bool ended = WaitUntil([&] { return program.Reap(&status); }, kQuitTime);
    const bigtime_t took = system_time() - asked;
    EXPECT_TRUE(ended) << "still running " << took / 1000 << " ms after being asked";
    if (!ended) {
        ASSERT_TRUE(WaitUntil([&] { return program.Reap(&status); }, 5000000)) << "never ended";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 3) << "threads were left running at the end";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RecordProperty("quit_ms", static_cast<int>(took / 1000));
}

INSTANTIATE_TEST_SUITE_P(
    EveryState, ProgramQuits, ::testing::ValuesIn([] {
        std::vector<QuitCase> cases;
        for (const char* state : {"idle", "alert", "late-alert", "drop", "picker", "file-panel",
                                  "windows", "stalled-console"})
            for (Ending ending : {Ending::Interrupt, Ending::Terminate, Ending::ClosePanel})
                cases.push_back({state, ending});
        return cases;
    }()),
    CaseName);
