#include "tools/debug-console/DebugConsole.h"

#include <cstdint>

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

// Characters that show nothing or reorder what follows: a line holding them could look like
// another sender's (U+202E turns the rest of the line around, U+2028 starts a new one).
bool IsInvisibleOrBidirectional(uint32_t code) {
    return code == 0x061c || code == 0x180e || (code >= 0x200b && code <= 0x200f) ||
           (code >= 0x2028 && code <= 0x202e) || (code >= 0x2060 && code <= 0x2064) ||
           (code >= 0x2066 && code <= 0x206f) || code == 0xfeff ||
           (code >= 0xfff9 && code <= 0xfffb);
}

// The length of the UTF-8 character at the start of the bytes when it is valid and printable;
// 0 otherwise. C1 controls (U+0080 to U+009F) are not printable: a terminal may take them as
// commands, as it takes ESC.
size_t PrintableCharacterLength(const unsigned char* bytes, size_t left) {
    unsigned char lead = bytes[0];
    if (lead >= 0x20 && lead < 0x7f)
        return 1;
    // The lead byte tells the sequence's length; the shortest form is the only valid one.
    size_t length = (lead & 0xe0) == 0xc0   ? 2
                    : (lead & 0xf0) == 0xe0 ? 3
                    : (lead & 0xf8) == 0xf0 ? 4
                                            : 0;
    if (length == 0 || length > left)
        return 0;
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t code = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (bytes[i] & 0x3f);
    }
    bool valid = code >= kSmallest[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    return valid && code > 0x9f && !IsInvisibleOrBidirectional(code) ? length : 0;
}

// Control characters, and bytes that are no character, shown as \xNN: a line can never drive
// the terminal.
std::string Escaped(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        size_t length = PrintableCharacterLength(bytes + at, text.size() - at);
        if (length > 0) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        shown += "\\x";
        shown += kDigits[bytes[at] >> 4];
        shown += kDigits[bytes[at] & 0x0f];
        ++at;
    }
    return shown;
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

    std::string line = name.empty() ? Escaped(text) : Escaped(name) + ": " + Escaped(text);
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
