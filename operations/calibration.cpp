#include "operations/calibration.h"

#include "operations/command_options.h"
#include "shell_core/settings.h"

namespace tolmak {

PartCalibration gCalibration;

std::optional<std::uint16_t> userOscillatorCalibration() {
    // A value given for the run wins over the one kept in the settings (the dialog's field).
    if (gCommandOptions.OscillatorCalibration) return gCommandOptions.OscillatorCalibration;
    if (gSettings.OscCal != 0) return gSettings.OscCal;
    return std::nullopt;
}

std::optional<std::uint16_t> userBandgapBits() {
    return gCommandOptions.BandgapBits;
}

}  // namespace tolmak
