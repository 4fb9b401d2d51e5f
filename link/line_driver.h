#pragma once
#include <cstdint>

namespace tolmak {

// A new pass count for the bit delay, measured against the interval timer.
std::int16_t CalibrateDelay();
// The port set-up of the start-up sequence: the port is looked up, the lines go idle.
void InitPort();

}  // namespace tolmak
