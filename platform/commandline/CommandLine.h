#pragma once

// Reading a program's command line, first thing in main: the program's own options (--help,
// --version) and, for a program with windows, the options of the toolkit underneath the
// display server (-platform NAME, -display NAME and the others Qt knows), which are kept and
// handed to the toolkit when the display server starts. Anything else is refused.
//
// Main thread, before the application object and before any other thread exists.

#include <cstdio>
#include <optional>

// Whether the program has windows, and so takes the toolkit's options.
enum class ToolkitOptions { Refused, Accepted };

struct ProgramDescription {
    const char* name;    // as the user types it: "ondara"
    const char* version; // "0.5"
    const char* summary; // what the program does, for --help; may hold several lines
    ToolkitOptions toolkitOptions = ToolkitOptions::Refused;
};

// Reads argv. Nothing when the program goes on; otherwise the status main returns: 0 after
// the help (--help, -h) or the version (--version, -v) was written to out, 2 after a one-line
// error on err (an unknown option, a stray argument, an option without its value).
std::optional<int> read_command_line(int argc, const char* const* argv,
                                     const ProgramDescription& program, FILE* out = stdout,
                                     FILE* err = stderr);

// The arguments for the toolkit's application object: the program's name and, in the
// toolkit's own spelling, the toolkit options the last read_command_line kept ({"ondara"}
// before any). They stay valid until the program ends, as the toolkit expects; it may take
// the options it used out of them.
int& toolkit_argc();
char** toolkit_argv();
