#pragma once

namespace tolmak {

// The " Calibration " dialog (Settings > Calibration): the oscillator calibration word that
// Program writes into a part whose own word is lost (its last word holds no RETLW).
void CalibrationSettingsDialog();

}  // namespace tolmak
