#include "support/FieldText.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

// Blanks and digits as the C locale has them, whatever locale the process is in.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Skips the blanks and takes one sign, as sscanf does before a number; true for a minus.
bool TakeSign(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return false;
    bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

} // namespace

std::optional<float> ParseFloatField(std::string_view text) {
    const bool negative = TakeSign(text);
    // from_chars would take a sign of its own; a second sign is no number.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    std::chars_format format = std::chars_format::general;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // As sscanf: once "0x" is taken, hexadecimal digits must follow.
        text.remove_prefix(2);
        if (text.empty() ||
            !(IsHexDigit(text[0]) || (text[0] == '.' && text.size() > 1 && IsHexDigit(text[1]))))
            return std::nullopt;
        format = std::chars_format::hex;
    }
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error != std::errc())
        return std::nullopt; // no number, or one past the float's range
    return negative ? -value : value;
}

std::optional<int32_t> ParseIntegerField(std::string_view text) {
    const bool negative = TakeSign(text);
    if (text.empty() || !IsDigit(text.front()))
        return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, 10);
    if (error != std::errc())
        return std::nullopt; // past 64 bits
    constexpr uint64_t kLargest = std::numeric_limits<int32_t>::max();
    if (magnitude > kLargest + (negative ? 1 : 0))
        return std::nullopt;
    const int64_t value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return static_cast<int32_t>(value);
}

// Into 16 characters as the fields have always been written; no value the settings hold
// comes near that.
std::string FormatFloatField(float value) {
    char buffer[16];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer - 1,
                                      static_cast<double>(value), std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string FormatIntegerField(int32_t value) {
    char buffer[16];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer - 1, static_cast<uint32_t>(value));
    return error == std::errc() ? std::string(buffer, end) : std::string();
}
