#include "foundation/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FixedText, AppendsInPlace) {
    FixedText<32> text;
    EXPECT_STREQ(text.c_str(), "");
    text.append("depth %d", 12);
    text.append(" pv %s", "e2e4");
    EXPECT_STREQ(text.c_str(), "depth 12 pv e2e4");
    EXPECT_EQ(text.size(), 16u);
}

// A text longer than the array is cut at its end, terminated, and further
// appends leave it as it is: nothing is written past the array.
TEST(FixedText, CutsWhatDoesNotFit) {
    struct Guarded {
        FixedText<8> text;
        char after[8] = "guard";
    } guarded;
    guarded.text.append("%s", "abcdefghijkl");
    EXPECT_STREQ(guarded.text.c_str(), "abcdefg");
    EXPECT_EQ(guarded.text.size(), 7u);
    guarded.text.append("%d", 1);
    EXPECT_STREQ(guarded.text.c_str(), "abcdefg");
    EXPECT_STREQ(guarded.after, "guard");

    FixedText<8> exact;
    exact.append("abc");
    exact.append("%s", "defgh");
    EXPECT_STREQ(exact.c_str(), "abcdefg");
}

}  // namespace
