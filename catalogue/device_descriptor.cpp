#include "catalogue/device_descriptor.h"

namespace tolmak {

DeviceDescriptor gDevice;

}  // namespace tolmak
