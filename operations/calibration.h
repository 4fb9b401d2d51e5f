#pragma once
// The factory calibration of the part in the socket: read from it before anything erases it and
// written back afterwards, whatever the image holds there. Which calibration a part carries is a
// trait of its family (catalogue/device_traits.h).
#include <cstdint>
#include <optional>

namespace tolmak {

// What was last read from the part. The status panel shows it.
struct PartCalibration {
    bool read = false;                       // read from the part since the device was chosen
    std::uint16_t oscillatorWord = 0x3FFF;   // the RETLW at the last program word
    std::uint16_t bandgapBits = 0;           // bits 13:12 of the configuration word
    std::uint16_t calibrationWord = 0x3FFF;  // the word at 2008h
    bool oscillatorWordLost = false;         // the last word holds no RETLW
};

extern PartCalibration gCalibration;

// The oscillator calibration word the user gave for a part whose own word is lost (a RETLW), or
// nothing when none was given.
std::optional<std::uint16_t> userOscillatorCalibration();

}  // namespace tolmak
