#pragma once
// Code page 437, the character set of the PC text screen, and the Unicode characters that look
// the same.
#include <cstdint>

namespace tolmak {

// The Unicode character that draws the code page 437 character (0 draws as a blank).
char32_t cp437ToUnicode(std::uint8_t ch);
// The code page 437 character of a typed Unicode character: printable ASCII as it is, the upper
// half by its look; -1 when code page 437 has no such character.
int unicodeToCp437(char32_t code);

}  // namespace tolmak
