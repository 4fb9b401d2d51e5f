#include "platform/text_screen.h"

#include <algorithm>
#include <atomic>

#include "platform/tick_timer.h"

namespace tolmak {

namespace {

std::mutex gScreenMutex;
TextGrid gGrid = [] {
    TextGrid grid;
    grid.fill(TextCell{});
    return grid;
}();
constexpr unsigned char kBell = 7;

ConsoleState gConsole;
std::atomic<int> gBells{0};
CursorState gCursor;
std::function<void()> gListener;

bool onScreen(int row, int column) {
    return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
}

std::size_t indexOf(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
}

void notifyChanged() {
    std::function<void()> listener;
    {
        std::lock_guard lock(gScreenMutex);
        listener = gListener;
    }
    if (listener) listener();
}

}  // namespace

std::uint8_t textAttribute(int foreground, int background) {
    std::uint8_t attr = static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x0F) << 4));
    if (foreground & 0x10) attr |= 0x80;
    return attr;
}

ScreenAccess::ScreenAccess() : lock_(gScreenMutex) {}

ScreenAccess::ScreenAccess(std::try_to_lock_t) : lock_(gScreenMutex, std::try_to_lock) {}

ScreenAccess::~ScreenAccess() {
    if (!lock_.owns_lock()) return;
    const bool changed = changed_;
    auto listener = changed ? gListener : std::function<void()>{};
    lock_.unlock();
    if (listener) listener();
    // The clock may be sleeping through ticks that would change nothing: its cells may have been
    // written over.
    if (changed) screenChangedForTicks();
}

TextCell ScreenAccess::cell(int row, int column) const {
    if (!onScreen(row, column)) return TextCell{};
    return gGrid[indexOf(row, column)];
}

void ScreenAccess::put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    if (!onScreen(row, column)) return;
    // A write that leaves the cell as it was (the clock's every tick) wakes no display.
    TextCell& cell = gGrid[indexOf(row, column)];
    if (cell.ch == ch && cell.attr == attr) return;
    cell = TextCell{ch, attr};
    changed_ = true;
}

void ScreenAccess::putChar(int row, int column, std::uint8_t ch) {
    if (!onScreen(row, column)) return;
    TextCell& cell = gGrid[indexOf(row, column)];
    if (cell.ch == ch) return;
    cell.ch = ch;
    changed_ = true;
}

void ScreenAccess::putAttr(int row, int column, std::uint8_t attr) {
    if (!onScreen(row, column)) return;
    TextCell& cell = gGrid[indexOf(row, column)];
    if (cell.attr == attr) return;
    cell.attr = attr;
    changed_ = true;
}

const TextGrid& ScreenAccess::grid() const {
    return gGrid;
}

namespace {

void scrollWithin(ScreenAccess& screen, int left, int right, int top, int bottom, int count,
                  std::uint8_t attr) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, kScreenColumns);
    bottom = std::min(bottom, kScreenRows);
    if (right < left || bottom < top || count == 0) return;
    const int height = bottom - top + 1;
    const int lines = std::min(count < 0 ? -count : count, height);
    auto copyRow = [&](int from, int to) {
        for (int c = left; c <= right; ++c) {
            const TextCell cell = screen.cell(from, c);
            screen.put(to, c, cell.ch, cell.attr);
        }
    };
    auto blankRow = [&](int row) {
        for (int c = left; c <= right; ++c) screen.put(row, c, ' ', attr);
    };
    if (count > 0) {
        for (int r = top; r + lines <= bottom; ++r) copyRow(r + lines, r);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blankRow(r);
    } else {
        for (int r = bottom; r - lines >= top; --r) copyRow(r - lines, r);
        for (int r = top; r < top + lines; ++r) blankRow(r);
    }
}

}  // namespace

void biosScroll(int left, int right, int top, int bottom, int count, std::uint8_t attr) {
    ScreenAccess screen;
    scrollWithin(screen, left, right, top, bottom, count, attr);
}

ConsoleState consoleState() {
    std::lock_guard lock(gScreenMutex);
    return gConsole;
}

void setConsolePosition(int row, int column) {
    std::lock_guard lock(gScreenMutex);
    gConsole.row = std::clamp(row, 1, kScreenRows);
    gConsole.column = std::clamp(column, 1, kScreenColumns);
}

void setConsoleColour(int foreground, int background) {
    std::lock_guard lock(gScreenMutex);
    gConsole.foreground = foreground & 0x1F;
    gConsole.background = background & 0x0F;
}

void consoleWrite(const std::string& text) {
    if (text.empty()) return;
    ScreenAccess screen;
    const std::uint8_t attr = textAttribute(gConsole.foreground, gConsole.background);
    for (unsigned char ch : text) {
        if (ch == kBell) {
            gBells.fetch_add(1);
            screen.markChanged();
            continue;
        }
        if (gConsole.column > kScreenColumns) {
            gConsole.column = 1;
            if (gConsole.row == kScreenRows) {
                scrollWithin(screen, 1, kScreenColumns, 1, kScreenRows, 1, attr);
            } else {
                ++gConsole.row;
            }
        }
        screen.put(gConsole.row, gConsole.column, ch, attr);
        ++gConsole.column;
    }
}

void consoleClear() {
    {
        ScreenAccess screen;
        const std::uint8_t attr = textAttribute(gConsole.foreground, gConsole.background);
        for (int r = 1; r <= kScreenRows; ++r)
            for (int c = 1; c <= kScreenColumns; ++c) screen.put(r, c, ' ', attr);
        gConsole.row = 1;
        gConsole.column = 1;
    }
}

CursorState cursorState() {
    std::lock_guard lock(gScreenMutex);
    return gCursor;
}

void setCursorPosition(int row, int column) {
    {
        std::lock_guard lock(gScreenMutex);
        gCursor.row = std::clamp(row, 1, kScreenRows);
        gCursor.column = std::clamp(column, 1, kScreenColumns);
    }
    notifyChanged();
}

void setCursorVisible(bool visible) {
    {
        std::lock_guard lock(gScreenMutex);
        gCursor.visible = visible;
    }
    notifyChanged();
}

void setCursorShape(int firstLine, int lastLine) {
    {
        std::lock_guard lock(gScreenMutex);
        gCursor.firstLine = std::clamp(firstLine, 0, 7);
        gCursor.lastLine = std::clamp(lastLine, 0, 7);
    }
    notifyChanged();
}

int takeBellRequests() {
    return gBells.exchange(0);
}

bool trySnapshotScreen(TextGrid& grid, CursorState& cursor) {
    std::unique_lock lock(gScreenMutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    grid = gGrid;
    cursor = gCursor;
    return true;
}

int videoMode() {
    return kTextVideoMode;
}
int videoColumns() {
    return kScreenColumns;
}

void setScreenChangeListener(std::function<void()> listener) {
    std::lock_guard lock(gScreenMutex);
    gListener = std::move(listener);
}

void resetTextScreen() {
    {
        ScreenAccess screen;
        for (int r = 1; r <= kScreenRows; ++r)
            for (int c = 1; c <= kScreenColumns; ++c) screen.put(r, c, ' ', 0x07);
        gConsole = ConsoleState{};
    }
    std::lock_guard lock(gScreenMutex);
    gCursor = CursorState{};
}

}  // namespace tolmak
