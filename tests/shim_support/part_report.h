#pragma once
// What a preloaded port shim reports of the simulated part in its socket when the program under
// test lets go of the port: the commands it took, the rules it saw broken and its first words, in
// the key=value lines the session tests read.
#include <cstdint>
#include <cstdio>

#include "sim/simulated_pic.h"

namespace tolmak::shim {

inline constexpr std::uint32_t kReportedWords = 8;

inline void writePartReport(std::FILE* out, const sim::SimulatedPic* part) {
    if (part == nullptr) {
        std::fprintf(out, "part=none\n");
        return;
    }
    int loads = 0, reads = 0;
    for (const sim::PicEvent& e : part->trace()) {
        loads += e.kind == sim::PicEvent::Kind::Load;
        reads += e.kind == sim::PicEvent::Kind::Read;
    }
    std::fprintf(out, "part=%s loads=%d reads=%d broken_rules=%zu\n", part->name().c_str(), loads,
                 reads, part->violations().size());
    if (!part->violations().empty())
        std::fprintf(out, "first_broken_rule=%s\n", part->violations().front().rule.c_str());
    std::fprintf(out, "program=");
    for (std::uint32_t a = 0; a < kReportedWords && a < part->programWords(); ++a)
        std::fprintf(out, "%s%04X", a ? " " : "", part->programWord(a));
    std::fprintf(out, "\nconfig=%04X\n", part->configWord());
}

}  // namespace tolmak::shim
