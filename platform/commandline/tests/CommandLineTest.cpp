// The command line as read in main: what is printed where, the status, and what is kept for
// the toolkit.

#include "commandline/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Its description has two lines, and the help test expects both under the usage line.
const ProgramDescription kWindows = {"ondara", "1.2", "Drops ripples.\nWatches them.",
                                     ToolkitOptions::Accepted};
// Leaves out the toolkit setting, and the tests expect -platform and -display to be unknown
// options for it.
const ProgramDescription kConsole = {"ondara-console", "1.2", "Prints lines."};

struct Reading {
    // Empty when the command line was accepted and the program goes on; otherwise the status to
    // exit with.
    std::optional<int> status;
    std::string out;
    std::string err;
};

// What the program's name is followed by.
Reading Read(const ProgramDescription& program, std::vector<std::string> arguments) {
    // Differs from the expected "ondara", so the name in the messages has to come from the
    // description, not from argv[0].
    std::vector<const char*> argv = {"/usr/bin/whatever"};
    // The pointers borrow from the by-value parameter and are good only until Read returns.
    // Toolkit() is called after that, so the words kept for the toolkit must not point into these
    // strings.
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // Ends the array as main's argv ends. It is not an argument, hence the size minus one below.
    argv.push_back(nullptr);
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    Reading reading;
    reading.status =
        read_command_line(static_cast<int>(argv.size() - 1), argv.data(), program, out, err);
    // open_memstream guarantees the text pointer and size only after a flush or close, so both
    // streams are closed before the texts are read.
    std::fclose(out);
    std::fclose(err);
    reading.out.assign(outText, outSize);
    reading.err.assign(errText, errSize);
    // The buffers belong to the caller of open_memstream; by now their text has been copied.
    std::free(outText);
    std::free(errText);
    return reading;
}

std::vector<std::string> Toolkit() {
    std::vector<std::string> words;
    for (int i = 0; i < toolkit_argc(); ++i)
        words.push_back(toolkit_argv()[i]);
    // Like main's argv, the kept array must have a null pointer right after its last word.
    EXPECT_EQ(toolkit_argv()[toolkit_argc()], nullptr);
    return words;
}

TEST(CommandLine, RefusalsAreOneLineOnErrorsWithStatusTwo) {
    struct Case {
        const ProgramDescription* program;
        std::vector<std::string> arguments;
        std::string error;
    };
    // Characters that could break or disturb the line are expected as one '?' per character, not
    // per byte: the two bytes c2 9b give a single '?'. The literals are split because a hex escape
    // swallows the hex digits after it, so "\x9b" directly followed by "2J" would be read as a
    // longer escape.
    const Case cases[] = {
        {&kWindows, {"--bogus"}, "ondara: Unknown option 'bogus'. Try 'ondara --help'.\n"},
        {&kWindows, {"-x", "--y"}, "ondara: Unknown options: x, y. Try 'ondara --help'.\n"},
        {&kWindows,
         {"picture.png"},
         "ondara: Unexpected argument 'picture.png'. Try 'ondara --help'.\n"},
        {&kWindows,
         {"--", "-platform"},
         "ondara: Unexpected argument '-platform'. Try 'ondara --help'.\n"},
        {&kWindows,
         {"-platform"},
         "ondara: Missing value after '-platform'. Try 'ondara --help'.\n"},
        // An error wins over the help, as it does in Qt's own programs.
        {&kWindows,
         {"--help", "--bogus"},
         "ondara: Unknown option 'bogus'. Try 'ondara --help'.\n"},
        {&kWindows, {"--a\nb\tc"}, "ondara: Unknown option 'a?b?c'. Try 'ondara --help'.\n"},
        // The one-character CSI, and what shows nothing or turns the line around.
        {&kWindows,
         {"--a\xc2\x9b"
          "2J\xe2\x80\xae"
          "b\xe2\x80\xa8"
          "c\xe2\x80\x8b"
          "d\xef\xbb\xbf"},
         "ondara: Unknown option 'a?2J?b?c?d?'. Try 'ondara --help'.\n"},
        // A program without windows has no toolkit to hand them to.
        {&kConsole,
         {"-platform", "offscreen"},
         "ondara-console: Unknown option 'platform'. Try 'ondara-console --help'.\n"},
        {&kConsole,
         {"-display", ":1"},
         "ondara-console: Unknown option 'display'. Try 'ondara-console --help'.\n"},
    };
    // An accepted line with just the name sets the kept words to a known {"ondara"}, against which
    // the refusals below are compared. ASSERT stops the test here if that start is not reached.
    ASSERT_EQ(read_command_line(1, std::vector<const char*>{"ondara", nullptr}.data(), kWindows),
              std::nullopt);
    for (const Case& c : cases) {
        // front() needs at least one argument, so a case with an empty list does not belong in
        // this table.
        SCOPED_TRACE(c.arguments.front());
        Reading reading = Read(*c.program, c.arguments);
        // An empty optional compares unequal to 2, so a command line wrongly accepted fails here
        // too.
        EXPECT_EQ(reading.status, 2);
        EXPECT_EQ(reading.out, "");
        EXPECT_EQ(reading.err, c.error);
        // What the toolkit gets stays as it was.
        EXPECT_EQ(Toolkit(), std::vector<std::string>{"ondara"});
    }
}

TEST(CommandLine, HelpAndVersionGoToTheOutputWithStatusZero) {
    for (const char* option : {"--version", "-v", "-version"}) {
        Reading reading = Read(kWindows, {option});
        EXPECT_EQ(reading.status, 0) << option;
        EXPECT_EQ(reading.out, "ondara 1.2\n") << option;
        EXPECT_EQ(reading.err, "") << option;
    }
    EXPECT_EQ(Read(kConsole, {"--version"}).out, "ondara-console 1.2\n");

    for (const char* option : {"--help", "-h", "-help"}) {
        Reading reading = Read(kWindows, {option});
        EXPECT_EQ(reading.status, 0) << option;
        EXPECT_EQ(reading.err, "") << option;
        // rfind with position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(reading.out.rfind("Usage: ondara [options]\nDrops ripples.\nWatches them.\n", 0),
                  0u)
            << reading.out;
        for (const char* shown : {"-h, --help", "-v, --version", "--platform <name>",
                                  "--display <display>", "-qwindowgeometry <geometry>", "-reverse"})
            EXPECT_NE(reading.out.find(shown), std::string::npos) << shown << " in\n"
                                                                  << reading.out;
    }
    // Every line fits a terminal.
    Reading help = Read(kWindows, {"--help"});
    // Measures from start to the next newline, in bytes and without the newline. For "ab\ncde\n"
    // it checks 2 - 0 = 2, then 6 - 3 = 3. Text after the last newline would not be measured.
    size_t start = 0;
    for (size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);

    Reading console = Read(kConsole, {"--help"});
    EXPECT_EQ(console.status, 0);
    EXPECT_EQ(console.out.rfind("Usage: ondara-console [options]\nPrints lines.\n", 0), 0u);
    EXPECT_EQ(console.out.find("platform"), std::string::npos) << console.out;
}

TEST(CommandLine, ToolkitOptionsAreKeptInQtsOwnSpelling) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> toolkit;
    };
    // Two dashes become one, and "--platform=minimal" becomes two words. The order is not that of
    // the command line: --reverse is given second but expected last, while the two -plugin values
    // keep their order.
    const Case cases[] = {
        {{}, {"ondara"}},
        {{"-platform", "offscreen", "-display", ":3"},
         {"ondara", "-platform", "offscreen", "-display", ":3"}},
        {{"--platform=minimal", "--reverse", "-plugin", "a", "-plugin=b"},
         {"ondara", "-platform", "minimal", "-plugin", "a", "-plugin", "b", "-reverse"}},
        // A value that looks like an option is still the value.
        {{"-qwindowtitle", "-h"}, {"ondara", "-qwindowtitle", "-h"}},
    };
    for (const Case& c : cases) {
        Reading reading = Read(kWindows, c.arguments);
        // A refusal would explain itself in err, so that text is shown on failure.
        EXPECT_EQ(reading.status, std::nullopt) << reading.err;
        EXPECT_EQ(reading.out + reading.err, "");
        // The cases run in one process, so this also shows that a reading replaces the words kept
        // by the one before instead of adding to them.
        EXPECT_EQ(Toolkit(), c.toolkit);
    }
}

} // namespace
