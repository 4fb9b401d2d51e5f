#include "tui/window.h"

#include <algorithm>

#include "tui/screen.h"

namespace tolmak {

std::array<WindowRecord, kWindowCount + 1> Windows;
WindowPaletteRecord WindowPalette;

WindowRecord* windowRecord(int window) {
    if (window < 1 || window > kWindowCount) return nullptr;
    return &Windows[static_cast<std::size_t>(window)];
}

std::string trimTrailing(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void WindowDefine(int window, int left, int right, int top, int bottom, const std::string& title,
                  int shadow, int frameStyle) {
    WindowRecord* w = windowRecord(window);
    if (w == nullptr) return;
    w->left = left;
    w->right = right;
    w->top = top;
    w->bottom = bottom;
    w->frameStyle = frameStyle;
    w->shadow = shadow;
    w->title = title.substr(0, kTitleLength);
    w->title.resize(kTitleLength, ' ');
    w->width = right - left;
}

void WindowOpen(int window) {
    WindowRecord* w = windowRecord(window);
    if (w == nullptr) return;
    const WindowPaletteRecord& p = WindowPalette;
    SaveRect(w->left, w->right + 2, w->top, w->bottom + 1, window);
    if (w->shadow == 1)
        ShadeRect(w->left + 2, w->right + 2, w->top + 1, w->bottom + 1, kDarkGrey, kBlack);
    SetColour(p.textForeground, p.textBackground);
    FillRect(w->left, w->right, w->top, w->bottom);
    if (w->frameStyle > 0) {
        SetColour(p.frameForeground, p.frameBackground);
        DrawFrame(w->left, w->right, w->top, w->bottom, w->frameStyle);
    }
    const std::string title = trimTrailing(w->title);
    if (!title.empty()) {
        const int length = static_cast<int>(title.size());
        const int column = halfToEven(2 * w->left + (w->width - length));
        printAt(w->top, column, " " + title + " ", p.titleForeground, p.titleBackground);
    }
}

void WindowClose(int window) {
    const WindowRecord* w = windowRecord(window);
    if (w == nullptr) return;
    RestoreRect(w->left, w->right + 2, w->top, w->bottom + 1, window);
}

void WindowPrint(int window, int row, int column, const std::string& text, int placement) {
    const WindowRecord* w = windowRecord(window);
    if (w == nullptr) return;
    const int screenRow = w->top + row - 1;
    const int length = static_cast<int>(text.size());
    if (length > w->width) placement = kPlaceAt;
    int screenColumn = placement == kPlaceCentred ? halfToEven(2 * w->left + (w->width - length))
                                                  : w->left + column - 1;
    std::string shown = text;
    if (w->right < screenColumn + length)
        shown = text.substr(0, static_cast<std::size_t>(std::max(0, w->right - screenColumn)));
    printAt(screenRow, screenColumn, shown, WindowPalette.textForeground,
            WindowPalette.textBackground);
}

void WindowColours(int frameForeground, int frameBackground, int textForeground, int textBackground,
                   int titleForeground, int titleBackground, int highlightForeground,
                   int highlightBackground) {
    WindowPaletteRecord& p = WindowPalette;
    p.frameForeground = frameForeground;
    p.frameBackground = frameBackground;
    p.textForeground = textForeground;
    p.textBackground = textBackground;
    p.titleForeground = titleForeground;
    p.titleBackground = titleBackground;
    p.highlightForeground = highlightForeground;
    p.highlightBackground = highlightBackground;
}

void FieldColours(int fieldForeground, int fieldBackground) {
    WindowPalette.fieldForeground = fieldForeground;
    WindowPalette.fieldBackground = fieldBackground;
}

void resetWindows() {
    Windows = {};
    WindowPalette = WindowPaletteRecord{};
}

}  // namespace tolmak
