// A text field's committed text, as the user can type or paste it, read as the panel reads it
// into a setting. The integer reading must agree with the C library's own reading of decimal
// digits (strtoll): the number the text starts with when it fits 32 bits, none otherwise. A
// value the panel accepts and writes back into its field must read back as itself (integers)
// or as itself to the six decimals the field shows (floats).

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "support/FieldText.h"

namespace {

// What strtoll makes of the text: the decimal number it starts with, if it fits 32 bits.
std::optional<int32_t> ReferenceInteger(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

void CheckInteger(const std::string& text) {
    const std::optional<int32_t> value = ParseIntegerField(text);
    if (value != ReferenceInteger(text))
        std::abort(); // another number than the text holds, or one where it holds none
    if (value && *value >= 0 && ParseIntegerField(FormatIntegerField(*value)) != value)
        std::abort(); // the field would show another number than the one stored
}

void CheckFloat(const std::string& text) {
    const std::optional<float> value = ParseFloatField(text);
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 1e7f)
        return; // no setting comes near: the field has room for seven digits before the point
    const std::optional<float> shown = ParseFloatField(FormatFloatField(*value));
    const double v = *value;
    const double ulp = std::nextafter(std::fabs(*value), INFINITY) - std::fabs(*value);
    if (!shown || std::fabs(static_cast<double>(*shown) - v) > 5e-7 + ulp)
        std::abort(); // the field would show a number other than the one stored
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A field's text is a C string: it ends at the first zero byte.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    CheckInteger(text);
    CheckFloat(text);
    return 0;
}
