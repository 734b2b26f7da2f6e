#pragma once

// Reading a program's command line, first thing in main: the program's own options (--help,
// --version) and, for a program with windows, the options of the toolkit underneath the
// display server (-platform NAME, -display NAME and the others Qt knows), which are kept and
// handed to the toolkit when the display server starts. Anything else is refused.
//
// Main thread, before the application object and before any other thread exists.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Whether the program has windows, and so takes the toolkit's options.
enum class ToolkitOptions { Refused, Accepted };
// Whether the program opens setup files given by name, runs them in batch (--batch SETUP
// --tables N and the outputs) and lists its presets (--presets).
enum class SetupOptions { Refused, Accepted };

// What a batch run was asked for; an empty path: that output is not asked for.
struct BatchArguments {
    std::string setup;
    int64_t tables = 0;
    int32_t zoom = 0; // the picture's; 0: the setup's
    std::string picture;
    std::string values;
    std::string velocities;
    std::string tension;
    std::string friction;
    std::string save;
    std::string movie;
    int32_t every = 0; // the movie's tables per frame; 0: the window's default
    std::string probes;
    std::string intensity;
    int32_t average = 200; // the tables the intensity averages
};

// What the command line asked the program to do, beyond the options it handles itself.
struct ProgramArguments {
    std::vector<std::string> files; // setup files to open
    bool presets = false;           // --presets
    std::optional<BatchArguments> batch;
};

struct ProgramDescription {
    const char* name;    // as the user types it: "ondara"
    const char* version; // "0.5"
    const char* summary; // what the program does, for --help; may hold several lines
    ToolkitOptions toolkitOptions = ToolkitOptions::Refused;
    SetupOptions setupOptions = SetupOptions::Refused;
};

// Reads argv. Nothing when the program goes on; otherwise the status main returns: 0 after
// the help (--help, -h) or the version (--version, -v) was written to out, 2 after a one-line
// error on err (an unknown option, a stray argument, an option without its value).
std::optional<int> read_command_line(int argc, const char* const* argv,
                                     const ProgramDescription& program, FILE* out = stdout,
                                     FILE* err = stderr);
// The same, for a program that takes SetupOptions: what it was asked for goes to *arguments.
// --batch needs --tables (a whole number, 0 or more) and takes no file; the outputs and
// --tables need --batch; --presets stands alone.
std::optional<int> read_command_line(int argc, const char* const* argv,
                                     const ProgramDescription& program, ProgramArguments* arguments,
                                     FILE* out = stdout, FILE* err = stderr);

// The arguments for the toolkit's application object: the program's name and, in the
// toolkit's own spelling, the toolkit options the last read_command_line kept ({"ondara"}
// before any). They stay valid until the program ends, as the toolkit expects; it may take
// the options it used out of them.
int& toolkit_argc();
char** toolkit_argv();
