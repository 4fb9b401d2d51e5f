#include "shell_core/hardware_wiring.h"

namespace tolmak {

namespace {

struct LineValues {
    std::int16_t HardwareProfile::*on;
    std::int16_t HardwareProfile::*off;
};

// The output lines in the order of the dialog's columns.
constexpr std::array<LineValues, kOutputLines> kLines{{
    {&HardwareProfile::OutHi, &HardwareProfile::OutLo},
    {&HardwareProfile::ClkHi, &HardwareProfile::ClkLo},
    {&HardwareProfile::VddOn, &HardwareProfile::VddOff},
    {&HardwareProfile::VppOn, &HardwareProfile::VppOff},
    {&HardwareProfile::VppOn2, &HardwareProfile::VppOff2},
}};

}  // namespace

int highestBit(int value) {
    int bit = 0;
    while (value >= 2) {
        value /= 2;
        ++bit;
    }
    return bit;
}

WiringMarks decodeWiring(const HardwareProfile& profile) {
    WiringMarks marks;
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        const int on = profile.*kLines[i].on;
        // A line with no "on" bit is active low: its bit is the one of the "off" value.
        marks.neg[i] = on == 0;
        // A value above the port byte (set by hand in the settings file) shows no box.
        const int bit = highestBit(on != 0 ? on : profile.*kLines[i].off);
        marks.bit[i] = bit <= kLastDataBit ? bit : kNoBit;
    }
    const int status = highestBit(profile.DataIn);
    marks.dataInBit = status >= kFirstStatusBit ? status : -1;
    marks.dataInNeg = profile.Dneg == 1;
    return marks;
}

void applyWiring(const WiringMarks& marks, HardwareProfile& profile) {
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        profile.*kLines[i].on = 0;
        profile.*kLines[i].off = 0;
        if (marks.bit[i] < 0 || marks.bit[i] > kLastDataBit) continue;
        const auto value = static_cast<std::int16_t>(1 << marks.bit[i]);
        (marks.neg[i] ? profile.*kLines[i].off : profile.*kLines[i].on) = value;
    }
    profile.DataIn = marks.dataInBit >= kFirstStatusBit && marks.dataInBit <= kLastStatusBit
                         ? static_cast<std::int16_t>(1 << marks.dataInBit)
                         : 0;
    profile.Dneg = marks.dataInNeg ? 1 : 0;
}

}  // namespace tolmak
