#pragma once
// The display backends that show the text screen.
//
// - None (the start state): the grid exists and is drawn into, nobody sees it, no key can come.
//   Unit tests of the subsystems run like this.
// - Headless: the same grid, read back by tests as text and attributes; keys come from a script
//   that the test posts (postTerminalKey, queueKeyboardEvents).
// - Terminal: ncursesw in the controlling terminal. One thread of the display owns ncurses: it
//   draws the grid whenever it changes, reads the terminal's keys and posts them to the keyboard,
//   shows a message while the terminal is smaller than 80 x 25 and redraws after a resize. The
//   terminal is put back as it was on every way out (an exit hook of rank kExitRankTerminal).
#include <cstdint>
#include <string>

namespace tolmak {

enum class DisplayKind { None, Headless, Terminal };
DisplayKind displayKind();

// Starts ncursesw on standard input and output; false (and nothing changed) when they are not a
// terminal or the terminal cannot be set up.
bool startTerminalDisplay();
// Why startTerminalDisplay failed, in one line.
std::string terminalProblem();
// Starts the headless display; keys come only from what the test posts.
void startHeadlessDisplay();
// Puts the terminal back (when it was the terminal) and returns to no display.
void stopDisplay();

// The grid as tests read it: characters of a row range as code page 437 bytes, and attributes.
std::string screenText(int row, int column, int length);
std::string screenRow(int row);
std::uint8_t screenChar(int row, int column);
std::uint8_t screenAttr(int row, int column);
// The row as UTF-8, the code page 437 characters drawn as the Unicode characters they look like.
std::string screenRowUtf8(int row);

}  // namespace tolmak
