#pragma once
// Faults put into the simulated programmer from the options of a TOLMAK_LPTn value
// ("sim:PIC16F84A,weak=10,slow"): weak cells, read faults, a configuration word that does not
// take, write cycles at their longest, a stuck data line, an empty socket, a flash part that runs
// its program as soon as it is supplied.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/programmer_board.h"
#include "sim/simulated_pic.h"

namespace tolmak::sim {

struct PartFaults {
    std::vector<std::uint32_t> weakCells;  // weak=<hex address>
    struct ReadFault {
        std::uint32_t address;
        int bit;
        bool operator==(const ReadFault&) const = default;
    };
    std::vector<ReadFault> readFaults;  // flip=<hex address>[:<bit 0..13>], bit 0 when left out
    bool configWriteFails = false;      // fusefail
    double cycleFraction = 0;           // slow (1), or cycle=<0..100> per cent
    StuckLine stuck = StuckLine::None;  // stuck=low, stuck=high
    bool emptySocket = false;           // empty
    std::uint64_t edgeDelayNs = 0;      // edges=<ns>: a slow board, its lines that much late
    // intosc-nomclr: the part comes set to its internal oscillator with MCLR disabled.
    bool internalOscillatorNoMclr = false;
};

// Reads the comma-separated options; false (and `error` set) at the first one it does not know.
bool parsePartFaults(const std::string& options, PartFaults& faults, std::string& error);
// The most a board's edges can be late (edges=): a millisecond.
inline constexpr std::uint64_t kMaxEdgeDelayNs = 1'000'000;
// Puts the part's faults into it.
void applyPartFaults(SimulatedPic& part, const PartFaults& faults);

}  // namespace tolmak::sim
