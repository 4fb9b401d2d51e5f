#pragma once
// The time of day as DOS gives it: seconds since local midnight, and the BIOS tick count
// (18.2 ticks a second since midnight).
#include <cstdint>

namespace tolmak {

// Seconds since local midnight, with fractions.
double secondsSinceMidnight();

// BIOS ticks since local midnight (0 to 1573039).
std::uint32_t biosTicksSinceMidnight();

inline constexpr double kBiosTicksPerSecond = 1193182.0 / 65536.0;

}  // namespace tolmak
