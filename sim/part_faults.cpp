#include "sim/part_faults.h"

#include <sstream>
#include <string_view>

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

// A flag option takes no value.
template <typename Set>
bool flag(const std::string& value, PartFaults& faults, Set set) {
    if (!value.empty()) return false;
    set(faults);
    return true;
}

// "cycle=N": the part takes N % of the way from its typical to its longest cycle time.
bool cyclePercent(const std::string& value, PartFaults& faults) {
    constexpr int kAll = 100;
    if (value.empty() || value.size() > 3 ||
        value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) > kAll)
        return false;
    faults.cycleFraction = std::stoi(value) / static_cast<double>(kAll);
    return true;
}

// Each option by its key: true when its value is one it takes, and then applied.
struct FaultOption {
    std::string_view key;
    bool (*apply)(const std::string& value, PartFaults& faults);
};

constexpr FaultOption kFaultOptions[] = {
    {"weak",
     [](const std::string& value, PartFaults& faults) {
         std::uint32_t address = 0;
         if (!hexNumber(value, address)) return false;
         faults.weakCells.push_back(address);
         return true;
     }},
    {"flip",
     [](const std::string& value, PartFaults& faults) {
         PartFaults::ReadFault flip{};
         if (!readFault(value, flip)) return false;
         faults.readFaults.push_back(flip);
         return true;
     }},
    {"fusefail",
     [](const std::string& value, PartFaults& faults) {
         return flag(value, faults, [](PartFaults& f) { f.configWriteFails = true; });
     }},
    {"slow",
     [](const std::string& value, PartFaults& faults) {
         return flag(value, faults, [](PartFaults& f) { f.cycleFraction = 1; });
     }},
    {"cycle", cyclePercent},
    {"stuck",
     [](const std::string& value, PartFaults& faults) {
         if (value != "low" && value != "high") return false;
         faults.stuck = value == "low" ? StuckLine::Low : StuckLine::High;
         return true;
     }},
    {"edges",
     [](const std::string& value, PartFaults& faults) {
         // Seven digits at most: anything longer is past the limit (and might not fit).
         if (value.empty() || value.size() > 7 ||
             value.find_first_not_of("0123456789") != std::string::npos ||
             std::stoull(value) > kMaxEdgeDelayNs)
             return false;
         faults.edgeDelayNs = std::stoull(value);
         return true;
     }},
    {"empty",
     [](const std::string& value, PartFaults& faults) {
         return flag(value, faults, [](PartFaults& f) { f.emptySocket = true; });
     }},
    {"intosc-nomclr",
     [](const std::string& value, PartFaults& faults) {
         return flag(value, faults, [](PartFaults& f) { f.internalOscillatorNoMclr = true; });
     }},
};

bool applyOption(const std::string& key, const std::string& value, PartFaults& faults) {
    for (const FaultOption& option : kFaultOptions)
        if (option.key == key) return option.apply(value, faults);
    return false;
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
        if (!applyOption(key, value, faults)) {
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
