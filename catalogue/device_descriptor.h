#pragma once
// The one current device: its geometry, programming family and the layout of its configuration
// word, as its line in the device catalogue describes them.
#include <cstdint>
#include <string>

// Every holder of the record can ask for its traits.
#include "catalogue/device_traits.h"

namespace tolmak {

inline constexpr int kFamilyEeprom14 = 1;     // 14-bit core, electrically erasable, timed writes
inline constexpr int kFamilyEprom14 = 2;      // 14-bit core, pulse programmed
inline constexpr int kFamilyUnsupported = 3;  // 12-bit core this programmer cannot program
inline constexpr int kFamilyEprom12 = 4;      // 12-bit core, pulse programmed
// 14-bit cores with flash program memory, one code per programming method.
inline constexpr int kFamilyFlash675 = 5;   // PIC12F629/675, PIC16F630/676
inline constexpr int kFamilyFlash628A = 6;  // PIC16F627A/628A/648A
inline constexpr int kFamilyFlash628 = 7;   // PIC16F627/628
inline constexpr int kFamilyFlash88 = 8;    // PIC16F87/88
inline constexpr int kFamilyFlash877A = 9;  // PIC16F873A-877A
inline constexpr int kFamilyFlash819 = 10;  // PIC16F818/819
inline constexpr int kFamilyFlash683 = 11;  // PIC12F683, PIC16F631-690
// What each family does, flash or not, 12-bit or not, is its row of the family table
// (device_traits.h).

struct DeviceDescriptor {
    std::string Name = "PIC16C84";
    std::int16_t ProgramSize = 1024;
    std::int16_t DataSize = 64;
    std::int16_t Family = kFamilyEeprom14;
    std::int16_t FuseSet = 1;
    std::int16_t PinCount = 0;
    std::int16_t MaxPulses = 25;
    std::int16_t OverProgram = 0;
    bool OverProgramTimesPulses = false;
    std::int16_t CalibrationWord = 0;
    std::int16_t WarnCodeProtect = 0;
    std::int16_t VppLineSelect = 1;
    std::string NewLabel;
    std::string New1Label;
    // The chip's own device ID at 2006h with its revision bits 0 (0: the part has none).
    std::uint16_t DeviceId = 0;
    // The fuse set of a second configuration word at 2008h (0: the part has one word only).
    std::int16_t FuseSet2 = 0;

    // The fuse layout: a mask and a flag per configuration function.
    bool HasOsc2 = false;
    std::uint16_t DataProtectMask = 0;
    bool HasDataProtect = false;
    std::uint16_t CP1Mask = 0;
    bool HasCP1 = false;
    std::uint16_t CP0Mask = 0;
    bool HasCP0 = false;
    std::uint16_t BodenMask = 0;
    bool BodenInverted = false;
    std::uint16_t PwrteMask = 0;
    bool PwrteInverted = false;
    std::uint16_t MpeenMask = 0;
    bool MpeenInverted = false;
    bool ParityMode = false;
    std::uint16_t NewMask = 0;
    bool NewInverted = false;
    std::uint16_t New1Mask = 0;
    bool New1Inverted = false;
    std::uint16_t MclreMask = 0;
    bool MclreInverted = false;
    std::uint16_t WdteMask = 0;
    bool WdteInverted = false;
    std::uint16_t LvpMask = 0;
    bool LvpInverted = false;
    std::uint16_t WrtMask = 0;
    bool WrtInverted = false;
    std::uint16_t DebMask = 0;
    bool DebInverted = false;
    // The flash parts' own functions. Fosc2Mask is the third oscillator bit of their eight-value
    // oscillator field (bits 1:0 and this one, EC among the values); BandgapMask the factory
    // bandgap bits, which the editor never changes.
    std::uint16_t Fosc2Mask = 0;
    std::uint16_t BandgapMask = 0;
    std::uint16_t IesoMask = 0;
    bool IesoInverted = false;
    std::uint16_t FcmenMask = 0;
    bool FcmenInverted = false;
    std::uint16_t CcpmxMask = 0;
    bool CcpmxInverted = false;
    std::uint16_t ConfigAndMask = 0;
    // The second configuration word's layout (all 0 without a second word): its functions and
    // its implemented bits.
    std::uint16_t Ieso2Mask = 0;
    bool Ieso2Inverted = false;
    std::uint16_t Fcmen2Mask = 0;
    bool Fcmen2Inverted = false;
    std::uint16_t Config2AndMask = 0;
};

extern DeviceDescriptor gDevice;

}  // namespace tolmak
