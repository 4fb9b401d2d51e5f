#pragma once
// The PC's I/O port space as the program reaches it: the interval timer at 40h to 43h and the
// printer ports at the addresses of the BIOS table. Every access costs bus time on the active
// clock. Addresses that nothing serves ignore writes and read as FFh, as an open bus does.
#include <cstdint>

namespace tolmak {

void outPort(std::uint16_t address, std::uint8_t value);
std::uint8_t inPort(std::uint16_t address);
// A byte to a printer port's data register from a signal handler; async-signal-safe.
void outPortFromSignal(std::uint16_t address, std::uint8_t value);

}  // namespace tolmak
