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
    bool oscillatorWordHidden = false;       // code protection hides the last word (reads 0)
};

extern PartCalibration gCalibration;

// The oscillator calibration word the user gave for a part whose own word is lost (a RETLW), or
// nothing when none was given.
std::optional<std::uint16_t> userOscillatorCalibration();
// The bandgap bits (0-3) the user gave for a part whose own read 11, as an erase leaves them;
// nothing when none were given.
std::optional<std::uint16_t> userBandgapBits();

// ---- Keeping the calibration across an erase (part_calibration.cpp)

// What an erase is for: a lost oscillator word stops a Program, not an Erase, unless the part is
// code protected (its word cannot be read, so an erase would take a word that may still be good).
enum class CalibrationUse { Program, Erase };

// Reads the part's factory calibration into gCalibration and decides what goes back after the
// erase: the part's own values, or the user's oscillator word where the part's is lost. False
// when the command must not go on; the user has been told why and how to give a value. Does
// nothing (and answers true) for a part without factory calibration.
bool saveCalibrationBeforeErase(CalibrationUse use);
// In the erase's own power cycle, with the counter back at 2000h: writes the kept bandgap bits
// (a configuration word that clears only the bits that differ from the erased state; the final
// word later clears the rest), so that an interruption after the erase cannot take them. False
// after a reported failure.
bool restoreCalibrationInEraseCycle();
// After the erase, in a power cycle of its own: programs the kept oscillator word, or checks the
// 2008h word and rewrites it when the erase changed it; the status panel's record follows what
// went in. False after a reported failure.
bool restoreCalibrationAfterErase();
// The factory bits of the configuration word that a configuration write puts in, in their place:
// the part's own bandgap bits, or where they read 11 the ones the user gave (announced).
std::uint16_t factoryBandgapFor(std::uint16_t partConfig);
// The oscillator word that goes back to the last program word after the erase, if any.
std::optional<std::uint16_t> keptOscillatorWord();
// The part's calibration as a Read found it in the image and at 2008h.
void noteCalibrationRead(std::uint16_t lastProgramWord, std::uint16_t configWord,
                         std::uint16_t at2008);

}  // namespace tolmak
