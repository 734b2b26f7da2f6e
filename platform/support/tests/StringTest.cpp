#include "support/String.h"

#include <gtest/gtest.h>

namespace {

TEST(String, AppendsTextNumbersAndFloats) {
    BString text;
    text.SetTo("");
    text << "Rectangle: "
         << "Left = " << 0.0f << " Top = " << -1.5f << " n " << int32_t(-3);
    EXPECT_STREQ(text.String(), "Rectangle: Left = 0.00 Top = -1.50 n -3");
    text << static_cast<const char*>(nullptr);
    EXPECT_EQ(text.Length(), 39);
    text = "again";
    EXPECT_TRUE(text == "again");
}

} // namespace
