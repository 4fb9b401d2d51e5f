#include "link/hardware_profile.h"

namespace tolmak {

HardwareProfile gHardware;

}  // namespace tolmak
