#pragma once
// The serial programming protocol of the PIC devices: 6-bit commands and 14-bit data words clocked
// over the clock and data lines while the programming voltage is on (after PowerUp).
#include <cstdint>

namespace tolmak {

// The commands the device operations use; the numbers are the devices' own.
inline constexpr int kCmdLoadConfiguration = 0;
inline constexpr int kCmdClearProtection1 = 1;
inline constexpr int kCmdLoadProgramData = 2;
inline constexpr int kCmdLoadDataMemory = 3;
inline constexpr int kCmdReadProgramData = 4;
inline constexpr int kCmdReadDataMemory = 5;
inline constexpr int kCmdIncrementAddress = 6;
inline constexpr int kCmdClearProtection2 = 7;
inline constexpr int kCmdBeginProgramming = 8;
inline constexpr int kCmdBulkEraseProgram = 9;
inline constexpr int kCmdBulkEraseData = 11;
inline constexpr int kCmdEndProgramming = 14;
inline constexpr int kCmdBeginProgrammingOnly = 24;
// The flash parts' own commands. Bulk erase setup 1 and 2 are the clear-protection commands above.
inline constexpr int kCmdEndProgrammingFlash675 = 10;  // PIC12F629 and PIC12F683 families
inline constexpr int kCmdRowErase = 17;                // PIC12F683 family: the 16-word row
inline constexpr int kCmdEndProgrammingFlash88 = 23;   // PIC16F87/88, PIC16F87xA, PIC16F818/819
inline constexpr int kCmdChipErase = 31;               // the same three families

inline constexpr int kCommandBits = 6;
inline constexpr int kDataBits = 14;

// The two parity bits of a data word for devices with memory parity: P0 completes even parity
// over the even data bits, P1 odd parity over the odd data bits.
int parityBit0(std::uint16_t word);
int parityBit1(std::uint16_t word);

// Clocks the 6 low bits of the command, then leaves data-out high.
void SendCommand(int command);
// Clocks a data word into the device (with the parity bits when the device has memory parity).
void LoadWord(std::uint16_t word);
// Clocks a data word out of the device; bits 14 and 15 are zero.
std::uint16_t ReadWord();
// One programming pulse for the loaded location of an EPROM device: load, program, end.
void ProgramWord(std::uint16_t word);

}  // namespace tolmak
