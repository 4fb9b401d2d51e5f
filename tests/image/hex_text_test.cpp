#include "image/hex_text.h"

#include <gtest/gtest.h>

namespace tolmak {
namespace {

TEST(HexText, FormatHexPadsAndCutsTheSixteenBitValue) {
    struct Case {
        int value, n;
        const char* text;
    };
    const Case cases[] = {
        {0x3FF, 4, "03FF"},  {0x1234, 2, "34"},          {0, 2, "00"},       {0xABCD, 4, "ABCD"},
        {256, 2, "00"},      {0x12345, 4, "2345"},       {-1, 4, "FFFF"},    {0x7, 1, "7"},
        {0x1F, 6, "00001F"}, {0xFFFF, 10, "000000FFFF"}, {0x2100, 3, "100"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatHex(c.value, c.n), c.text) << c.value << "," << c.n;
}

TEST(HexText, OnlyUpperCaseDigitsHaveAValue) {
    const std::string digits = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
        const auto at = digits.find(static_cast<char>(c));
        const int expected = at == std::string::npos ? kNotHexDigit : static_cast<int>(at);
        EXPECT_EQ(HexDigitValue(c), expected) << c;
    }
    EXPECT_EQ(HexDigitValue(-1), kNotHexDigit);
}

}  // namespace
}  // namespace tolmak
