#pragma once

namespace tolmak {

// Redraws the status panel and the function-key panel.
void StatusPanel();

}  // namespace tolmak
