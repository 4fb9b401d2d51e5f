#pragma once
// Where a PIC's words beyond its program memory lie: the word addresses of the 14-bit core, as its
// address counter and the HEX files count them, and the 12-bit core's configuration word as the
// HEX files place it.
namespace tolmak {

inline constexpr int kIdAddress14 = 0x2000;      // the four ID words
inline constexpr int kConfigAddress14 = 0x2007;  // the configuration word
// The second configuration word of the parts that have one, the factory calibration word of some
// flash parts.
inline constexpr int kSecondWordAddress14 = 0x2008;
inline constexpr int kEepromAddress = 0x2100;   // EEPROM byte 0 in a HEX file
inline constexpr int kConfigAddress12 = 0xFFF;  // the 12-bit core's configuration word

}  // namespace tolmak
