#pragma once

namespace tolmak {

// The " Log File " dialog (Settings > Log File): the production log that every device command
// appends a line to (empty: none).
void LogSettingsDialog();

}  // namespace tolmak
