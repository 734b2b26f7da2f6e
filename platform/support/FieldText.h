#pragma once

// The numbers of the panel's text fields, read and written the same way in every locale ('.'
// is the decimal mark; the process locale is never consulted). A field's text gives a value
// when it begins with a number of the field's type (blanks before it are skipped, anything
// after it is ignored: "12px" reads as 12) and that number fits the type; otherwise it gives
// none, and the field's range test refuses it. They need no window and may be called from any
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A 32-bit float: decimal or 0x-hexadecimal, with an optional sign and exponent; also inf and
// nan. Past the float's range (1e300, 1e-50) gives none.
std::optional<float> ParseFloatField(std::string_view text);
// A 32-bit signed integer: decimal digits with an optional sign. Beyond 32 bits gives none.
std::optional<int32_t> ParseIntegerField(std::string_view text);
// As RefreshTextViews writes them: six decimals ("1.500000"), and plain digits.
std::string FormatFloatField(float value);
std::string FormatIntegerField(int32_t value);
