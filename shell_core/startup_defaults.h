#pragma once
// The start-up steps that need no screen, shared by the full-screen program and batch mode.
#include <string>

namespace tolmak {

// Puts every global record back to its start-up defaults (step 5 of start-up).
void setStartupDefaults();

// Splits a command line into the remembered program file name and extension.
void takeCommandLine(const std::string& commandLine);

// The command tail from the program's arguments, joined by blanks.
std::string commandTailFrom(int argc, char** argv);

}  // namespace tolmak
