/*
 * Appends text and numbers to one std::string, and each operator returns the object so that calls
 * chain. Floats are widened and share the double's formatting.
 */
#include "support/String.h"

#include <charconv>
#include <system_error>

BString& BString::SetTo(const char* text) {
    mText = text ? text : "";
    return *this;
}

BString& BString::operator<<(const char* text) {
    // A null text appends nothing.
    if (text)
        mText += text;
    return *this;
}

BString& BString::operator<<(const BString& text) {
    mText += text.mText;
    return *this;
}

BString& BString::operator<<(int32_t value) {
    mText += std::to_string(value);
    return *this;
}

BString& BString::operator<<(uint32_t value) {
    mText += std::to_string(value);
    return *this;
}

BString& BString::operator<<(float value) {
    return *this << static_cast<double>(value);
}

// Two decimals with '.', whatever the process locale says.
BString& BString::operator<<(double value) {
    char buffer[400]; // the widest double in fixed notation, 309 digits, fits
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the append is bounded by end. If the conversion
    // fails, the text stays as it was.
    if (error == std::errc())
        mText.append(buffer, end);
    return *this;
}
