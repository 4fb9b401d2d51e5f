#pragma once
#include <string>
#include <vector>

#include "shell_core/front_end.h"

namespace tolmak {

// The device chooser of the text interface (DeviceChooser forwards to the front end).
namespace text {
void DeviceChooser(const std::vector<std::string>& names);
}  // namespace text

}  // namespace tolmak
