// The program as a process: an interrupt or a termination request from its terminal ends it
// the way closing its panel does, with status 0.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
// is up.
class Program {
public:
    Program() {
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
        char* argv[] = {const_cast<char*>(ONDARA_PROGRAM), nullptr};
        return posix_spawn(&mPid, ONDARA_PROGRAM, nullptr, nullptr, argv, envp.data()) == 0;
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
    std::filesystem::path mRuntime;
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
