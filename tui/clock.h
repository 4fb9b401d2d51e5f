#pragma once

namespace tolmak {

// Starts (true) or stops (false) the on-screen clock.
void ClockSwitch(bool on);

}  // namespace tolmak
