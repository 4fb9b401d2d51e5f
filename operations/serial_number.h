#pragma once
// The ID counter and the serial numbering of programmed devices through SN.INI in the current
// folder: the number is put into program memory as RETLW words before each Program, and advanced
// and stored after a successful one.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tolmak {

struct SerialNumberRecord {
    std::int32_t SerialNumber = 0;
    // Signed like every 16-bit number of the settings file, so that a negative value read from
    // SN.INI is written back as it was.
    std::int16_t StartLocation = 0;
    std::int16_t SerialLength = 0;
};
// Held for the run; SN.INI keeps it between runs.
extern SerialNumberRecord gSerial;

inline constexpr const char* kSerialFileName = "SN.INI";
inline constexpr int kSerialMaxLength = 4;
inline constexpr std::uint16_t kRetlw = 0x3400;

// The counter step of "Increment On Programming": ID word 3 is the lowest digit.
void IncrementId();
// Mode 0 before programming (reads SN.INI), mode 1 after a successful Program (advances the
// number and stores it). False when SN.INI could not be written; the user has been told.
bool ApplySerialNumber(int mode);
// The three lines of SN.INI for a record (without line ends).
std::string serialFileText(const SerialNumberRecord& record);

}  // namespace tolmak
