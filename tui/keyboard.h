#pragma once
// Keys as the toolkit names them: a read gives an empty string (no key waiting), one character
// (an ordinary key), or character 0 followed by the key's scan code (an extended key).
#include <cstdint>
#include <string>

namespace tolmak {

inline std::string extendedKey(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

inline const std::string kKeyBackspace = "\b";
inline const std::string kKeyTab = "\t";
inline const std::string kKeyEnter = "\r";
inline const std::string kKeyEsc = "\x1b";
inline const std::string kKeySpace = " ";
inline const std::string kKeyShiftTab = extendedKey(15);
inline const std::string kKeyF1 = extendedKey(59);
inline const std::string kKeyF10 = extendedKey(68);
inline const std::string kKeyHome = extendedKey(71);
inline const std::string kKeyUp = extendedKey(72);
inline const std::string kKeyPageUp = extendedKey(73);
inline const std::string kKeyLeft = extendedKey(75);
inline const std::string kKeyRight = extendedKey(77);
inline const std::string kKeyEnd = extendedKey(79);
inline const std::string kKeyDown = extendedKey(80);
inline const std::string kKeyPageDown = extendedKey(81);
inline const std::string kKeyInsert = extendedKey(82);
inline const std::string kKeyDelete = extendedKey(83);
inline const std::string kKeyCtrlEnd = extendedKey(117);

// Bits of the BIOS shift state that the toolkit asks for.
inline constexpr int kShiftBitCtrl = 2;
inline constexpr int kShiftBitAlt = 3;

// Reads a key without waiting.
std::string readKey();

// The character that the key's last character stands for in the Alt-key table (scan codes of Alt
// with a letter, digit, "-" or "="), or the empty string.
std::string AltKeyLetter(const std::string& key);
// -1 when the bit (0-7) of the BIOS shift state is set, else 0; other bit numbers give 0.
int ShiftKeyDown(int bit);

// The four lock states of the keyboard flag byte: -1 when set, else 0.
void GetLockKeys(int& insert, int& capsLock, int& numLock, int& scrollLock);
// Each non-zero argument sets its lock bit, each zero clears it; the shift-state bits stay.
void SetLockKeys(int insert, int capsLock, int numLock, int scrollLock);

// Empties the BIOS key buffer and fills it with the keys of the text (at most fifteen): an
// ordinary character with the scan code of the character-to-scan table, a character 0 with the
// scan code that follows it.
void StuffKeys(const std::string& text);
// The character-to-scan table that StuffKeys uses.
std::uint8_t stuffScanCode(unsigned char ch);

}  // namespace tolmak
