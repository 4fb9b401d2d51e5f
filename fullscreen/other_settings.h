#pragma once

namespace tolmak {

// The other-settings dialog (Settings > Other).
void OtherSettingsDialog();

}  // namespace tolmak
