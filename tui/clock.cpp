#include "tui/clock.h"

namespace tolmak {

// LATER: the clock driven by the timer tick.
void ClockSwitch(bool) {}

}  // namespace tolmak
