#include "diagnostics/BeDC.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <locale.h>

#include "app/ConsoleLine.h"
#include "app/Signature.h"

namespace {

static_assert(std::string_view(kBeDCSignature) == kDebugConsoleSignature,
              "one console, one address");

// Formatted lines are short; anything longer is cut, never written past the buffer.
constexpr size_t kFormatBufferSize = 1024;

// Numbers in lines are written with '.', whatever locale the process runs in (Qt sets it from
// the environment): formatting switches this thread to the "C" locale for the call.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

BeDC::BeDC(const char* name, int8_t color) : mColor(color) {
    const char* source = name ? name : "";
    size_t length = std::strlen(source);
    mName = new char[length + 1];
    std::memcpy(mName, source, length + 1);
}

BeDC::~BeDC() {
    delete[] mName;
}

void BeDC::SendMessage(const char* text) {
    BMessage message = make_console_line(mName, mColor, text);
    SendMessageToApp(&message);
}

void BeDC::SendFormat(const char* format, ...) {
    if (format == nullptr)
        return;
    char line[kFormatBufferSize];
    va_list arguments;
    const locale_t c = CLocale();
    const locale_t previous = c != locale_t{} ? uselocale(c) : locale_t{};
    va_start(arguments, format);
    int written = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (previous != locale_t{})
        uselocale(previous);
    if (written < 0)
        return; // an encoding error leaves nothing worth sending
    SendMessage(line);
}

void BeDC::SendRect(const BRect& rect) {
    mScratch.SetTo("");
    mScratch << "Rectangle: "
             << "Left = " << rect.left << " Top = " << rect.top << " Right = " << rect.right
             << " Bottom = " << rect.bottom;
    SendMessage(mScratch.String());
}

void BeDC::SendMessageToApp(BMessage* message) {
    if (message == nullptr)
        return;
    // One-way: without a console the line is dropped, and nothing is awaited.
    (void)send_to_signature(kBeDCSignature, *message);
}
