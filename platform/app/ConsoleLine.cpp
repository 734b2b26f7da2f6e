/*
 * Packs one line of text into a message for the debug console, turning a null sender or text into
 * an empty string.
 */
#include "app/ConsoleLine.h"

BMessage make_console_line(const char* sender, int8_t color, const char* text) {
    BMessage message(FourCC("bedc"));
    message.AddString("bedc_name", sender ? sender : "");
    message.AddInt8("bedc_type", 0);
    message.AddString("bedc_text", text ? text : "");
    message.AddInt8("bedc_color", color);
    message.AddString("bedc_ver", "1.0");
    message.AddInt8("bedc_main_type", 2);
    return message;
}
