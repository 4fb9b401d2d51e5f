#pragma once
#include <string>

namespace tolmak {

// Clears the whole screen to blanks in the given colours and puts the write position home.
void ClearScreen(int foreground, int background);
// Writes text at the console write position in the current colour.
void ConsolePrint(const std::string& text);

}  // namespace tolmak
