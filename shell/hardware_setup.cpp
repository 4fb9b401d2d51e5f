#include "shell/hardware_setup.h"

namespace tolmak {

// LATER: the hardware setup dialog.
void HardwareSetupDialog() {}

}  // namespace tolmak
