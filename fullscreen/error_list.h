#pragma once
#include <string>
#include <vector>

namespace tolmak::text {

// The "Errors" window of the Verify command: one difference a row, until Enter or Esc.
void ErrorList(const std::vector<std::string>& lines);

}  // namespace tolmak::text
