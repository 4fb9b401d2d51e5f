#include "tui/screen.h"

namespace tolmak {

// LATER: the cell grid of the text screen.
void ClearScreen(int, int) {}
// LATER: the cell grid of the text screen.
void ConsolePrint(const std::string&) {}

}  // namespace tolmak
