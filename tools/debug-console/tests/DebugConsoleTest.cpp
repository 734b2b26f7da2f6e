/*
 * Checks the debug console at three levels: FormatConsoleLine on messages built in memory, a
 * DebugConsole whose Run sits in a second thread writing to a pipe, and the built program started
 * as a child process. The two live levels follow one path: the console opens its socket, a BeDC
 * channel sends to it, and the printed line is read back from a pipe. Both listen on the same
 * signature, which a single console can hold at a time, so each test ends its console and expects
 * the socket file to be gone. Waits on a console are bounded by kDeadline, so a console that hangs
 * fails its test.
 */
#include "tools/debug-console/DebugConsole.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "diagnostics/BeDC.h"

// Handed to posix_spawn so that the child runs in the test's own environment; POSIX leaves this
// declaration to the program.
extern char** environ;

namespace {

// In microseconds, as system_time counts: 10 seconds.
constexpr bigtime_t kDeadline = 10000000; // a hang guard; sanitizer builds start slowly

// FormatConsoleLine reads the message code, name, text and colour; the other fields only fill out
// the message and do not change the printed line.
BMessage ConsoleLine(const char* name, int8_t color, const char* text) {
    BMessage message(FourCC("bedc"));
    message.AddString("bedc_name", name);
    message.AddInt8("bedc_type", 0);
    message.AddString("bedc_text", text);
    message.AddInt8("bedc_color", color);
    message.AddString("bedc_ver", "1.0");
    message.AddInt8("bedc_main_type", 2);
    return message;
}

TEST(FormatConsoleLine, NameTextAndColor) {
    struct Case {
        BMessage message;
        ConsoleColors colors;
        std::string line;
    };
    // Has a text but the wrong code, while noText has the right code but no text: either one alone
    // must give the empty string that Run skips.
    BMessage other(FourCC("xxxx"));
    other.AddString("bedc_text", "not for the console");
    BMessage noText(FourCC("bedc"));
    noText.AddString("bedc_name", "Ondara");
    // Colours 1 and 7 are the ends of the accepted range: colour 3 picks kColors[2], "\x1b[33m",
    // while -1, 0 and 8 give no colour and so no closing reset either. An empty name also drops
    // the ": " separator.
    const Case cases[] = {
        {ConsoleLine("Ondara", 3, "Calcul 5.0 Tables/s"), ConsoleColors::Plain,
         "Ondara: Calcul 5.0 Tables/s\n"},
        {ConsoleLine("Ondara", 3, "Calcul 5.0 Tables/s"), ConsoleColors::Ansi,
         "\x1b[33mOndara: Calcul 5.0 Tables/s\x1b[0m\n"},
        {ConsoleLine("test", 4, "Erreur"), ConsoleColors::Ansi, "\x1b[34mtest: Erreur\x1b[0m\n"},
        {ConsoleLine("test", 1, "x"), ConsoleColors::Ansi, "\x1b[31mtest: x\x1b[0m\n"},
        {ConsoleLine("test", 7, "x"), ConsoleColors::Ansi, "\x1b[37mtest: x\x1b[0m\n"},
        {ConsoleLine("test", 0, "x"), ConsoleColors::Ansi, "test: x\n"},
        {ConsoleLine("test", 8, "x"), ConsoleColors::Ansi, "test: x\n"},
        {ConsoleLine("test", -1, "x"), ConsoleColors::Ansi, "test: x\n"},
        {ConsoleLine("", 3, "anonymous"), ConsoleColors::Plain, "anonymous\n"},
        {other, ConsoleColors::Plain, ""},
        {noText, ConsoleColors::Ansi, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.Flatten());
        EXPECT_EQ(FormatConsoleLine(c.message, c.colors), c.line);
    }
}

TEST(FormatConsoleLine, ControlCharactersAreShownEscaped) {
    // A line may come from any program: nothing in it may reach the terminal as a command.
    struct Case {
        const char* name;
        const char* text;
        const char* line;
    };
    // Escaping goes byte by byte: U+202E arrives as e2 80 ae, decodes as 0x2, 0x80, 0x202e, is
    // refused, and its three bytes come out as \xe2\x80\xae. A lone c3 at the end announces two
    // bytes with one left, so it is escaped too. Some literals are split because a hex escape
    // takes in every hex digit after it: "\x9b" followed by "2J" would otherwise read as \x9b2.
    const Case cases[] = {
        {"peer", "\x1b[2J\x1b]0;title\x07", "peer: \\x1b[2J\\x1b]0;title\\x07"},
        {"peer", "two\nlines\r", "peer: two\\x0alines\\x0d"},
        {"peer", "tab\tdel\x7f", "peer: tab\\x09del\\x7f"},
        {"\x1b[31mred", "x", "\\x1b[31mred: x"},
        // U+009B is the one-character CSI; invalid UTF-8 could be taken as it by a terminal.
        {"peer",
         "csi \xc2\x9b"
         "2J, lone \x9b, cut \xc3",
         "peer: csi \\xc2\\x9b2J, lone \\x9b, cut \\xc3"},
        {"Ondara", "Fenêtre 1,5 \xe2\x82\xac \xf0\x9f\x8c\x8a", "Ondara: Fenêtre 1,5 € 🌊"},
        {"Ondara", "back\\slash", "Ondara: back\\slash"},
        // Invisible and bidirectional controls would let one sender pose as another.
        {"peer", "x\xe2\x80\xaeOndara", "peer: x\\xe2\\x80\\xaeOndara"},
        {"peer", "x\xe2\x80\xa8Ondara: y", "peer: x\\xe2\\x80\\xa8Ondara: y"},
        {"peer", "x\xe2\x80\xa9y", "peer: x\\xe2\\x80\\xa9y"},
        {"Onda\xe2\x80\x8bra", "x", "Onda\\xe2\\x80\\x8bra: x"},
        {"peer", "\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0",
         "peer: \\xe2\\x80\\x8c\\xe2\\x80\\x8d\\xe2\\x81\\xa0"},
        {"peer",
         "\xef\xbb\xbf"
         "bom",
         "peer: \\xef\\xbb\\xbfbom"},
        {"peer", "\xe2\x81\xa6isolate\xe2\x81\xa9", "peer: \\xe2\\x81\\xa6isolate\\xe2\\x81\\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FormatConsoleLine(ConsoleLine(c.name, 0, c.text), ConsoleColors::Plain),
                  std::string(c.line) + "\n");
    }
    EXPECT_EQ(FormatConsoleLine(ConsoleLine("peer", 3, "\x1b[0m"), ConsoleColors::Ansi),
              "\x1b[33mpeer: \\x1b[0m\x1b[0m\n")
        << "only the console's own colour codes are raw";

    // A NUL inside a name or a text (another program's message may hold one) is shown, not
    // taken as the end: what follows it could make the line pass for another sender's.
    BMessage withNul;
    std::string flat = ConsoleLine("NAME", 0, "TEXT").Flatten();
    flat.replace(flat.find("NAME"), 4, "peer\\u0000x");
    flat.replace(flat.find("TEXT"), 4, "a\\u0000Ondara: b");
    ASSERT_EQ(withNul.Unflatten(flat), B_OK);
    EXPECT_EQ(FormatConsoleLine(withNul, ConsoleColors::Plain), "peer\\x00x: a\\x00Ondara: b\n");
}

// Reads from the descriptor until a newline or the deadline; what was read.
std::string ReadLine(int fd, bigtime_t timeout = kDeadline) {
    std::string line;
    bigtime_t end = system_time() + timeout;
    while (line.empty() || line.back() != '\n') {
        // The time left is worked out again for each byte, so a slow trickle of bytes cannot
        // stretch the wait past the timeout.
        bigtime_t left = end - system_time();
        if (left <= 0)
            break;
        pollfd readable = {fd, POLLIN, 0};
        // poll counts in milliseconds: with 500 microseconds left, 500 / 1000 + 1 gives 1, where a
        // plain 0 would spin. A timeout or an interruption goes back to the deadline check.
        if (poll(&readable, 1, static_cast<int>(left / 1000) + 1) <= 0)
            continue;
        char c;
        // One byte at a time, so that whatever follows the newline stays in the pipe for the next
        // call. End of file or an error returns the partial line.
        if (read(fd, &c, 1) != 1)
            break;
        line += c;
    }
    return line;
}

// Shared by the test thread and the printing thread, and must outlive the latter. The result
// starts as B_ERROR, so B_OK can only have come from Run.
struct Printing {
    DebugConsole* console = nullptr;
    FILE* output = nullptr;
    std::atomic<bool> done{false};
    std::atomic<status_t> result{B_ERROR};
};

int32_t RunConsole(void* data) {
    auto* printing = static_cast<Printing*>(data);
    printing->result = printing->console->Run(printing->output, ConsoleColors::Plain);
    // Set after the result, so a thread that sees done also sees Run's final status.
    printing->done = true;
    return 0;
}

TEST(DebugConsole, PrintsEachLineUntilStoppedFromAnotherThread) {
    // One thread printing, the test thread sending and then stopping it.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    // The stream takes over the pipe's write end, which fclose closes later; the read end is
    // closed on its own.
    FILE* output = fdopen(pipeFds[1], "w");
    ASSERT_NE(output, nullptr);

    DebugConsole console;
    ASSERT_EQ(console.Open(), B_OK);
    DebugConsole second;
    EXPECT_EQ(second.Open(), B_NAME_IN_USE);

    Printing printing;
    printing.console = &console;
    printing.output = output;
    thread_id thread = spawn_thread(RunConsole, "console_printer", B_NORMAL_PRIORITY, &printing);
    ASSERT_GT(thread, 0);
    resume_thread(thread);

    BMessage unrelated(FourCC("xxxx"));
    BeDC channel("Ondara", 3);
    channel.SendMessageToApp(&unrelated); // skipped, so the next read finds the real line
    channel.SendFormat("Calcul %f Tables/s", 12.5);
    EXPECT_EQ(ReadLine(pipeFds[0]), "Ondara: Calcul 12.500000 Tables/s\n");
    channel.SendRect(BRect(0, 0, 9, 9));
    EXPECT_EQ(ReadLine(pipeFds[0]),
              "Ondara: Rectangle: Left = 0.00 Top = 0.00 Right = 9.00 Bottom = 9.00\n");

    // Copied, since Path returns a reference into the console and the check comes after Stop.
    std::string path = console.Path();
    console.Stop();
    bigtime_t end = system_time() + kDeadline;
    // Waits with a deadline before joining: wait_for_thread has none here, so a Run that never
    // ended would hang the test instead of failing it.
    while (!printing.done.load() && system_time() < end)
        snooze(1000);
    ASSERT_TRUE(printing.done.load()) << "Stop did not end Run";
    wait_for_thread(thread, nullptr);
    EXPECT_EQ(printing.result.load(), B_OK);
    EXPECT_FALSE(std::filesystem::exists(path));
    fclose(output);
    close(pipeFds[0]);
}

// The program itself, started with its output and errors in pipes.
class ConsoleProcess {
public:
    // With O_CLOEXEC the child keeps only the copies made by dup2 as its output and errors. It
    // must not inherit the read end: while it held one, its writes would not fail after CloseOut.
    // If a pipe or the spawn fails, mPid is -1 and Started is false.
    ConsoleProcess() {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        char program[] = ONDARA_CONSOLE_PROGRAM;
        char* argv[] = {program, nullptr};
        if (posix_spawn(&mPid, program, &actions, nullptr, argv, environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its write ends, so that ReadLine meets end of file once the child is
        // gone.
        close(out[1]);
        close(err[1]);
        mOut = out[0];
        mErr = err[0];
    }
    ~ConsoleProcess() {
        // A process already waited for must not be signalled, since its number may belong to
        // another by then.
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL); // only after a failure: never leave it behind
            waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0)
            close(mOut);
        if (mErr >= 0)
            close(mErr);
    }

    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }
    int Out() const { return mOut; }
    int Err() const { return mErr; }
    void CloseOut() {
        close(mOut);
        // Keeps the destructor from closing the same number again, which might by then be another
        // descriptor.
        mOut = -1;
    }

    // The wait status once the program has ended, or -1 past the deadline.
    int WaitForExit() {
        bigtime_t end = system_time() + kDeadline;
        while (system_time() < end) {
            int status = 0;
            // WNOHANG returns 0 while the child runs. Success reaps the child, so a later call
            // would find nothing and return -1 after the full deadline.
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mExited = true;
                return status;
            }
            snooze(2000);
        }
        return -1;
    }

private:
    pid_t mPid = -1;
    int mOut = -1;
    int mErr = -1;
    bool mExited = false;
};

// The program blocks its ending signals before it opens the socket, so once the file exists a
// signal can no longer kill it outright: it stays pending for the signalfd.
bool WaitForSocket(const std::string& path) {
    bigtime_t end = system_time() + kDeadline;
    while (!std::filesystem::exists(path)) {
        if (system_time() > end)
            return false;
        snooze(2000);
    }
    return true;
}

class ConsoleProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(ConsoleProgramTest, PrintsPlainLinesRefusesASecondCopyAndEndsCleanlyOnSignal) {
    std::string path = signature_socket_path(kBeDCSignature);
    ASSERT_FALSE(path.empty());
    ConsoleProcess console;
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(WaitForSocket(path));

    BeDC channel("Ondara", 4);
    channel.SendMessage("Affichage 60.000000 Images/s");
    // A pipe is no terminal: the line comes without colour codes.
    EXPECT_EQ(ReadLine(console.Out()), "Ondara: Affichage 60.000000 Images/s\n");

    {
        ConsoleProcess second;
        ASSERT_TRUE(second.Started());
        int status = second.WaitForExit();
        ASSERT_NE(status, -1) << "a second console kept running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
        // The listening notice goes to a terminal only, so the refusal is the first line in this
        // pipe.
        EXPECT_EQ(ReadLine(second.Err()),
                  "ondara-console: another debug console is already running\n");
    }
    // The first one still has its socket and still prints.
    channel.SendMessage("still here");
    EXPECT_EQ(ReadLine(console.Out()), "Ondara: still here\n");

    ASSERT_EQ(kill(console.Pid(), GetParam()), 0);
    int status = console.WaitForExit();
    ASSERT_NE(status, -1) << "the console did not end on its signal";
    // Death by the signal itself would make this false; status 0 also needs Run to have returned
    // B_OK.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleProgramTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST(ConsoleProgram, EndsAndRemovesItsSocketWhenItsReaderGoesAway) {
    std::string path = signature_socket_path(kBeDCSignature);
    ConsoleProcess console;
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(WaitForSocket(path));
    console.CloseOut();
    BeDC channel("Ondara", 3);
    // The closed pipe is noticed only when a line is written: SIGPIPE is ignored, the flush fails,
    // Run returns B_ERROR, and the eventfd wakes the main thread, which exits with 1.
    channel.SendMessage("nobody reads this");
    int status = console.WaitForExit();
    ASSERT_NE(status, -1) << "the console kept running without a reader";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ConsoleProgram, UsageOnHelpAndOnUnknownArguments) {
    struct Case {
        const char* argument;
        int exitCode;
    };
    // The command line is handled before the console opens, so neither case leaves a socket.
    for (Case c : {Case{"--help", 0}, Case{"--bogus", 2}}) {
        SCOPED_TRACE(c.argument);
        char program[] = ONDARA_CONSOLE_PROGRAM;
        std::string argument = c.argument;
        char* argv[] = {program, argument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_FALSE(std::filesystem::exists(signature_socket_path(kBeDCSignature)));
    }
}

} // namespace
