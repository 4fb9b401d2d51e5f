#include "shell/other_settings.h"

namespace tolmak {

// LATER: the other-settings dialog.
void OtherSettingsDialog() {}

}  // namespace tolmak
