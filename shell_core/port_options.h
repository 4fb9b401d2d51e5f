#pragma once
// The values of TOLMAK_LPT1 to TOLMAK_LPT3 read as the backend each names: "sim" or
// "sim:<device name>", either with options after a comma ("sim,virtual", "sim:PIC16F84,weak=10"),
// "/dev/parportN", "io:<hex address>" and "gpio:/dev/gpiochipN" (a programmer on GPIO lines, wired
// as the pin map says). Pure functions of the text.
#include <cstdint>
#include <optional>
#include <string>

namespace tolmak {

struct PortChoice {
    enum class Kind { None, Simulated, Ppdev, DirectIo, Gpio };
    Kind kind = Kind::None;
    std::string device;         // the fixed simulated part, the ppdev node or the GPIO chip node
    std::uint16_t address = 0;  // the direct I/O base address
    std::string simOptions;     // the simulator's fault options after the first comma
    bool virtualClock = false;  // "virtual": the simulated programmer runs on the virtual clock
};

// The choice a variable's value names; nothing for a value that names none.
std::optional<PortChoice> parsePortChoice(const std::string& value);

// The text without the blanks and tabs at either end.
std::string trimmedValue(const std::string& text);

}  // namespace tolmak
