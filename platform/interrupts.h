#pragma once
// The processor's interrupt flag as this program sees it: while it is clear, the timer tick (the
// on-screen clock) is held off. The busy waits of the programmer link clear it.
#include <cstdint>

namespace tolmak {

// Flags as the processor would push them: bit 9 is the interrupt flag.
using ProcessorFlags = std::uint16_t;
inline constexpr ProcessorFlags kInterruptFlag = 0x0200;

// Returns the flags as they were and clears the interrupt flag.
ProcessorFlags clearInterruptFlag();
// Puts the interrupt flag back as the saved flags have it.
void restoreInterruptFlag(ProcessorFlags flags);
// What the tick handler checks before it runs; safe from a signal handler or another thread.
bool interruptsEnabled();

}  // namespace tolmak
