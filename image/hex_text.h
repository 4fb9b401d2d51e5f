#pragma once
// Hexadecimal text as the program shows and writes it: upper-case digits, fixed widths.
#include <string>

namespace tolmak {

// The value taken as an unsigned 16-bit number in upper-case hexadecimal, zero-padded and cut to
// its last n characters: 0x3FF with n = 4 gives "03FF", 0x1234 with n = 2 gives "34".
std::string FormatHex(int value, int n);

// Upper-case hexadecimal without leading zeros, as messages show numbers: 0x3F gives "3F".
std::string hexText(unsigned value);

// "0" to "9" give 0 to 9, "A" to "F" give 10 to 15; any other character, lower-case letters
// included, gives -100.
int HexDigitValue(int character);

inline constexpr int kNotHexDigit = -100;
// The hexadecimal number at the end of a typed text: digits are taken from the last character
// towards the first, up to the first character that is not an upper-case hex digit; the low 16
// bits of the value. An empty text gives 0.
int ParseHex(const std::string& text);

}  // namespace tolmak
