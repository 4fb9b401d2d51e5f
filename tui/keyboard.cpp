#include "tui/keyboard.h"

#include <cctype>
#include <vector>

#include "platform/keyboard_bios.h"
#include "platform/tick_timer.h"

namespace tolmak {

namespace {

constexpr char kAltLetters[] = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM-=";
constexpr unsigned char kAltScans[] = {
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81,  // 1-0
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,  // Q-P
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,        // A-L
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32,                    // Z-M
    0x82, 0x83,                                                  // - =
};
static_assert(sizeof kAltScans == sizeof kAltLetters - 1);

constexpr int kLockBitsMask = 0xF0;

}  // namespace

std::string readKey() {
    const auto word = readKeyWord();
    if (!word) return {};
    const auto ch = static_cast<char>(*word & 0xFF);
    if (ch == '\0') return extendedKey(*word >> 8);
    return std::string(1, ch);
}

std::string AltKeyLetter(const std::string& key) {
    if (key.empty()) return {};
    const auto last = static_cast<unsigned char>(key.back());
    for (std::size_t i = 0; i < sizeof kAltScans; ++i)
        if (kAltScans[i] == last) return std::string(1, kAltLetters[i]);
    return {};
}

int ShiftKeyDown(int bit) {
    if (bit < 0 || bit > 7) return 0;
    return (keyboardFlags() >> bit) & 1 ? -1 : 0;
}

void GetLockKeys(int& insert, int& capsLock, int& numLock, int& scrollLock) {
    const std::uint8_t flags = keyboardFlags();
    insert = flags & kFlagInsert ? -1 : 0;
    capsLock = flags & kFlagCapsLock ? -1 : 0;
    numLock = flags & kFlagNumLock ? -1 : 0;
    scrollLock = flags & kFlagScrollLock ? -1 : 0;
}

void SetLockKeys(int insert, int capsLock, int numLock, int scrollLock) {
    InterruptsOff off;
    std::uint8_t flags = keyboardFlags() & static_cast<std::uint8_t>(~kLockBitsMask);
    if (insert) flags |= kFlagInsert;
    if (capsLock) flags |= kFlagCapsLock;
    if (numLock) flags |= kFlagNumLock;
    if (scrollLock) flags |= kFlagScrollLock;
    setKeyboardFlags(flags);
}

std::uint8_t stuffScanCode(unsigned char ch) {
    if (ch == '*') return 0x08;
    if (ch == '@') return 0x02;
    if (ch >= 1 && ch <= 26) return usKeyScan(static_cast<unsigned char>('a' + ch - 1));
    switch (ch) {
        case 27:
            return 0x1A;
        case 28:
            return 0x2B;
        case 29:
            return 0x1B;
        case 30:
            return 0x07;
        case 31:
            return 0x0C;
        default:
            break;
    }
    if (ch == 0 || ch >= 127) return 0;
    return usKeyScan(ch);
}

void StuffKeys(const std::string& text) {
    if (text.empty()) return;
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < text.size() && words.size() < kKeyBufferCapacity; ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == 0) {
            if (i + 1 >= text.size()) break;  // a lone character 0 has no scan code to go with it
            words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(text[++i]) << 8));
        } else {
            words.push_back(static_cast<std::uint16_t>((stuffScanCode(ch) << 8) | ch));
        }
    }
    InterruptsOff off;
    stuffKeyBuffer(words);
}

}  // namespace tolmak
