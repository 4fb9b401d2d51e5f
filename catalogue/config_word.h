#pragma once
// The configuration word as the " Config " dialog shows it: an oscillator choice and the named
// hardware and protection functions of the device's fuse set, each a mark; and the word composed
// back from the marks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"

namespace tolmak {

enum class OscillatorLayout {
    HsOrIntRcBit0,     // HS or IntRC by bit 0
    TwoBit,            // LP, XT, HS, RC by bits 1-0
    TwoBitCalibrated,  // LP, XT, IntRC, ExtRC by bits 1-0
    ThreeBit,          // LP, XT, HS by bits 2-0, ExtRC and IntRC by bits 2-1, and CLKOUT
};

// A named function of the word: its box is marked when its bits are all 1, or, when inverted,
// when at least one of them is 0.
struct ConfigFunction {
    std::string caption;
    std::uint16_t mask = 0;
    bool inverted = false;
};

struct ConfigLayout {
    OscillatorLayout oscillator = OscillatorLayout::TwoBit;
    std::vector<std::string> oscillatorCaptions;  // boxes 3 on; the three-bit layout ends in CLKOUT
    std::vector<ConfigFunction> hardware;         // boxes 9 on, only the present ones
    std::vector<ConfigFunction> protection;       // boxes 19 on, only the present ones
};

ConfigLayout configLayout(const DeviceDescriptor& device);

// One mark per box of each group, in the layout's order.
struct ConfigMarks {
    std::vector<bool> oscillator;
    std::vector<bool> hardware;
    std::vector<bool> protection;
};

ConfigMarks marksFromWord(const ConfigLayout& layout, std::uint16_t word);
// The word the marks give, starting from the blank value and cut by the device's AND mask.
std::uint16_t composeConfigWord(const ConfigLayout& layout, const ConfigMarks& marks,
                                std::uint16_t blankValue, std::uint16_t configAndMask);

inline constexpr std::size_t kClkoutIndex = 5;  // box 8 of the three-bit layout

}  // namespace tolmak
