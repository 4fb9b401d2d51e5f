#pragma once

namespace tolmak {

// The " ID Settings " dialog (Settings > ID): checksum, counter or typed IDs.
void IdSettingsDialog();

}  // namespace tolmak
