#pragma once
// The status panel as the text interface draws it (StatusPanel forwards to the front end).
#include "shell_core/front_end.h"

namespace tolmak {

inline constexpr int kStatusPanelWindow = 8;

// The panel window has been on the screen (set at the first drawing, never cleared).
extern bool StatusPanelOpen;

namespace text {
void StatusPanel();
}  // namespace text

}  // namespace tolmak
