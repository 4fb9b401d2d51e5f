#include "image/hex_text.h"

#include <cstdint>
#include <cstdio>

namespace tolmak {

std::string FormatHex(int value, int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(value) & 0xFFFFu);
    const std::string padded = "000000" + std::string(digits);
    if (n <= 0) return "";
    const auto length = static_cast<std::size_t>(n);
    return length >= padded.size() ? padded : padded.substr(padded.size() - length);
}

std::string hexText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

int HexDigitValue(int character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return kNotHexDigit;
}

int ParseHex(const std::string& text) {
    std::uint32_t value = 0;
    int shift = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const int digit = HexDigitValue(static_cast<unsigned char>(*it));
        if (digit == kNotHexDigit) break;
        // Digits beyond the eighth no longer reach a 32-bit number.
        if (shift < 32) value += static_cast<std::uint32_t>(digit) << shift;
        shift += 4;
    }
    return static_cast<int>(value & 0xFFFF);
}

}  // namespace tolmak
