// The console's command line, as a user types it: help and version, and refusals on the error
// output with status 2; none of them starts listening.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "app/Signature.h"
#include "diagnostics/BeDC.h"
#include "testbase/RunProgram.h"

namespace {

using ondara_testing::ProgramRun;
using ondara_testing::RunProgram;

// Each case runs the real program to its end and compares its exit status, the start of its
// output, its whole error output and the absence of the console's socket.
TEST(ConsoleCommandLine, HelpVersionAndRefusals) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string outStart;
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: ondara-console [options]\nPrints the lines", ""},
        {{"-h"}, 0, "Usage: ondara-console [options]\n", ""},
        {{"--version"}, 0, std::string("ondara-console ") + ONDARA_VERSION + "\n", ""},
        {{"-v"}, 0, std::string("ondara-console ") + ONDARA_VERSION + "\n", ""},
        {{"--bogus"},
         2,
         "",
         "ondara-console: Unknown option 'bogus'. Try 'ondara-console --help'.\n"},
        {{"lines.txt"},
         2,
         "",
         "ondara-console: Unexpected argument 'lines.txt'. Try 'ondara-console --help'.\n"},
        // It has no windows, so nothing to hand Qt's options to.
        {{"-platform", "offscreen"},
         2,
         "",
         "ondara-console: Unknown option 'platform'. Try 'ondara-console --help'.\n"},
    };
    // The path a listening console would occupy. Another console already listening there would
    // make the existence check below fail for every case.
    const std::string socket = signature_socket_path(kBeDCSignature);
    ASSERT_FALSE(socket.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        ProgramRun run = RunProgram(ONDARA_CONSOLE_PROGRAM, c.arguments);
        // Checked first because WIFEXITED and WEXITSTATUS mean something only for a real wait
        // status, not for the -1 that stands for a program still running.
        ASSERT_NE(run.status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), c.status) << run.err;
        // With position 0, rfind can match only at the very start, so the rest of the help text
        // may change freely.
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        // An empty prefix matches any output, so the refusals need this separate check that
        // nothing was printed.
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

} // namespace
