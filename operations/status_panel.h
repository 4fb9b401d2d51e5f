#pragma once

namespace tolmak {

// Redraws the status panel and the function-key panel. Forwards to the front end.
void StatusPanel();

namespace text {
void StatusPanel();
}  // namespace text

}  // namespace tolmak
