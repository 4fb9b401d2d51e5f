#pragma once
// Channel 0 of the PC interval timer as the BIOS leaves it: square-wave mode with the full count,
// the counter falling by 2 per input clock (1.193182 MHz). It is latched with a write of 0 to port
// 43h and read low byte first from port 40h; the time base is the active clock.
#include <cstdint>

namespace tolmak {

inline constexpr std::uint16_t kTimerChannel0Port = 0x40;
inline constexpr std::uint16_t kTimerModePort = 0x43;
inline constexpr std::uint8_t kTimerLatchChannel0 = 0x00;
inline constexpr std::uint64_t kTimerInputHz = 1193182;

// Whole input clocks elapsed at a time in nanoseconds.
std::uint64_t timerInputClocksAt(std::uint64_t ns);
// The 16-bit count of channel 0 at a time in nanoseconds.
std::uint16_t timerCountAt(std::uint64_t ns);
// Nanoseconds that a number of timer steps (half input clocks) last.
double timerStepsToNanoseconds(double steps);

// The two ports of the emulated timer, as the port bus calls them.
void timerPortWrite(std::uint16_t port, std::uint8_t value);
std::uint8_t timerPortRead(std::uint16_t port);

}  // namespace tolmak
