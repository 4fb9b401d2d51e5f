#include "platform/terminal_keys.h"

#include <array>
#include <cctype>

namespace tolmak {

namespace {

constexpr std::uint8_t kModShift = 0x02;  // the left Shift key
constexpr std::uint8_t kModCtrl = 0x04;
constexpr std::uint8_t kModAlt = 0x08;
constexpr int kLastFunctionKey = 12;

// Rows of the US keyboard: each character with the scan code of its key.
struct KeyRow {
    std::uint8_t firstScan;
    const char* plain;
    const char* shifted;
};
constexpr std::array<KeyRow, 4> kRows = {{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2C, "zxcvbnm,./", "ZXCVBNM<>?"},
}};
constexpr std::uint8_t kScanBackslash = 0x2B;

// The scan codes that Alt with a digit, "-" or "=" gives instead of the key's own.
std::uint8_t altTopRowScan(std::uint8_t ch) {
    if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(0x78 + (ch - '1'));
    if (ch == '0') return 0x81;
    if (ch == '-') return 0x82;
    if (ch == '=') return 0x83;
    return 0;
}

constexpr std::uint16_t word(std::uint8_t scan, std::uint8_t ch) {
    return static_cast<std::uint16_t>((scan << 8) | ch);
}

// The key-buffer words of one key by the modifier held; Alt counts before Ctrl, Ctrl before
// Shift.
struct ModifiedWords {
    std::uint16_t plain, shift, ctrl, alt;
};

std::uint16_t byModifier(const ModifiedWords& words, const TerminalKey& key) {
    if (key.alt) return words.alt;
    if (key.ctrl) return words.ctrl;
    if (key.shift) return words.shift;
    return words.plain;
}

// The keys that are one key whatever is held: their scan code, their words, and whether they are
// separate keys of the enhanced keyboard or the four arrows.
struct WholeKey {
    TermKeyKind kind;
    std::uint8_t scan;
    ModifiedWords words;
    bool extended = false;
    bool arrow = false;
};

// The cursor keys give no character: their word is a scan byte alone, which Ctrl and Alt change;
// Shift leaves it.
constexpr WholeKey cursorKey(TermKeyKind kind, std::uint8_t scan, std::uint8_t ctrl,
                             std::uint8_t alt, bool extended) {
    return {kind,
            scan,
            {word(scan, 0), word(scan, 0), word(ctrl, 0), word(alt, 0)},
            extended,
            !extended};
}

constexpr WholeKey kWholeKeys[] = {
    {TermKeyKind::Enter,
     kScanEnter,
     {word(kScanEnter, 13), word(kScanEnter, 13), word(kScanEnter, 10), word(kScanEnter, 0)}},
    {TermKeyKind::Tab,
     kScanTab,
     {word(kScanTab, 9), word(kScanTab, 0), word(0x94, 0), word(0xA5, 0)}},
    {TermKeyKind::Backspace,
     kScanBackspace,
     {word(kScanBackspace, 8), word(kScanBackspace, 8), word(kScanBackspace, 127),
      word(kScanBackspace, 0)}},
    {TermKeyKind::Escape,
     kScanEsc,
     {word(kScanEsc, 27), word(kScanEsc, 27), word(kScanEsc, 27), word(kScanEsc, 0)}},
    cursorKey(TermKeyKind::Up, kScanUp, 0x8D, 0x98, false),
    cursorKey(TermKeyKind::Down, kScanDown, 0x91, 0xA0, false),
    cursorKey(TermKeyKind::Left, kScanLeft, 0x73, 0x9B, false),
    cursorKey(TermKeyKind::Right, kScanRight, 0x74, 0x9D, false),
    cursorKey(TermKeyKind::Home, kScanHome, 0x77, 0x97, true),
    cursorKey(TermKeyKind::End, kScanEnd, 0x75, 0x9F, true),
    cursorKey(TermKeyKind::PageUp, kScanPageUp, 0x84, 0x99, true),
    cursorKey(TermKeyKind::PageDown, kScanPageDown, 0x76, 0xA1, true),
    cursorKey(TermKeyKind::Insert, kScanInsert, 0x92, 0xA2, true),
    cursorKey(TermKeyKind::Delete, kScanDelete, 0x93, 0xA3, true),
};

// The function keys: F1 to F10 and F11, F12 each count up from a first scan byte by modifier.
struct FunctionKeys {
    int first, last;
    std::uint8_t firstScan;
    ModifiedWords firstWords;  // scan bytes, the character being 0
};
constexpr FunctionKeys kFunctionKeys[] = {
    {1, 10, kScanF1, {0x3B, 0x54, 0x5E, 0x68}},
    {11, kLastFunctionKey, kScanF11, {0x85, 0x87, 0x89, 0x8B}},
};

KeyPress characterPress(const TerminalKey& key) {
    const auto ch = static_cast<std::uint8_t>(key.value);
    std::uint8_t scan = usKeyScan(ch);
    if (ch == ' ') scan = kScanSpace;
    if (ch >= 1 && ch <= 26) scan = usKeyScan(static_cast<std::uint8_t>('a' + ch - 1));
    KeyPress press;
    press.scan = scan;
    if (!key.alt) {
        press.word = word(scan, ch);
        return press;
    }
    const std::uint8_t top = altTopRowScan(ch);
    press.word = word(top != 0 ? top : scan, 0);
    return press;
}

KeyPress functionPress(const TerminalKey& key) {
    KeyPress press;
    for (const FunctionKeys& keys : kFunctionKeys) {
        if (key.value < keys.first || key.value > keys.last) continue;
        const int offset = key.value - keys.first;
        press.scan = static_cast<std::uint8_t>(keys.firstScan + offset);
        press.word = word(static_cast<std::uint8_t>(byModifier(keys.firstWords, key) + offset), 0);
    }
    return press;
}

KeyPress pressFor(const TerminalKey& key) {
    if (key.kind == TermKeyKind::Char) return characterPress(key);
    if (key.kind == TermKeyKind::Function) return functionPress(key);
    KeyPress press;
    for (const WholeKey& whole : kWholeKeys) {
        if (whole.kind != key.kind) continue;
        press.scan = whole.scan;
        press.word = byModifier(whole.words, key);
        press.extended = whole.extended;
        press.arrow = whole.arrow;
    }
    return press;  // AltAlone presses no key
}

}  // namespace

std::uint8_t usKeyScan(std::uint8_t ch) {
    for (const KeyRow& row : kRows) {
        for (int i = 0; row.plain[i] != '\0'; ++i) {
            if (static_cast<std::uint8_t>(row.plain[i]) == ch ||
                static_cast<std::uint8_t>(row.shifted[i]) == ch) {
                return static_cast<std::uint8_t>(row.firstScan + i);
            }
        }
    }
    if (ch == '\\' || ch == '|') return kScanBackslash;
    if (ch == ' ') return kScanSpace;
    return 0;
}

std::vector<KeyboardEvent> keyboardEventsFor(const TerminalKey& key) {
    using Kind = KeyboardEvent::Kind;
    if (key.kind == TermKeyKind::AltAlone) {
        return {{Kind::ModifiersDown, kModAlt, {}}, {Kind::ModifiersUp, kModAlt, {}}};
    }
    std::uint8_t mods = 0;
    if (key.shift) mods |= kModShift;
    if (key.ctrl) mods |= kModCtrl;
    if (key.alt) mods |= kModAlt;
    std::vector<KeyboardEvent> events;
    if (mods) events.push_back({Kind::ModifiersDown, mods, {}});
    events.push_back({Kind::Press, 0, pressFor(key)});
    if (mods) events.push_back({Kind::ModifiersUp, mods, {}});
    return events;
}

namespace {

// Takes the prefixes "S-", "C-" and "M-" off the name into the key. A prefix needs something
// after it, so that "-" and "S" stay plain characters.
void takePrefixes(std::string_view& name, TerminalKey& key) {
    struct Prefix {
        char letter;
        bool TerminalKey::*flag;
    };
    static constexpr Prefix kPrefixes[] = {
        {'S', &TerminalKey::shift}, {'C', &TerminalKey::ctrl}, {'M', &TerminalKey::alt}};
    while (name.size() > 2 && name[1] == '-') {
        const Prefix* prefix = nullptr;
        for (const Prefix& p : kPrefixes)
            if (p.letter == name[0]) prefix = &p;
        if (prefix == nullptr) return;
        key.*(prefix->flag) = true;
        name.remove_prefix(2);
    }
}

TerminalKey characterKey(TerminalKey key, unsigned char ch) {
    key.kind = TermKeyKind::Char;
    if (key.ctrl && std::isalpha(ch)) ch = static_cast<unsigned char>(std::tolower(ch) - 'a' + 1);
    if (key.shift && std::isalpha(ch)) ch = static_cast<unsigned char>(std::toupper(ch));
    key.value = ch;
    return key;
}

// "F1" to "F12"; the number is refused before it can overflow, since it only grows.
std::optional<int> functionKeyNumber(std::string_view name) {
    if (name.size() < 2 || name[0] != 'F') return std::nullopt;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > kLastFunctionKey) return std::nullopt;
    }
    if (n < 1) return std::nullopt;
    return n;
}

struct NamedKey {
    std::string_view name;
    TermKeyKind kind;
};
constexpr NamedKey kNamedKeys[] = {
    {"Enter", TermKeyKind::Enter},
    {"Escape", TermKeyKind::Escape},
    {"Tab", TermKeyKind::Tab},
    {"BSpace", TermKeyKind::Backspace},
    {"Up", TermKeyKind::Up},
    {"Down", TermKeyKind::Down},
    {"Left", TermKeyKind::Left},
    {"Right", TermKeyKind::Right},
    {"Home", TermKeyKind::Home},
    {"End", TermKeyKind::End},
    {"PageUp", TermKeyKind::PageUp},
    {"PPage", TermKeyKind::PageUp},
    {"PageDown", TermKeyKind::PageDown},
    {"NPage", TermKeyKind::PageDown},
    {"IC", TermKeyKind::Insert},
    {"DC", TermKeyKind::Delete},
    {"AltAlone", TermKeyKind::AltAlone},
};

}  // namespace

std::optional<TerminalKey> terminalKeyNamed(std::string_view name) {
    TerminalKey key;
    takePrefixes(name, key);
    if (name.size() == 1) return characterKey(key, static_cast<unsigned char>(name[0]));
    if (name == "BTab") {
        key.kind = TermKeyKind::Tab;
        key.shift = true;
        return key;
    }
    if (name == "Space") {
        if (key.ctrl && !key.shift && !key.alt) return TerminalKey{TermKeyKind::AltAlone};
        return characterKey(key, ' ');
    }
    for (const NamedKey& n : kNamedKeys) {
        if (n.name == name) {
            key.kind = n.kind;
            return key;
        }
    }
    if (const std::optional<int> n = functionKeyNumber(name)) {
        key.kind = TermKeyKind::Function;
        key.value = *n;
        return key;
    }
    return std::nullopt;
}

}  // namespace tolmak
