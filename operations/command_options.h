#pragma once
// How the device commands run in this process, apart from the settings file: the full-screen
// program keeps the defaults; batch mode sets them from its options.
#include <cstdint>
#include <optional>

namespace tolmak {

struct CommandOptions {
    // Program takes the running serial number from SN.INI before it programs and advances it
    // after a success. Batch mode leaves SN.INI alone unless asked (--serial), so that a build
    // that programs a board does not leave a serial-number file in its folder.
    bool SerialNumbers = true;
    // The user asked for a serial number in each part (batch --serial): a missing SN.INI, or one
    // that gives the number no place in program memory, refuses Program rather than programming
    // the part without one. The full-screen program creates a missing file, as at its first use.
    bool SerialNumberRequired = false;
    // The oscillator calibration word given for this run (batch --osccal), in the place of the
    // one in the settings; nothing when none was given.
    std::optional<std::uint16_t> OscillatorCalibration;
    // --osccal saved: a part whose own calibration is lost takes the calibration journal's last
    // value for the device (oscillator word and bandgap bits).
    bool SavedCalibration = false;
    // The bandgap bits (0-3) given for this run (batch --bandgap, or Settings, Calibration in the
    // full-screen program; not kept in the settings file, so that a value meant for one part
    // never waits there for the next).
    std::optional<std::uint16_t> BandgapBits;
    // Where this front end's user gives the value that a part whose calibration is lost needs:
    // the last line of the refusal.
    const char* CalibrationHint = "Give it in Settings, Calibration.";
};

inline CommandOptions gCommandOptions;

}  // namespace tolmak
