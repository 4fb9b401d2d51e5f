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

struct SpecialCodes {
    std::uint8_t scan;
    std::uint8_t plain, ctrl, alt;  // scan byte of the word; the character is 0
    bool extended;
};

SpecialCodes specialCodes(TermKeyKind kind) {
    switch (kind) {
        case TermKeyKind::Up:
            return {kScanUp, 0x48, 0x8D, 0x98, false};
        case TermKeyKind::Down:
            return {kScanDown, 0x50, 0x91, 0xA0, false};
        case TermKeyKind::Left:
            return {kScanLeft, 0x4B, 0x73, 0x9B, false};
        case TermKeyKind::Right:
            return {kScanRight, 0x4D, 0x74, 0x9D, false};
        case TermKeyKind::Home:
            return {kScanHome, 0x47, 0x77, 0x97, true};
        case TermKeyKind::End:
            return {kScanEnd, 0x4F, 0x75, 0x9F, true};
        case TermKeyKind::PageUp:
            return {kScanPageUp, 0x49, 0x84, 0x99, true};
        case TermKeyKind::PageDown:
            return {kScanPageDown, 0x51, 0x76, 0xA1, true};
        case TermKeyKind::Insert:
            return {kScanInsert, 0x52, 0x92, 0xA2, true};
        case TermKeyKind::Delete:
            return {kScanDelete, 0x53, 0x93, 0xA3, true};
        default:
            return {0, 0, 0, 0, false};
    }
}

std::uint16_t word(std::uint8_t scan, std::uint8_t ch) {
    return static_cast<std::uint16_t>((scan << 8) | ch);
}

KeyPress pressFor(const TerminalKey& key) {
    KeyPress press;
    switch (key.kind) {
        case TermKeyKind::Char: {
            const auto ch = static_cast<std::uint8_t>(key.value);
            std::uint8_t scan = usKeyScan(ch);
            if (ch == ' ') scan = kScanSpace;
            if (ch >= 1 && ch <= 26) scan = usKeyScan(static_cast<std::uint8_t>('a' + ch - 1));
            press.scan = scan;
            if (key.alt) {
                const std::uint8_t top = altTopRowScan(ch);
                press.word = word(top ? top : scan, 0);
            } else {
                press.word = word(scan, ch);
            }
            return press;
        }
        case TermKeyKind::Function: {
            const int n = key.value;
            if (n >= 1 && n <= 10) {
                press.scan = static_cast<std::uint8_t>(kScanF1 + n - 1);
                const int base = key.alt ? 0x68 : key.ctrl ? 0x5E : key.shift ? 0x54 : 0x3B;
                press.word = word(static_cast<std::uint8_t>(base + n - 1), 0);
            } else if (n == 11 || n == 12) {
                press.scan = n == 11 ? kScanF11 : kScanF12;
                const int base = key.alt ? 0x8B : key.ctrl ? 0x89 : key.shift ? 0x87 : 0x85;
                press.word = word(static_cast<std::uint8_t>(base + n - 11), 0);
            }
            return press;
        }
        case TermKeyKind::Enter:
            press.scan = kScanEnter;
            press.word = word(kScanEnter, key.alt ? 0 : key.ctrl ? 10 : 13);
            return press;
        case TermKeyKind::Tab:
            press.scan = kScanTab;
            if (key.alt)
                press.word = word(0xA5, 0);
            else if (key.ctrl)
                press.word = word(0x94, 0);
            else
                press.word = word(kScanTab, key.shift ? 0 : 9);
            return press;
        case TermKeyKind::Backspace:
            press.scan = kScanBackspace;
            press.word = word(kScanBackspace, key.alt ? 0 : key.ctrl ? 127 : 8);
            return press;
        case TermKeyKind::Escape:
            press.scan = kScanEsc;
            press.word = word(kScanEsc, key.alt ? 0 : 27);
            return press;
        case TermKeyKind::AltAlone:
            return press;
        default: {
            const SpecialCodes codes = specialCodes(key.kind);
            press.scan = codes.scan;
            press.word = word(key.alt ? codes.alt : key.ctrl ? codes.ctrl : codes.plain, 0);
            press.extended = codes.extended;
            press.arrow = !codes.extended;
            return press;
        }
    }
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

std::optional<TerminalKey> terminalKeyNamed(std::string_view name) {
    TerminalKey key;
    // A prefix needs something after it, so that "-" and "S" stay plain characters.
    while (name.size() > 2 && name[1] == '-') {
        if (name[0] == 'S')
            key.shift = true;
        else if (name[0] == 'C')
            key.ctrl = true;
        else if (name[0] == 'M')
            key.alt = true;
        else
            break;
        name.remove_prefix(2);
    }
    if (name.size() == 1) {
        auto ch = static_cast<unsigned char>(name[0]);
        key.kind = TermKeyKind::Char;
        if (key.ctrl && std::isalpha(ch))
            ch = static_cast<unsigned char>(std::tolower(ch) - 'a' + 1);
        if (key.shift && std::isalpha(ch)) ch = static_cast<unsigned char>(std::toupper(ch));
        key.value = ch;
        return key;
    }
    struct Named {
        std::string_view name;
        TermKeyKind kind;
    };
    static constexpr Named kNames[] = {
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
    if (name == "BTab") {
        key.kind = TermKeyKind::Tab;
        key.shift = true;
        return key;
    }
    if (name == "Space") {
        if (key.ctrl && !key.shift && !key.alt) return TerminalKey{TermKeyKind::AltAlone};
        key.kind = TermKeyKind::Char;
        key.value = ' ';
        return key;
    }
    for (const Named& n : kNames) {
        if (n.name == name) {
            key.kind = n.kind;
            return key;
        }
    }
    if (name.size() >= 2 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
            // The number only grows from here, so it is refused before it can overflow.
            if (n > kLastFunctionKey) return std::nullopt;
        }
        if (n < 1) return std::nullopt;
        key.kind = TermKeyKind::Function;
        key.value = n;
        return key;
    }
    return std::nullopt;
}

}  // namespace tolmak
