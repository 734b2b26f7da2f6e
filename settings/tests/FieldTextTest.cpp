// A field's text to a number and back, without a window: what sscanf's "%f" and "%u" took,
// except that a number too wide for its type gives no value instead of a wrapped or infinite
// one, and that the process locale never matters.

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/FieldText.h"

namespace {

struct FloatCase {
    const char* text;
    std::optional<float> value; // nullopt: no value; NaN compared as NaN
};

const FloatCase kFloatCases[] = {
    {"1.5", 1.5f},
    {"  \t0.25xyz", 0.25f},
    {"+2", 2.0f},
    {"-0.5", -0.5f},
    {".5", 0.5f},
    {"1e-3", 0.001f},
    {"1.5e", 1.5f},
    {"0x1p-2", 0.25f},
    {"0x", std::nullopt}, // hexadecimal digits must follow
    {"1,75", 1.0f},
    {"inf", std::numeric_limits<float>::infinity()},
    {"nan", std::numeric_limits<float>::quiet_NaN()},
    {"3.4028234e38", 3.4028234e38f},
    {"1e-40", 1e-40f}, // below the normal range, still a float
    {"3.5e38", std::nullopt},
    {"1e300", std::nullopt},
    {"-1e300", std::nullopt},
    {"1e-50", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"abc", std::nullopt},
    {"+-1", std::nullopt},
    {"--1", std::nullopt},
    {"-", std::nullopt},
    {".", std::nullopt},
};

struct IntegerCase {
    const char* text;
    std::optional<int32_t> value;
};

const IntegerCase kIntegerCases[] = {
    {"256", 256},
    {"  12px", 12},
    {"+7", 7},
    {"-1", -1},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", std::numeric_limits<int32_t>::min()},
    {"0x10", 0},
    {"1.9", 1},
    {"2147483648", std::nullopt},
    {"4294967300", std::nullopt},
    {"4294967312", std::nullopt},
    {"-4294967295", std::nullopt},
    {"18446744073709551617", std::nullopt},
    {"-2147483649", std::nullopt},
    {"", std::nullopt},
    {"x1", std::nullopt},
    {"- 1", std::nullopt},
    {"++1", std::nullopt},
};

void CheckParsing() {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        std::optional<float> value = ParseFloatField(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (!value)
            continue;
        if (std::isnan(*c.value))
            EXPECT_TRUE(std::isnan(*value));
        else
            EXPECT_EQ(*value, *c.value);
    }
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(ParseIntegerField(c.text), c.value);
    }
    // Text past the end of the view is not read.
    EXPECT_EQ(ParseIntegerField(std::string_view("123", 2)), 12);
    EXPECT_EQ(ParseFloatField(std::string_view("1.55", 3)), 1.5f);
}

TEST(FieldText, NumbersAreReadAsTheirTypeHoldsThem) {
    CheckParsing();
}

TEST(FieldText, StoredValuesAreWrittenAsTheFieldsShowThem) {
    EXPECT_EQ(FormatFloatField(1.0f), "1.000000");
    EXPECT_EQ(FormatFloatField(2.5f), "2.500000");
    EXPECT_EQ(FormatFloatField(0.0001f), "0.000100");
    EXPECT_EQ(FormatFloatField(0.99609375f), "0.996094");
    EXPECT_EQ(FormatIntegerField(256), "256");
    EXPECT_EQ(FormatIntegerField(16), "16");
}

TEST(FieldText, TheProcessLocaleChangesNothing) {
    ASSERT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr) << "fr_FR.UTF-8 is not installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    CheckParsing();
    EXPECT_EQ(FormatFloatField(1.5f), "1.500000");
    std::setlocale(LC_ALL, "C");
}

} // namespace
