#include "link/hardware_profile.h"

namespace tolmak {

HardwareProfile gHardware;
bool gLowVoltage = false;

}  // namespace tolmak
