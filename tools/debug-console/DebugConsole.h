#pragma once

// The debug console: listens on the console's signature and prints every line it gets, with
// the sender's name, in the sender's colour on a terminal, its control characters escaped.
//
// Owned by one thread. Run blocks in the thread that prints; Stop may be called from any other
// thread and makes Run return. At most one console listens at a time: Open refuses a second.

#include <cstdio>
#include <string>

#include "app/Message.h"
#include "app/Signature.h"

enum class ConsoleColors { Plain, Ansi };

// The printed form of a console line, newline included; "" for a message that is not one.
// Control characters (NUL included), invisible and bidirectional controls (U+202E, U+2028,
// U+200B, the BOM, ...) and bytes that are no UTF-8 character show as \xNN (ESC as \x1b): a
// line cannot drive the terminal, nor pass for another sender's.
std::string FormatConsoleLine(const BMessage& message, ConsoleColors colors);

class DebugConsole {
public:
    // B_OK; B_NAME_IN_USE while another console runs; B_BAD_VALUE or B_ERROR when no socket can
    // be had.
    status_t Open();
    // Prints each line as it arrives and flushes it, until Stop: then B_OK. B_ERROR when the
    // output can no longer be written.
    status_t Run(FILE* output, ConsoleColors colors);
    // Ends Run and removes the console's socket; idempotent.
    void Stop();
    const std::string& Path() const { return mListener.Path(); }

private:
    SignatureListener mListener;
};
