#pragma once
// The ID counter and the serial numbering of programmed devices through SN.INI in the current
// folder: the number is put into program memory as RETLW words before each Program.
//
// Several benches may program from one SN.INI at once, and any of them may be killed at any
// moment, so a number is handed out under an exclusive lock and reserved before the part is
// programmed: the next number is stored while the lock is held, and the part gets its number only
// once that store succeeded. A kill then leaves a gap, never a number in two parts. A failed
// Program gives its number back only when SN.INI still holds what it stored, so that on a single
// bench a failed Program leaves the file as it was and the same number is used again.
#include <cstdint>
#include <filesystem>
#include <optional>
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
// The lock is taken on a file of its own beside SN.INI: SN.INI itself is replaced by renaming a
// new file over it, and a lock on the file renamed over would not exclude a bench that opens the
// new one.
inline constexpr const char* kSerialLockSuffix = ".lock";
inline constexpr int kSerialMaxLength = 4;
inline constexpr std::uint16_t kRetlw = 0x3400;
// A bench that waits this long for another one's lock says so.
inline constexpr double kSerialWaitNoticeSeconds = 1.0;
inline constexpr const char* kSerialWaitText = "Waiting for SN.INI";

// The counter step of "Increment On Programming": ID word 3 is the lowest digit.
void IncrementId();
// Mode 0 before programming: under the lock, reads SN.INI, stores the next number and puts this
// part's number into the image. False when SN.INI could not be read, locked or written: the user
// has been told, and the part must not be programmed.
// Mode 1 after a successful Program: the number held advances to the one stored and goes into
// the image, ready for the next device. True.
bool ApplySerialNumber(int mode);
// After a failed Program: gives the number reserved by mode 0 back, if SN.INI still holds what
// this run stored there. The number held stays the one the part was given.
void ReturnSerialNumber();
// Whether the number held goes into the image: a length of 1 to 4 and a start location that
// leaves room for it.
bool serialNumberFitsImage();
// The three lines of SN.INI for a record (without line ends).
std::string serialFileText(const SerialNumberRecord& record);
// Where the lock for a serial-number file lies: beside the file the name finally leads to, links
// followed.
std::filesystem::path serialLockPath(const std::filesystem::path& serialFile);

}  // namespace tolmak
