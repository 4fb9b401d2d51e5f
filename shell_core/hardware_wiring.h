#pragma once
// The programmer's wiring as the hardware setup dialog shows it: for each output line the one
// data-register bit that drives it and whether it is active low, for the data line back the one
// status bit and its inversion; and the twelve profile values written back from those marks.
#include <array>
#include <cstdint>

#include "link/hardware_profile.h"

namespace tolmak {

inline constexpr int kOutputLines = 5;  // OutData, Clock, Vdd, Vpp, Vpp1
inline constexpr int kFirstStatusBit = 3;
inline constexpr int kLastStatusBit = 7;
inline constexpr int kLastDataBit = 7;
inline constexpr int kNoBit = -1;

struct WiringMarks {
    // 0 to 7, or kNoBit when the value names no bit of the port byte (no box is checked)
    std::array<int, kOutputLines> bit{kNoBit, kNoBit, kNoBit, kNoBit, kNoBit};
    std::array<bool, kOutputLines> neg{};
    int dataInBit = -1;  // 3 to 7, or -1 for no status box
    bool dataInNeg = false;
};

// The highest set bit of a value, 0 for 0 (and for values below 1).
int highestBit(int value);
WiringMarks decodeWiring(const HardwareProfile& profile);
// Sets OutHi/OutLo, ClkHi/ClkLo, VddOn/VddOff, VppOn/VppOff, VppOn2/VppOff2, DataIn and Dneg; a
// line without a bit gets 0 in both its values.
void applyWiring(const WiringMarks& marks, HardwareProfile& profile);

}  // namespace tolmak
