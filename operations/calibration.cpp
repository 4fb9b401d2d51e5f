#include "operations/calibration.h"

namespace tolmak {

PartCalibration gCalibration;

std::optional<std::uint16_t> userOscillatorCalibration() {
    // LATER: the value from the settings, the dialog field and the batch option.
    return std::nullopt;
}

}  // namespace tolmak
