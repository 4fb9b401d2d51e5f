#pragma once

namespace tolmak {

// Redraws the status panel and the function-key panel. Forwards to the front end, after the
// panel's text, the checksum and the ID words have been worked out (operations/status_lines.h).
void StatusPanel();

inline constexpr int kStatusPanelWindow = 8;

// The panel window has been on the screen (set at the first drawing, never cleared).
extern bool StatusPanelOpen;

namespace text {
void StatusPanel();
}  // namespace text

}  // namespace tolmak
