// Number texts: "%.2n" with thousands separators, the " [0 Hz]" picture and integer rounding.
#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class NumberFormatTest : public ::testing::Test {
protected:
};

// The defaults are two decimals, '.' as the decimal mark and ',' between groups of three. Halves
// round to even on the stored binary value: 0.125 and 0.375 are exact halves, while 2.675 is
// stored just below its half and 0.005 just above, hence 2.67 and -0.01.
TEST_F(NumberFormatTest, FixedTwoDecimalsWithThousandsSeparators)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.00"},
        {30.1, "30.10"},
        {-120, "-120.00"},
        {999.999, "1,000.00"},
        {1234.567, "1,234.57"},
        {-1234.5, "-1,234.50"},
        {1234567.891, "1,234,567.89"},
        {0.125, "0.12"}, // an exact half: to even
        {0.375, "0.38"},
        {2.675, "2.67"},  // just below the half in binary
        {-0.001, "0.00"}, // no "-0.00"
        {-0.005, "-0.01"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatN(c.value), c.text) << c.value;
    EXPECT_EQ(FormatN(1234.5, 0), "1,234");
    EXPECT_EQ(FormatN(1.5, 3), "1.500");
    EXPECT_EQ(FormatN(1e300).size(), 301u + 100u + 3u); // 301 digits, 100 separators, ".00"
}

TEST_F(NumberFormatTest, SeparatorsAreTheOnesHandedIn)
{
    // An empty group separator writes the digits ungrouped, and the decimal mark is replaced by
    // the one handed in.
    EXPECT_EQ(FormatN(1234567.5, 2, {".", " "}), "1 234 567.50");
    EXPECT_EQ(FormatN(1234567.5, 2, {".", ""}), "1234567.50");
    EXPECT_EQ(FormatN(2.25, 2, {",", ""}), "2,25");
}

TEST_F(NumberFormatTest, WholeNumberPictureRoundsHalvesAwayFromZero)
{
    struct Case {
        double value;
        const char* text;
    };
    // FormatWhole differs from FormatN in two ways: it rounds halves away from zero (-2.5 → -3),
    // and it never groups digits.
    const Case cases[] = {
        {775.2, "775"},      {775.5, "776"},         {774.5, "775"}, {0.5, "1"},
        {-0.5, "-1"},        {-2.5, "-3"},           {-0.4, "0"},    {0, "0"},
        {861.328125, "861"}, {1234567.5, "1234568"}, // no separators
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatWhole(c.value), c.text) << c.value;
}

TEST_F(NumberFormatTest, IntegerRoundingIsHalfToEven)
{
    // Half to even: 12.5 → 12 but 37.5 → 38, and -2.5 → -2.
    const double cases[][2] = {{12.5, 12}, {37.5, 38},  {0.5, 0},      {1.5, 2},
                               {-2.5, -2}, {2.4999, 2}, {99.21875, 99}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c[0]), (long long)c[1]) << c[0];
    // NaN becomes 0, and values beyond the range of long long saturate at its limits.
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RoundHalfEven(1e300), std::numeric_limits<long long>::max());
    EXPECT_EQ(RoundHalfEven(-1e300), std::numeric_limits<long long>::min());
}

} // namespace
