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
    std::uint16_t ConfigAndMask = 0;
};

extern DeviceDescriptor gDevice;

}  // namespace tolmak
