#pragma once
// The configuration word as the " Config " dialog shows it: an oscillator choice and the named
// hardware and protection functions of the device's fuse set, each a mark; and the word composed
// back from the marks. The parts with a second configuration word show its functions in the
// hardware group too, and get that word composed beside the first.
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
    // The flash parts' eight values: bits 1-0 and a third bit (Fosc2Mask) give LP, XT, HS, EC,
    // and with the third bit ExtRC or IntRC, bit 0 then choosing the clock output (CLKOUT).
    Flash,
};

// A named function of the word: its box is marked when its bits are all 1, or, when inverted,
// when at least one of them is 0. A hardware function of two neighbouring bits takes the four
// values of its bits: its box shows them after the caption, Space steps through them.
struct ConfigFunction {
    std::string caption;
    std::uint16_t mask = 0;
    bool inverted = false;
    int word = 1;  // 1: the configuration word, 2: the second word at 2008h
    bool fourValues = false;
};

struct ConfigLayout {
    OscillatorLayout oscillator = OscillatorLayout::TwoBit;
    std::uint16_t oscillatorHighBit = 0;          // the Flash layout's third bit
    std::vector<std::string> oscillatorCaptions;  // boxes 3 on; the three-bit layouts end in CLKOUT
    std::vector<ConfigFunction> hardware;         // boxes 9 on, only the present ones
    std::vector<ConfigFunction> protection;       // boxes 19 on, only the present ones
    std::uint16_t keptBits = 0;                   // factory bits: never shown, always kept
    bool secondWord = false;                      // the part has a word at 2008h
};

ConfigLayout configLayout(const DeviceDescriptor& device);

// One mark per box of each group, in the layout's order, and the bits each hardware function
// holds (the four-value functions are composed from these).
struct ConfigMarks {
    std::vector<bool> oscillator;
    std::vector<bool> hardware;
    std::vector<bool> protection;
    std::vector<std::uint16_t> hardwareBits;
};

ConfigMarks marksFromWord(const ConfigLayout& layout, std::uint16_t word,
                          std::uint16_t word2 = 0x3FFF);
// The word the marks give, starting from the blank value and cut by the device's AND mask.
std::uint16_t composeConfigWord(const ConfigLayout& layout, const ConfigMarks& marks,
                                std::uint16_t blankValue, std::uint16_t configAndMask);

// Both words as the editor stores them on OK. Besides composing as above, a function (and the
// oscillator choice) whose marks did not change keeps the bits the word held, so a value no box
// can show (a two-bit code protection written unevenly, bits 011 of an old three-bit oscillator)
// stays unless the user changes that function; the factory bits stay whatever the marks say.
struct ConfigWords {
    std::uint16_t word = 0;
    std::uint16_t word2 = 0x3FFF;
};
ConfigWords composeConfigWords(const ConfigLayout& layout, const ConfigMarks& start,
                               const ConfigMarks& marks, ConfigWords held, std::uint16_t blankValue,
                               std::uint16_t configAndMask, std::uint16_t config2AndMask);

// The text of a hardware box: a four-value function shows its bits after the caption ("10").
std::string functionCaption(const ConfigFunction& function, std::uint16_t bits);
// The next of a four-value function's values: 11, 10, 01, 00, then 11 again.
std::uint16_t nextFunctionBits(const ConfigFunction& function, std::uint16_t bits);
bool functionMarked(const ConfigFunction& function, std::uint16_t bits);
// Whether a mask is two neighbouring bits (a four-value function), and the two bits a word holds
// there as text ("10").
bool twoNeighbouringBits(std::uint16_t mask);
std::string twoBitText(std::uint16_t mask, std::uint16_t word);

inline constexpr std::size_t kClkoutIndex = 5;       // box 8 of the three-bit layout
inline constexpr std::size_t kFlashClkoutIndex = 6;  // box 9 of the flash layout
inline constexpr std::size_t kFlashFirstRcIndex = 4;

}  // namespace tolmak
