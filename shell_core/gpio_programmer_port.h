#pragma once
// The programmer on GPIO lines behind the printer-port interface: each data byte the link writes
// is read with the hardware profile's wiring (which bit is Vdd, Vpp, Vpp1, clock and data out,
// and their polarity) and its lines are set on the pins of the pin map; the status register reads
// the data line on the profile's DataIn bit. So everything above the port sees the same port
// whether a printer port or GPIO lines serve it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gpio_port.h"
#include "platform/printer_port.h"
#include "shell_core/gpio_pins.h"

namespace tolmak {

struct HardwareProfile;

// The logical level of each output line of the map that a data byte asks for, by the profile's
// wiring; PGM is active with either programming-voltage line in a low-voltage run (gLowVoltage),
// inactive otherwise. A line the profile gives no bit is inactive.
std::array<bool, kGpioLineCount> gpioLevelsFor(std::uint8_t data, const HardwareProfile& profile);
// The status byte for a data line level: the DataIn bit as the profile's Dneg reads it, the other
// bits 0.
std::uint8_t gpioStatusFor(bool dataLine, const HardwareProfile& profile);

// Opens the chip's lines as the map gives; nothing, with the reason in error, when that fails.
std::unique_ptr<PrinterPort> openGpioProgrammerPort(const std::string& chipPath,
                                                    const GpioPinMap& map, std::string& error);

}  // namespace tolmak
