#pragma once
// The ncursesw backend of the display (used by display.cpp only).

#include <string>

namespace tolmak {

// Starts the display thread on the controlling terminal; false when there is none.
bool terminalDisplayStart();
// Why the last start failed, in one line ("" when it did not fail).
std::string terminalDisplayProblem();
// Stops the thread and puts the terminal back; safe to call more than once, also from a signal
// handler of the program's thread (the wait for the display thread is bounded).
void terminalDisplayStop();

}  // namespace tolmak
