#include "platform/display.h"

#include "platform/cp437.h"
#include "platform/exit_hooks.h"
#include "platform/keyboard_bios.h"
#include "platform/terminal_display.h"
#include "platform/text_screen.h"

namespace tolmak {

namespace {
DisplayKind gKind = DisplayKind::None;
bool gExitHookRegistered = false;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

DisplayKind displayKind() {
    return gKind;
}

bool startTerminalDisplay() {
    if (gKind == DisplayKind::Terminal) return true;
    if (gKind == DisplayKind::Headless) stopDisplay();
    if (!terminalDisplayStart()) return false;
    if (!gExitHookRegistered) {
        gExitHookRegistered = true;
        registerExitHook(kExitRankTerminal, [] {
            gExitHookRegistered = false;
            stopDisplay();
        });
    }
    gKind = DisplayKind::Terminal;
    setKeyboardSource(KeyboardSource::Terminal);
    return true;
}

std::string terminalProblem() {
    return terminalDisplayProblem();
}

void startHeadlessDisplay() {
    if (gKind == DisplayKind::Terminal) stopDisplay();
    gKind = DisplayKind::Headless;
    setKeyboardSource(KeyboardSource::Script);
}

void stopDisplay() {
    if (gKind == DisplayKind::Terminal) terminalDisplayStop();
    gKind = DisplayKind::None;
    setKeyboardSource(KeyboardSource::None);
}

std::string screenText(int row, int column, int length) {
    std::string text;
    ScreenAccess screen;
    for (int i = 0; i < length; ++i) text += static_cast<char>(screen.cell(row, column + i).ch);
    return text;
}

std::string screenRow(int row) {
    return screenText(row, 1, kScreenColumns);
}

std::uint8_t screenChar(int row, int column) {
    ScreenAccess screen;
    return screen.cell(row, column).ch;
}

std::uint8_t screenAttr(int row, int column) {
    ScreenAccess screen;
    return screen.cell(row, column).attr;
}

std::string screenRowUtf8(int row) {
    std::string out;
    for (unsigned char ch : screenRow(row)) appendUtf8(out, cp437ToUnicode(ch));
    return out;
}

}  // namespace tolmak
