#pragma once
// A test bench: the simulated programmer on LPT1, everything on a virtual clock, the records at
// their start-up defaults and the bit delay calibrated against that clock.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "platform/clock.h"
#include "platform/printer_port.h"
#include "shell_core/message_box.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"
#include "sim/simulated_pic.h"

namespace tolmak::testing {

// Nanoseconds of a number of fine or coarse units.
inline double fineUnitsNs(int n) {
    return n * 2 * 1e9 / 2 / 1193182.0;
}
inline double coarseUnitsNs(int n) {
    return n * 2200 * 1e9 / 2 / 1193182.0;
}

// The timing rules a simulated part saw broken, in order.
inline std::vector<std::string> rulesOf(const sim::SimulatedPic& part) {
    std::vector<std::string> rules;
    for (const auto& v : part.violations()) rules.push_back(v.rule);
    return rules;
}

// Whether the part's trace holds an event with this text.
inline bool noted(const sim::SimulatedPic& part, const std::string& text) {
    return std::any_of(part.trace().begin(), part.trace().end(),
                       [&](const sim::PicEvent& e) { return e.text == text; });
}

class SimBench {
  public:
    // Starts on a second boundary so that every run sees the same counter readings.
    explicit SimBench(sim::BoardWiring wiring = {}, std::uint64_t startNs = 1'000'000'000)
        : clock_(startNs) {
        setActiveClock(&clock_);
        setStartupDefaults();
        gHardware.ProgDelay = CalibrateDelay();
        auto board = std::make_unique<sim::ProgrammerBoard>(clock_, wiring);
        board_ = board.get();
        attachPrinterPort(1, std::move(board));
        shownMessages().clear();
    }
    ~SimBench() {
        releasePrinterPorts();
        setActiveClock(nullptr);
    }
    SimBench(const SimBench&) = delete;
    SimBench& operator=(const SimBench&) = delete;

    VirtualClock& clock() { return clock_; }
    sim::ProgrammerBoard& board() { return *board_; }

    // Puts a fresh part of the simulator's table into the socket and makes the device current
    // with the fields the line driver and the protocol read.
    template <typename Part = sim::SimulatedPic>
    Part& insert(const std::string& name) {
        auto part = sim::makeKnownPart(name);
        Part* typed = dynamic_cast<Part*>(part.get());
        board_->insert(std::move(part));
        gDevice.Name = name;
        gDevice.ParityMode = typed && typed->hasParity();
        return *typed;
    }
    // The port set up for the current device, as start-up leaves it.
    void initPort() {
        InitPort();
        shownMessages().clear();
    }

  private:
    VirtualClock clock_;
    sim::ProgrammerBoard* board_ = nullptr;
};

}  // namespace tolmak::testing
