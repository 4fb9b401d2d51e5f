#include "catalogue/device_chooser.h"

namespace tolmak::text {

// LATER: the numbered list of devices in pages.
void DeviceChooser(const std::vector<std::string>&) {}

}  // namespace tolmak::text
