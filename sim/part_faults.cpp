#include "sim/part_faults.h"

#include <sstream>

namespace tolmak::sim {

namespace {

bool hexNumber(const std::string& text, std::uint32_t& out) {
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
    // Eight digits at most: a longer number is not an address of any part (and would not fit).
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    out = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    return true;
}

// "ADDRESS" or "ADDRESS:BIT", the bit in decimal from 0 to 13.
bool readFault(const std::string& text, PartFaults::ReadFault& out) {
    const auto colon = text.find(':');
    if (!hexNumber(text.substr(0, colon), out.address)) return false;
    out.bit = 0;
    if (colon == std::string::npos) return true;
    const std::string bit = text.substr(colon + 1);
    constexpr int kHighestBit = 13;
    if (bit.empty() || bit.size() > 2 || bit.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out.bit = std::stoi(bit);
    return out.bit <= kHighestBit;
}

}  // namespace

bool parsePartFaults(const std::string& options, PartFaults& faults, std::string& error) {
    std::stringstream in(options);
    std::string option;
    while (std::getline(in, option, ',')) {
        if (option.empty()) continue;
        const auto eq = option.find('=');
        const std::string key = option.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
        std::uint32_t address = 0;
        PartFaults::ReadFault flip{};
        if (key == "weak" && hexNumber(value, address)) {
            faults.weakCells.push_back(address);
        } else if (key == "flip" && readFault(value, flip)) {
            faults.readFaults.push_back(flip);
        } else if (key == "fusefail" && value.empty()) {
            faults.configWriteFails = true;
        } else if (key == "slow" && value.empty()) {
            faults.cycleFraction = 1;
        } else if (key == "cycle" && !value.empty() && value.size() <= 3 &&
                   value.find_first_not_of("0123456789") == std::string::npos &&
                   std::stoi(value) <= 100) {
            faults.cycleFraction = std::stoi(value) / 100.0;
        } else if (key == "stuck" && (value == "low" || value == "high")) {
            faults.stuck = value == "low" ? StuckLine::Low : StuckLine::High;
        } else if (key == "edges" && !value.empty() && value.size() <= 7 &&
                   value.find_first_not_of("0123456789") == std::string::npos &&
                   std::stoull(value) <= kMaxEdgeDelayNs) {
            faults.edgeDelayNs = std::stoull(value);
        } else if (key == "empty" && value.empty()) {
            faults.emptySocket = true;
        } else if (key == "intosc-nomclr" && value.empty()) {
            faults.internalOscillatorNoMclr = true;
        } else {
            error = "unknown simulator option \"" + option + "\"";
            return false;
        }
    }
    return true;
}

void applyPartFaults(SimulatedPic& part, const PartFaults& faults) {
    for (std::uint32_t a : faults.weakCells) part.setWeakCell(a);
    for (const PartFaults::ReadFault& f : faults.readFaults) part.addReadFault(f.address, f.bit);
    part.setConfigWriteFails(faults.configWriteFails);
    part.setCycleFraction(faults.cycleFraction);
    if (faults.internalOscillatorNoMclr) part.setInternalOscillatorNoMclr();
}

}  // namespace tolmak::sim
