#include "tui/screen.h"

#include <array>
#include <map>
#include <vector>

#include "platform/exit_hooks.h"
#include "platform/text_screen.h"

namespace tolmak {

int SnowFlag = 0;

namespace {

constexpr std::array<int, 20> kSlotNumbers = {1,  2,   3,   4,   5,   6,   7,   8,   9,   10,
                                              20, 100, 101, 150, 151, 200, 300, 400, 800, 1000};

struct Slot {
    bool full = false;
    int width = 0;
    int height = 0;
    std::vector<TextCell> cells;
};

std::map<int, Slot>& slots() {
    static std::map<int, Slot> all = [] {
        std::map<int, Slot> made;
        for (int n : kSlotNumbers) made[n] = Slot{};
        return made;
    }();
    return all;
}

VideoBiosAnswers gAnswers;
bool gTextModeChecked = false;

bool isTextMode(int mode) {
    return (mode >= 0 && mode <= 3) || mode == 7;
}

struct FrameChars {
    unsigned char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
};

FrameChars frameChars(int style) {
    if (style == kFrameDouble)
        return {kCharDoubleTopLeft,     kCharDoubleTopRight, kCharDoubleBottomLeft,
                kCharDoubleBottomRight, kCharDoubleVertical, kCharDoubleHorizontal};
    return {kCharSingleTopLeft,     kCharSingleTopRight, kCharSingleBottomLeft,
            kCharSingleBottomRight, kCharSingleVertical, kCharSingleHorizontal};
}

std::uint8_t currentAttribute() {
    const ConsoleState console = consoleState();
    return textAttribute(console.foreground, console.background);
}

}  // namespace

// --- Console ---------------------------------------------------------------------------------

void ClearScreen(int foreground, int background) {
    setConsoleColour(foreground, background);
    consoleClear();
}

void ConsolePrint(const std::string& text) {
    consoleWrite(text);
}

void Locate(int row, int column) {
    setConsolePosition(row, column);
}

void SetColour(int foreground, int background) {
    setConsoleColour(foreground, background);
}

int currentForeground() {
    return consoleState().foreground;
}
int currentBackground() {
    return consoleState().background;
}

void printAt(int row, int column, const std::string& text, int foreground, int background) {
    setConsoleColour(foreground, background);
    setConsolePosition(row, column);
    consoleWrite(text);
}

void showCursor(bool visible) {
    setCursorVisible(visible);
}
void placeCursor(int row, int column) {
    setCursorPosition(row, column);
}
void setCursorLines(int firstLine, int lastLine) {
    setCursorShape(firstLine, lastLine);
}

// --- Adapter ---------------------------------------------------------------------------------

std::string adapterNameFrom(const VideoBiosAnswers& answers) {
    if (answers.combinationAnswered) {
        switch (answers.activeDisplayCode) {
            case 1:
                return "MDPA";
            case 2:
                return "CGA";
            case 4:
                return "ColorEGA";
            case 5:
                return "MonoEGA";
            case 7:
                return "MonoVGA";
            case 8:
                return "ColorVGA";
            case 0x0B:
                return "MonoMCGA";
            case 0x0A:
            case 0x0C:
                return "ColorMCGA";
            default:
                return "CGA";
        }
    }
    if (answers.egaPresent) return answers.egaMonochrome ? "MonoEGA" : "ColorEGA";
    switch (answers.equipmentVideoBits & 3) {
        case 1:
        case 2:
            return "CGA";
        case 3:
            return "MDPA";
        default:
            return "Unknown";
    }
}

void setVideoBiosAnswers(const VideoBiosAnswers& answers) {
    gAnswers = answers;
}

std::string AdapterName() {
    return adapterNameFrom(gAnswers);
}

int DetectSnow() {
    SnowFlag = AdapterName() == "CGA" ? 1 : 0;
    return SnowFlag;
}

// --- Colours and rectangles ------------------------------------------------------------------

int ColourAttribute(int foreground, int background) {
    return textAttribute(foreground, background);
}

void ShadeRect(int left, int right, int top, int bottom, int foreground, int background) {
    if (!gTextModeChecked) {
        gTextModeChecked = true;
        // Screen copies need text memory; in a graphics mode the program cannot go on.
        if (!isTextMode(videoMode())) endProgram(1);
    }
    if (right < left || bottom < top) return;
    const auto attr = static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x0F) << 4));
    ScreenAccess screen;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) screen.putAttr(row, column, attr);
}

void FillRect(int left, int right, int top, int bottom) {
    const std::uint8_t attr = currentAttribute();
    ScreenAccess screen;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) screen.put(row, column, ' ', attr);
}

void DrawFrame(int left, int right, int top, int bottom, int frameStyle) {
    if (frameStyle != kFrameSingle && frameStyle != kFrameDouble) return;
    const FrameChars f = frameChars(frameStyle);
    const std::uint8_t attr = currentAttribute();
    ScreenAccess screen;
    screen.put(top, left, f.topLeft, attr);
    screen.put(top, right, f.topRight, attr);
    screen.put(bottom, left, f.bottomLeft, attr);
    screen.put(bottom, right, f.bottomRight, attr);
    for (int row = top + 1; row < bottom; ++row) {
        screen.put(row, left, f.vertical, attr);
        screen.put(row, right, f.vertical, attr);
    }
    for (int column = left + 1; column <= right - 1; ++column) {
        screen.put(top, column, f.horizontal, attr);
        screen.put(bottom, column, f.horizontal, attr);
    }
}

void DrawPanel(int left, int right, int top, int bottom, int shadow, int frameStyle, int foreground,
               int background) {
    if (shadow == 1) ShadeRect(left + 2, right + 2, top + 1, bottom + 1, kDarkGrey, kBlack);
    SetColour(foreground, background);
    FillRect(left, right, top, bottom);
    if (frameStyle > 0) DrawFrame(left, right, top, bottom, frameStyle);
}

void ScrollRect(int left, int right, int top, int bottom, int lineCount, int background) {
    if (right < left || bottom < top || lineCount == 0) return;
    const auto attr = static_cast<std::uint8_t>((background % 8) << 4);
    biosScroll(left, right, top, bottom, lineCount, attr);
}

bool isSaveSlot(int slot) {
    return slots().count(slot) != 0;
}

bool slotHoldsRect(int slot) {
    const auto found = slots().find(slot);
    return found != slots().end() && found->second.full;
}

void SaveRect(int left, int right, int top, int bottom, int slot) {
    DetectSnow();
    const auto found = slots().find(slot);
    if (found == slots().end()) return;
    Slot& s = found->second;
    s.width = right - left + 1;
    s.height = bottom - top + 1;
    s.cells.clear();
    if (s.width > 0 && s.height > 0) {
        s.cells.reserve(static_cast<std::size_t>(s.width * s.height));
        // Without a CGA there is no retrace to wait for; with one the copy is the same here.
        ScreenAccess screen;
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                s.cells.push_back(screen.cell(row, column));
    }
    s.full = true;
}

void RestoreRect(int left, int right, int top, int bottom, int slot) {
    const auto found = slots().find(slot);
    if (found == slots().end()) return;
    Slot& s = found->second;
    // Restoring an empty slot, or a rectangle of another size, would copy cells that were never
    // saved; it is refused and only empties the slot.
    const bool fits = s.full && s.width == right - left + 1 && s.height == bottom - top + 1;
    if (fits && !s.cells.empty()) {
        ScreenAccess screen;
        std::size_t i = 0;
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column, ++i)
                screen.put(row, column, s.cells[i].ch, s.cells[i].attr);
    }
    s.full = false;
    s.cells.clear();
}

int halfToEven(int twice) {
    // floor(twice / 2), then an odd value (an exact half) goes to the even neighbour.
    const int floorHalf = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
    if (twice % 2 == 0) return floorHalf;
    return floorHalf % 2 == 0 ? floorHalf : floorHalf + 1;
}

void resetScreenToolkit() {
    for (auto& [number, slot] : slots()) slot = Slot{};
    SnowFlag = 0;
    gAnswers = VideoBiosAnswers{};
}

}  // namespace tolmak
