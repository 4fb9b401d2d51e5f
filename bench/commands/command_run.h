#pragma once
// What the command benchmarks share: clocks that count the bit delays' loop units, the program's
// folder with the shipped catalogue and the simulated programmer on LPT1, a part chosen and its
// whole memory in use, and one device command timed by wall clock, processor time and the waits
// the algorithm asked for.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "operations/device_commands.h"
#include "platform/clock.h"

namespace tolmak::sim {
class ProgrammerBoard;
}

namespace tolmak::bench {

// The machine's clock, counting the bit delays' loop units it lets run and the time they took: a
// loop starts when the clock is told of it and has ended by the next port access or sleep.
class CountingRealClock : public MonotonicClock {
  public:
    bool busyLoop(std::uint64_t units) override {
        loopUnits += units;
        loopStartNs_ = nowNanoseconds();
        return false;
    }
    void portAccess() override { endLoop(); }
    bool sleep(std::uint64_t /*ns*/) override {
        endLoop();
        return false;
    }
    void endLoop() {
        if (loopStartNs_ == 0) return;
        loopNs += nowNanoseconds() - loopStartNs_;
        loopStartNs_ = 0;
    }
    std::uint64_t loopUnits = 0;
    std::uint64_t loopNs = 0;

  private:
    std::uint64_t loopStartNs_ = 0;
};

// A virtual clock that counts the loop units it stood in for.
class CountingVirtualClock : public VirtualClock {
  public:
    using VirtualClock::VirtualClock;
    bool busyLoop(std::uint64_t units) override {
        loopUnits += units;
        return VirtualClock::busyLoop(units);
    }
    std::uint64_t loopUnits = 0;
};

// User plus system time of the process so far.
double processCpuNs();
// How often the process has been taken off the processor against its will so far.
long involuntarySwitches();

// The program's folder with the shipped catalogue, the simulated programmer on LPT1 over the
// given clock, the bit delay calibrated against it (or BENCH_PROG_DELAY's pass count) and the part
// current, every program word and data byte of the image in use.
class CommandSetUp {
  public:
    CommandSetUp(Clock* clock, const std::string& part);
    ~CommandSetUp();
    CommandSetUp(const CommandSetUp&) = delete;
    CommandSetUp& operator=(const CommandSetUp&) = delete;

    // A fresh part as it leaves the factory in the socket. Neither the board nor the part keeps a
    // trace, as in the program run without TOLMAK_SIM_TRACE, unless asked: the part's trace then
    // tells how often it received a command.
    void insertFreshPart(bool partTraceKept = false);
    std::size_t received(int command) const;
    std::size_t violations() const;
    // The broken rules, each with how often and its worst case, on standard error.
    void listViolations() const;
    sim::ProgrammerBoard& board() { return *board_; }

  private:
    std::string part_;
    std::filesystem::path folder_, previous_;
    sim::ProgrammerBoard* board_ = nullptr;
};

struct Run {
    double wallNs = 0, cpuNs = 0, askedNs = 0;
    std::uint64_t loopUnits = 0;
    double loopNs = 0;   // the time the loops took, where the clock measures it
    long preempted = 0;  // involuntary context switches
    bool ok = false;
};

// One device command on the current part; a failure's message goes to standard error.
Run runCommand(DeviceCommandId id, std::uint64_t& loopUnits);
Run runCommand(DeviceCommandId id, CountingRealClock& clock);

// The median length of one bit delay on the real clock (200 timings of 100 each); the clock's
// counts are left as they were.
double measuredBitDelayNs(CountingRealClock& clock);

// Bit delays that a count of loop units stands for at the current ProgDelay.
double bitDelaysIn(std::uint64_t loopUnits);

}  // namespace tolmak::bench
