#pragma once
// The text memory of display page 0: an 80 x 25 grid of cells, each a code page 437 character and
// an attribute byte, plus the console that writes into it (write position, current colour) and
// the text cursor. Every subsystem draws only into this grid; a display backend shows it.
//
// The grid is shared with the clock's timer tick, so every access goes through the one lock that
// ScreenAccess holds. Coordinates are 1-based (row 1 to 25, column 1 to 80); cells outside the
// grid are ignored on writing and read as blank.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tolmak {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kTextVideoMode = 3;  // 80 x 25 colour text

struct TextCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const TextCell&) const = default;
};

using TextGrid = std::array<TextCell, kScreenRows * kScreenColumns>;

// The attribute byte of a PC text colour pair: foreground in bits 0-3, background in bits 4-7,
// and bit 7 also set for a blinking foreground (16-31).
std::uint8_t textAttribute(int foreground, int background);

// Holds the grid lock for its lifetime; writers through it wake the display when they end.
class ScreenAccess {
  public:
    ScreenAccess();
    // Takes the lock only when it is free at once; the cells must not be touched unless owns().
    explicit ScreenAccess(std::try_to_lock_t);
    ~ScreenAccess();
    bool owns() const { return lock_.owns_lock(); }
    ScreenAccess(const ScreenAccess&) = delete;
    ScreenAccess& operator=(const ScreenAccess&) = delete;

    TextCell cell(int row, int column) const;
    void put(int row, int column, std::uint8_t ch, std::uint8_t attr);
    void putChar(int row, int column, std::uint8_t ch);
    void putAttr(int row, int column, std::uint8_t attr);
    const TextGrid& grid() const;
    // Wakes the display although no cell changed (a bell).
    void markChanged() { changed_ = true; }

  private:
    std::unique_lock<std::mutex> lock_;
    bool changed_ = false;
};

// Scrolls the rectangle up (count > 0) or down (count < 0) as the video BIOS does; the lines that
// come in are blanks in the given attribute. A count at least the height blanks the rectangle.
void biosScroll(int left, int right, int top, int bottom, int count, std::uint8_t attr);

// The console of the text screen.
struct ConsoleState {
    int row = 1;
    int column = 1;
    int foreground = 7;  // 0-31, 16-31 blinking
    int background = 0;  // 0-15
};
ConsoleState consoleState();
void setConsolePosition(int row, int column);
void setConsoleColour(int foreground, int background);
// Writes the text at the write position in the current colour and moves the position behind it;
// past column 80 it goes on in the next row, and past row 25 the screen scrolls up.
// The bell character (7) writes no cell; it rings the terminal's bell.
void consoleWrite(const std::string& text);
// Bells written since the last call (the display rings them).
int takeBellRequests();
// Blanks the whole screen in the current colour and puts the write position home.
void consoleClear();

// The text cursor: position, visibility and shape (first and last scan line, 0-7).
struct CursorState {
    int row = 1;
    int column = 1;
    bool visible = false;
    int firstLine = 6;
    int lastLine = 7;
    bool operator==(const CursorState&) const = default;
};
CursorState cursorState();
void setCursorPosition(int row, int column);
void setCursorVisible(bool visible);
void setCursorShape(int firstLine, int lastLine);

// What the video BIOS reports: the mode and the column count of the active text mode.
int videoMode();
int videoColumns();

// A copy of the grid and the cursor for the display; false when the grid is busy right now.
bool trySnapshotScreen(TextGrid& grid, CursorState& cursor);

// The display backend is told of every change (from whichever thread made it).
void setScreenChangeListener(std::function<void()> listener);

// For tests: blank grid in light grey on black, console and cursor at their start values.
void resetTextScreen();

}  // namespace tolmak
