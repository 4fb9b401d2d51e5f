#pragma once
// The full-screen program's start-up, on the steps of shell_core/startup_defaults.h.
#include <string>

#include "shell_core/startup_defaults.h"

namespace tolmak {

// Start-up up to the main loop; the command tail is the text after the program name.
void StartUp(const std::string& commandTail);

}  // namespace tolmak
