#include "tools/debug-console/DebugConsole.h"

#include "diagnostics/BeDC.h"

namespace {

// Sender colours 1 to 7 are the terminal's seven colours; any other keeps its default colour.
const char* AnsiColor(int8_t color) {
    static const char* const kColors[] = {"\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m",
                                          "\x1b[35m", "\x1b[36m", "\x1b[37m"};
    if (color < 1 || color > 7)
        return nullptr;
    return kColors[color - 1];
}

} // namespace

std::string FormatConsoleLine(const BMessage& message, ConsoleColors colors) {
    std::string text;
    if (message.what != FourCC("bedc") || message.FindString("bedc_text", &text) != B_OK)
        return std::string();
    std::string name;
    message.FindString("bedc_name", &name);
    int8_t color = 0;
    message.FindInt8("bedc_color", &color);

    std::string line = name.empty() ? text : name + ": " + text;
    const char* start = colors == ConsoleColors::Ansi ? AnsiColor(color) : nullptr;
    if (start != nullptr)
        line = start + line + "\x1b[0m";
    return line + "\n";
}

status_t DebugConsole::Open() {
    return mListener.Listen(kBeDCSignature);
}

status_t DebugConsole::Run(FILE* output, ConsoleColors colors) {
    for (;;) {
        BMessage message;
        status_t received = mListener.Receive(&message);
        if (received == B_INTERRUPTED)
            return B_OK;
        if (received != B_OK)
            return received;
        std::string line = FormatConsoleLine(message, colors);
        if (line.empty())
            continue;
        // Written whole, so that a text holding a NUL character is not cut there.
        if (std::fwrite(line.data(), 1, line.size(), output) != line.size() ||
            std::fflush(output) != 0)
            return B_ERROR;
    }
}

void DebugConsole::Stop() {
    mListener.Close();
}
