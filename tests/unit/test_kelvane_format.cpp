// The inspector's float text: the table of worked examples, the texts that
// are not numbers, and buffers too small for the whole text. The number
// layout asks for decimals that no script can choose directly.

#include "kelvane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string format(double value, int32_t decimals, int32_t size = 256)
{
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    kelvane_format_float(value, buffer, decimals, size);
    return buffer;
}

struct Case {
    double value;
    int32_t decimals;
    const char *text;
};

TEST(KelvaneFormat, WorkedExamples)
{
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {2.0, -1, "2."},          {1.5, -1, "1.5"},        {-0.25, -1, "-0.25"},
        {100.0, -1, "100."},      {0.0000001, -1, "0."},   {123456.789, -1, "123456.789"},
        {3.14159, 3, "3.142"},    {2.0, 3, "2.000"},       {1234.5, 2, "1234.50"},
        {2.4, 0, "2."},           {12.0, 0, "12."},        {inf, 2, "inf"},
        {-inf, -1, "-inf"},       {std::nan(""), 0, "nan"}, {0.0, -1, "0."},
        {-0.0, -1, "-0."},        {3.14159, 6, "3.141590"}, {7.0, 1, "7.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST(KelvaneFormat, NonFiniteTextsWholeForEveryDecimals)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (int32_t decimals : {-1, 0, 1, 2, 6}) {
        EXPECT_EQ(format(inf, decimals, 5), "inf");
        EXPECT_EQ(format(-inf, decimals, 5), "-inf");
        EXPECT_EQ(format(std::nan(""), decimals, 5), "nan");
        EXPECT_EQ(format(-std::nan(""), decimals, 5), "nan");
    }
    // A signalling NaN is a NaN too.
    EXPECT_EQ(format(std::numeric_limits<double>::signaling_NaN(), -1), "nan");
    EXPECT_TRUE(kelvane_is_nonfinite(inf));
    EXPECT_TRUE(kelvane_is_nonfinite(-inf));
    EXPECT_TRUE(kelvane_is_nonfinite(std::nan("")));
    EXPECT_TRUE(kelvane_is_nonfinite(std::numeric_limits<double>::signaling_NaN()));
    EXPECT_FALSE(kelvane_is_nonfinite(0.0));
    EXPECT_FALSE(kelvane_is_nonfinite(std::numeric_limits<double>::max()));
    EXPECT_FALSE(kelvane_is_nonfinite(std::numeric_limits<double>::denorm_min()));
}

TEST(KelvaneFormat, SmallBuffersCutAndStayTerminated)
{
    // Cut to size - 1 bytes; a cut text that lost its point keeps its zeros.
    EXPECT_EQ(format(1000000.0, -1, 5), "1000");
    EXPECT_EQ(format(2.5, -1, 5), "2.5");
    // No room for the point after decimals 0: nothing is appended.
    EXPECT_EQ(format(1234.0, 0, 5), "1234");
    EXPECT_EQ(format(12.0, 0, 5), "12.");
    EXPECT_EQ(format(3.14159, 3, 5), "3.14");
}

} // namespace
