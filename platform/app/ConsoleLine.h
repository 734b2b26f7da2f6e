#pragma once

// The debug console's address and the message that carries one line to it. The program's
// debug channel (diagnostics/BeDC) speaks it; so does the platform, for what it has to report
// itself (messages from other programs that it refused or dropped).

#include <cstdint>

#include "app/Message.h"

inline constexpr const char* kDebugConsoleSignature = "application/x-vnd.ml-BeDCApp";

// The 'bedc' message of one line: sender name, type 0, text, sender colour, version "1.0",
// main type 2, in that order.
BMessage make_console_line(const char* sender, int8_t color, const char* text);
