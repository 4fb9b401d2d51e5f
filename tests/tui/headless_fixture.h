#pragma once
// A headless display with every toolkit record at its start state, and keys posted by the names
// a terminal user would type ("M-f", "Enter", "C-Space", "PageDown", plain text).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/keyboard_bios.h"
#include "platform/terminal_keys.h"
#include "platform/text_screen.h"
#include "tui/clock.h"
#include "tui/controls.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak::testing {

inline void resetToolkit() {
    stopDisplay();
    resetClock();
    resetTextScreen();
    resetKeyboard();
    resetScreenToolkit();
    resetWindows();
    resetMenus();
    resetControls();
}

class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetToolkit();
        startHeadlessDisplay();
        setEmptyReadLimit(2000);
    }
    void TearDown() override { resetToolkit(); }

    static void press(std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) {
            const auto key = terminalKeyNamed(name);
            ASSERT_TRUE(key.has_value()) << name;
            postTerminalKey(*key);
        }
    }
    static void type(std::string_view text) {
        for (char c : text)
            postTerminalKey(TerminalKey{TermKeyKind::Char, static_cast<unsigned char>(c)});
    }
    static std::string row(int r) { return screenRow(r); }
    static std::string text(int r, int c, int n) { return screenText(r, c, n); }
    static int attr(int r, int c) { return screenAttr(r, c); }
    static int ch(int r, int c) { return screenChar(r, c); }

    // Every cell of the screen, for comparing a screen before and after.
    static TextGrid grid() {
        ScreenAccess screen;
        return screen.grid();
    }
    // Fills the screen with a pattern that no toolkit drawing produces.
    static void fillPattern() {
        ScreenAccess screen;
        for (int r = 1; r <= kScreenRows; ++r)
            for (int c = 1; c <= kScreenColumns; ++c)
                screen.put(r, c, static_cast<std::uint8_t>('a' + (r * 7 + c) % 26),
                           static_cast<std::uint8_t>((r + c) % 128));
    }
};

}  // namespace tolmak::testing
