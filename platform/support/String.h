#pragma once

// A growable text, as the platform's string class: only what the system's code calls.

#include <cstdint>
#include <string>

class BString {
public:
    BString() = default;
    BString(const char* text) : mText(text ? text : "") {}

    BString& SetTo(const char* text);
    const char* String() const { return mText.c_str(); }
    int32_t Length() const { return static_cast<int32_t>(mText.size()); }

    BString& operator=(const char* text) { return SetTo(text); }
    BString& operator<<(const char* text);
    BString& operator<<(const BString& text);
    BString& operator<<(int32_t value);
    BString& operator<<(uint32_t value);
    // A float is appended with two decimals, as the platform's string class does.
    BString& operator<<(float value);
    BString& operator<<(double value);

    bool operator==(const char* text) const { return mText == (text ? text : ""); }

private:
    std::string mText;
};
