#include "support/String.h"

#include <cstdio>

BString& BString::SetTo(const char* text) {
    mText = text ? text : "";
    return *this;
}

BString& BString::operator<<(const char* text) {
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

BString& BString::operator<<(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    mText += buffer;
    return *this;
}
