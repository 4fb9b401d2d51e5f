#pragma once
#include <string>
#include <vector>

namespace tolmak {

// Lets the user choose a device from the numbered list of catalogue names; makes the chosen one
// current itself, or ends with nothing chosen. Forwards to the front end.
void DeviceChooser(const std::vector<std::string>& names);

namespace text {
void DeviceChooser(const std::vector<std::string>& names);
}  // namespace text

}  // namespace tolmak
