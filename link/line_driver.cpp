#include "link/line_driver.h"

namespace tolmak {

// LATER: the calibrated busy loop against the emulated interval timer.
std::int16_t CalibrateDelay() { return 1; }

// LATER: port look-up, line states and the control-register set-up.
void InitPort() {}

}  // namespace tolmak
