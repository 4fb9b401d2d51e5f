#pragma once
// Windows: framed, optionally shadowed and titled rectangles drawn over the screen and removed
// again, leaving the screen as it was. Windows 1-10 save the cells under them in the save slot of
// their own number; window 11 (the function-key panel) has a record but no slot, so opening it
// saves nothing and closing it restores nothing. Windows close in the reverse order of opening.
//
// Window-relative coordinates: row y, column x of a window are screen row top+y-1 and column
// left+x-1, so row 1, column 1 is the top-left frame corner.
#include <array>
#include <string>

namespace tolmak {

inline constexpr int kWindowCount = 11;
inline constexpr int kTitleLength = 35;

inline constexpr int kPlaceAt = 1;
inline constexpr int kPlaceCentred = 2;

struct WindowRecord {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int frameStyle = 0;
    int shadow = 0;
    std::string title = std::string(kTitleLength, ' ');  // always 35 characters
    int width = 0;                                       // right - left
};

struct WindowPaletteRecord {
    int frameForeground = 0, frameBackground = 7;
    int textForeground = 0, textBackground = 7;
    int titleForeground = 0, titleBackground = 7;
    int highlightForeground = 11, highlightBackground = 3;
    int fieldForeground = 15, fieldBackground = 1;
};

// Records 1 to 11 (index 0 unused).
extern std::array<WindowRecord, kWindowCount + 1> Windows;
extern WindowPaletteRecord WindowPalette;

void WindowDefine(int window, int left, int right, int top, int bottom, const std::string& title,
                  int shadow, int frameStyle);
void WindowOpen(int window);
void WindowClose(int window);
void WindowPrint(int window, int row, int column, const std::string& text, int placement);
void WindowColours(int frameForeground, int frameBackground, int textForeground, int textBackground,
                   int titleForeground, int titleBackground, int highlightForeground,
                   int highlightBackground);
void FieldColours(int fieldForeground, int fieldBackground);

// The window record of a number, or nullptr outside 1-11.
WindowRecord* windowRecord(int window);

std::string trimTrailing(const std::string& text);

// For tests: every record and the palette at their start values.
void resetWindows();

}  // namespace tolmak
