#include "shell_core/port_options.h"

#include <sstream>

#include "sim/part_faults.h"

namespace tolmak {

namespace {

// The option of a simulated port that puts it on the virtual clock; the simulator's own fault
// options are the others.
constexpr const char* kVirtualClockOption = "virtual";
constexpr const char* kSimPrefix = "sim";
constexpr const char* kSimPartPrefix = "sim:";
constexpr const char* kParportPrefix = "/dev/parport";
constexpr const char* kIoPrefix = "io:";
constexpr const char* kGpioPrefix = "gpio:";
constexpr const char* kGpioChipPrefix = "/dev/gpiochip";
// "io:" and at most four hex digits.
constexpr std::size_t kIoValueMaxLength = 7;
// The highest base address that leaves room for the status and control registers after it.
constexpr unsigned long kIoAddressMax = 0xFFFD;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Takes the simulator's options off a "sim..." value ("sim,slow", "sim:PIC16F84,weak=10",
// "sim,virtual,flip=3") into the choice, leaving the value before the first comma. False when the
// simulator rejects its options.
bool takeSimOptions(std::string& value, PortChoice& choice) {
    const auto comma = value.find(',');
    if (!startsWith(value, kSimPrefix) || comma == std::string::npos) return true;
    std::stringstream options(value.substr(comma + 1));
    value = trimmedValue(value.substr(0, comma));
    for (std::string option; std::getline(options, option, ',');) {
        if (option == kVirtualClockOption) {
            choice.virtualClock = true;
        } else if (!option.empty()) {
            choice.simOptions += (choice.simOptions.empty() ? "" : ",") + option;
        }
    }
    sim::PartFaults faults;
    std::string error;
    return sim::parsePartFaults(choice.simOptions, faults, error);
}

bool isParportNode(const std::string& value) {
    const std::size_t digits = std::string(kParportPrefix).size();
    return startsWith(value, kParportPrefix) && value.size() > digits &&
           value.find_first_not_of("0123456789", digits) == std::string::npos;
}

// The chip node of a "gpio:/dev/gpiochipN" value; nothing for another value.
std::optional<std::string> gpioChip(const std::string& value) {
    if (!startsWith(value, kGpioPrefix)) return std::nullopt;
    const std::string node = value.substr(std::string(kGpioPrefix).size());
    const std::size_t digits = std::string(kGpioChipPrefix).size();
    if (!startsWith(node, kGpioChipPrefix) || node.size() <= digits ||
        node.find_first_not_of("0123456789", digits) != std::string::npos)
        return std::nullopt;
    return node;
}

// The base address of an "io:<hex>" value; nothing when the digits are not hex or the address
// is out of range.
std::optional<std::uint16_t> ioAddress(const std::string& value) {
    const std::size_t prefix = std::string(kIoPrefix).size();
    if (!startsWith(value, kIoPrefix) || value.size() <= prefix || value.size() > kIoValueMaxLength)
        return std::nullopt;
    const std::string digits = value.substr(prefix);
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    const unsigned long address = std::stoul(digits, nullptr, 16);
    if (address == 0 || address > kIoAddressMax) return std::nullopt;
    return static_cast<std::uint16_t>(address);
}

}  // namespace

std::string trimmedValue(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<PortChoice> parsePortChoice(const std::string& raw) {
    std::string value = trimmedValue(raw);
    PortChoice choice;
    if (!takeSimOptions(value, choice)) return std::nullopt;
    const std::size_t partAt = std::string(kSimPartPrefix).size();
    if (value == kSimPrefix) {
        choice.kind = PortChoice::Kind::Simulated;
    } else if (startsWith(value, kSimPartPrefix) && value.size() > partAt) {
        choice.kind = PortChoice::Kind::Simulated;
        choice.device = trimmedValue(value.substr(partAt));
    } else if (isParportNode(value)) {
        choice.kind = PortChoice::Kind::Ppdev;
        choice.device = value;
    } else if (const auto chip = gpioChip(value)) {
        choice.kind = PortChoice::Kind::Gpio;
        choice.device = *chip;
    } else if (const auto address = ioAddress(value)) {
        choice.kind = PortChoice::Kind::DirectIo;
        choice.address = *address;
    } else {
        return std::nullopt;
    }
    return choice;
}

}  // namespace tolmak
