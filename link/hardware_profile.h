#pragma once
// The programmer's wiring: which data-register bit drives which line and with which polarity,
// turned into ready-made port bytes. Stored in the [HARDWARE] section of the settings file.
#include <cstdint>

namespace tolmak {

struct HardwareProfile {
    // Persistent: the keys of the [HARDWARE] section.
    std::int16_t LptPort = 1;
    std::int16_t ClkHi = 0;
    std::int16_t ClkLo = 2;
    std::int16_t OutHi = 0;
    std::int16_t OutLo = 1;
    std::int16_t VddOn = 4;
    std::int16_t VddOff = 0;
    std::int16_t VppOn = 8;
    std::int16_t VppOff = 0;
    std::int16_t VppOn2 = 16;
    std::int16_t VppOff2 = 0;
    std::int16_t DataIn = 64;
    std::int16_t Dneg = 1;
    std::int16_t AutoAdjustment = 1;
    std::int16_t ProgDelay = 0;

    // Derived by ComposeLineStates and LookUpPort, never stored.
    std::uint16_t PortBase = 0;
    std::int16_t DataInZero = 0;
    std::uint8_t StateIdle = 0;
    std::uint8_t StateVdd = 0;
    std::uint8_t StateVddData = 0;
    std::uint8_t StateClk0Data0 = 0;
    std::uint8_t StateClk0Data1 = 0;
    std::uint8_t StateClk1Data0 = 0;
    std::uint8_t StateClk1Data1 = 0;
    // Programming voltage alone, clock and data low: the first and last state of a part entered
    // with the programming voltage before its supply.
    std::uint8_t StateVpp = 0;
};

extern HardwareProfile gHardware;
// The run enters programming by low voltage: the supply first, then PGM raised while the
// programming-voltage line is on, that line taking MCLR to Vdd (a programmer with a PGM line).
extern bool gLowVoltage;

// A ProgDelay that no settings file has given yet: the start-up measures one before it is used or
// written.
inline constexpr std::int16_t kProgDelayNotRead = INT16_MIN;

}  // namespace tolmak
