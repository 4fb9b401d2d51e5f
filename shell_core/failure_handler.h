#pragma once
// The program-wide handler of unexpected failures: it counts them, writes the settings after a
// missing file or a read past the end, and ends the program at the twelfth failure of a run.
#include <functional>

#include "platform/failure.h"

namespace tolmak {

// Takes one failure. Returns true when the failed step is to be done again (the keyboard lacks
// F11 and F12, which are then left out).
bool HandleFailure(int number);

// Runs one step of start-up or one command at the boundary where its failures are taken.
void runGuarded(const std::function<void()>& step);

// How the program ends after the fatal failure; tests replace it to watch the end.
void setFatalEnd(std::function<void(int exitCode)> end);

}  // namespace tolmak
