#pragma once
// What a terminal can report of a key press, and the PC keyboard events it stands for.
//
// A terminal reports a key together with its modifiers but never a modifier alone, so a key
// with modifiers becomes three events: the modifiers go down, the key is pressed, the modifiers
// come up. One terminal key (AltAlone) stands for pressing and releasing Alt by itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmak {

enum class TermKeyKind : std::uint8_t {
    Char,      // value: the code page 437 character (a control code for Ctrl+letter)
    Function,  // value: 1 to 12
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Enter,
    Tab,
    Backspace,
    Escape,
    AltAlone,
};

struct TerminalKey {
    TermKeyKind kind = TermKeyKind::Char;
    int value = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool operator==(const TerminalKey&) const = default;
};

// One press of a physical key: its scan code (the key's make code), the word it puts into the key
// buffer (scan code high, character low), and whether it is one of the separate keys of an
// enhanced keyboard. The four arrows carry the marker only as the keyboard's arrow mode says.
struct KeyPress {
    std::uint8_t scan = 0;
    std::uint16_t word = 0;
    bool extended = false;
    bool arrow = false;
    bool operator==(const KeyPress&) const = default;
};

struct KeyboardEvent {
    enum class Kind : std::uint8_t { Press, ModifiersDown, ModifiersUp };
    Kind kind = Kind::Press;
    std::uint8_t modifiers = 0;  // flag-byte bits of Shift, Ctrl and Alt
    KeyPress press;
    bool operator==(const KeyboardEvent&) const = default;
};

// Scan codes of the keys the program names.
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanSpace = 0x39;
inline constexpr std::uint8_t kScanF1 = 0x3B;
inline constexpr std::uint8_t kScanF10 = 0x44;
inline constexpr std::uint8_t kScanF11 = 0x57;
inline constexpr std::uint8_t kScanF12 = 0x58;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPageUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPageDown = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;

// The scan code of the key that types the character on a US keyboard (letters of either case
// share their key, shifted symbols the key of their partner); 0 for characters no key types.
std::uint8_t usKeyScan(std::uint8_t ch);

std::vector<KeyboardEvent> keyboardEventsFor(const TerminalKey& key);

// Keys by name, as tests and the documentation write them: a single character, "Enter",
// "Escape", "Tab", "BTab", "BSpace", "Space", "Up", "Down", "Left", "Right", "Home", "End",
// "PageUp" (or "PPage"), "PageDown" (or "NPage"), "IC", "DC", "F1" to "F12", "AltAlone", with the
// prefixes "S-", "C-" and "M-" (Alt) in any order; "C-Space" is AltAlone.
std::optional<TerminalKey> terminalKeyNamed(std::string_view name);

}  // namespace tolmak
