/*
 * Checks the text that chained appends build, and that numbers keep their form under a locale with
 * a decimal comma.
 */
#include "support/String.h"

#include <clocale>

#include <gtest/gtest.h>

namespace {

TEST(String, AppendsTextNumbersAndFloats) {
    BString text;
    text.SetTo("");
    text << "Rectangle: "
         << "Left = " << 0.0f << " Top = " << -1.5f << " n " << int32_t(-3);
    EXPECT_STREQ(text.String(), "Rectangle: Left = 0.00 Top = -1.50 n -3");
    text << static_cast<const char*>(nullptr);
    // Still the 39 characters compared above: the null added none.
    EXPECT_EQ(text.Length(), 39);
    text = "again";
    EXPECT_TRUE(text == "again");
}

TEST(String, FloatsTakeThePointInEveryLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
    BString text;
    text << 1.5f << " " << -0.125 << " " << 1e6f;
    std::setlocale(LC_ALL, "C");
    // -0.125 lies exactly halfway and rounds to the even digit, -0.12.
    EXPECT_STREQ(text.String(), "1.50 -0.12 1000000.00");
}

} // namespace
