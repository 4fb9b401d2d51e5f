#pragma once
// The status panel as the text interface draws it (StatusPanel forwards to the front end).
#include "operations/status_lines.h"
#include "shell_core/front_end.h"

namespace tolmak {

inline constexpr int kStatusPanelWindow = 8;

// The panel window has been on the screen (set at the first drawing, never cleared).
extern bool StatusPanelOpen;

namespace text {

// Where the panel stands: its window (rows top to bottom, columns left to right), the window
// column of its texts and the window row of the first, one a row; a shadow while it is short
// enough for one.
struct StatusPanelPlace {
    int left = 0, right = 0, top = 0, bottom = 0;
    int column = 0;
    int firstRow = 0;
    bool shadow = false;
};
StatusPanelPlace statusPanelPlace(const StatusPanelText& panel);

void StatusPanel();

}  // namespace text

}  // namespace tolmak
