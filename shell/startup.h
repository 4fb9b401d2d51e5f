#pragma once
#include <string>

namespace tolmak {

// Puts every global record back to its start-up defaults (step 5 of start-up).
void setStartupDefaults();

// Splits a command line into the remembered program file name and extension.
void takeCommandLine(const std::string& commandLine);

// Start-up up to the main loop; the command tail is the text after the program name.
void StartUp(const std::string& commandTail);

// The command tail from the program's arguments, joined by blanks.
std::string commandTailFrom(int argc, char** argv);

}  // namespace tolmak
