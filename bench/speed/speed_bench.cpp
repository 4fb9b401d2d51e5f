// Program and Verify of a whole part on the simulated programmer after the speed check, against
// the chip's floor; and the same at the hardware profile's timing (no check), as it is today.
//
// The floor is the same two commands on a virtual clock on which every serial step lasts its
// documented minimum (the family's SerialTimes, no margin, no floor passes), every wait is what
// the algorithm asks (the write, erase and pulse times of the fact tables, and its fixed short
// waits), and every port access costs what one costs the simulated programmer on this machine's
// real clock (measured before). Wall time and processor time are of the real-clock run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "command_run.h"
#include "image/memory_image.h"
#include "link/protocol_timing.h"
#include "operations/speed_test.h"
#include "platform/clock.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak::bench {
namespace {

using Steady = std::chrono::steady_clock;

// What one port access costs the simulated programmer on the real clock: the median of 50 runs
// of 2000 writes that clock a part in programming mode.
double portAccessNs() {
    MonotonicClock clock;
    sim::ProgrammerBoard board(clock);
    board.setTraceKept(false);
    auto part = sim::makeKnownPart("PIC16F84A");
    part->setTraceKept(false);
    board.insert(std::move(part));
    board.writeData(0x04);
    board.writeData(0x0C);
    std::vector<double> each;
    for (int run = 0; run < 50; ++run) {
        const auto start = Steady::now();
        for (int i = 0; i < 1000; ++i) {
            board.writeData(0x0C);
            board.writeData(0x0E);
        }
        each.push_back(std::chrono::duration<double, std::nano>(Steady::now() - start).count() /
                       2000);
    }
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

// A virtual clock whose busy loops cost nothing and whose port accesses are counted.
class FloorClock : public VirtualClock {
  public:
    // It starts a second after the real clock's present: the protocol keeps the time of the last
    // frame from an earlier run, which must lie in this clock's past.
    explicit FloorClock(std::uint64_t accessNs)
        : VirtualClock(MonotonicClock().nowNanoseconds() + 1'000'000'000) {
        setPortAccessCost(accessNs);
        setLoopUnitCost(0);
    }
    void portAccess() override {
        ++accesses;
        VirtualClock::portAccess();
    }
    std::uint64_t accesses = 0;
};

// The first program words of the part in the socket as the image has them, so that the check
// reads a programmed part.
void programFirstWords(CommandSetUp& setUp) {
    sim::SimulatedPic* part = setUp.board().part();
    const int count = std::min(kSpeedTestWords, static_cast<int>(gDevice.ProgramSize));
    for (int a = 0; a < count; ++a)
        part->setProgramWord(static_cast<std::uint32_t>(a), GetProgramWord(a));
}

struct Timed {
    double wallNs = 0, cpuNs = 0;
    bool ok = false;
    std::size_t violations = 0;
};

Timed programAndVerify(CommandSetUp& setUp, CountingRealClock& clock) {
    setUp.insertFreshPart();
    const Run program = runCommand(DeviceCommandId::Program, clock);
    const Run verify = runCommand(DeviceCommandId::Verify, clock);
    setUp.listViolations();
    return {program.wallNs + verify.wallNs, program.cpuNs + verify.cpuNs, program.ok && verify.ok,
            setUp.violations()};
}

void BM_ProgramAndVerifyAgainstTheFloor(benchmark::State& state, const char* name) {
    const double accessNs = portAccessNs();
    for (auto _ : state) {
        // The floor, on the virtual clock.
        double floorNs = 0;
        std::uint64_t accesses = 0;
        bool floorOk = false;
        {
            FloorClock clock(static_cast<std::uint64_t>(accessNs + 0.5));
            CommandSetUp setUp(&clock, name);
            setProgrammerMargin(ProgrammerMargin{1, 0, 0, 0});
            setUp.insertFreshPart();
            std::uint64_t units = 0;
            const std::uint64_t start = clock.nowNanoseconds();
            floorOk = runCommand(DeviceCommandId::Program, units).ok &&
                      runCommand(DeviceCommandId::Verify, units).ok;
            floorNs = static_cast<double>(clock.nowNanoseconds() - start);
            accesses = clock.accesses;
            setProgrammerMargin(std::nullopt);
        }
        CountingRealClock clock;
        CommandSetUp setUp(&clock, name);
        // The speed check on a part that holds the image's first words, then the two commands
        // at its result.
        setUp.insertFreshPart();
        programFirstWords(setUp);
        const auto checkStart = Steady::now();
        const SpeedTestResult check = measureSpeed();
        const double checkNs =
            std::chrono::duration<double, std::nano>(Steady::now() - checkStart).count();
        const bool measured = check.outcome == SpeedTestResult::Outcome::Measured;
        if (measured) setProgrammerMargin(marginForMeasuredStep(check.fastestStepNs));
        const Timed fast = programAndVerify(setUp, clock);
        setProgrammerMargin(std::nullopt);
        state.counters["floor_s"] = floorNs / 1e9;
        state.counters["floor_ok"] = floorOk;
        state.counters["port_ns"] = accessNs;
        state.counters["accesses_M"] = static_cast<double>(accesses) / 1e6;
        state.counters["check_s"] = checkNs / 1e9;
        state.counters["step_ns"] = measured ? check.fastestStepNs : -1.0;
        state.counters["wall_s"] = fast.wallNs / 1e9;
        state.counters["wall/floor"] = fast.wallNs / floorNs;
        state.counters["cpu/wall"] = fast.cpuNs / fast.wallNs;
        state.counters["ok"] = fast.ok;
        state.counters["violations"] = static_cast<double>(fast.violations);
        // Today's timing, from ProgDelay, beside it (the PIC16F877 only on request: over 80 s).
        if (state.range(0) != 0) {
            const Timed today = programAndVerify(setUp, clock);
            state.counters["today_s"] = today.wallNs / 1e9;
            state.counters["today/floor"] = today.wallNs / floorNs;
            state.counters["today_cpu/wall"] = today.cpuNs / today.wallNs;
            state.counters["today_ok"] = today.ok;
            state.counters["today_violations"] = static_cast<double>(today.violations);
        }
    }
}

const bool kTodayForSlowParts = std::getenv("BENCH_TODAY_ALL") != nullptr;

BENCHMARK_CAPTURE(BM_ProgramAndVerifyAgainstTheFloor, PIC16F877A, "PIC16F877A")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerifyAgainstTheFloor, PIC16F84A, "PIC16F84A")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerifyAgainstTheFloor, PIC12F675, "PIC12F675")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerifyAgainstTheFloor, PIC16C74, "PIC16C74")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerifyAgainstTheFloor, PIC12C508, "PIC12C508")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramAndVerifyAgainstTheFloor, PIC16F877, "PIC16F877")
    ->Arg(kTodayForSlowParts ? 1 : 0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tolmak::bench

BENCHMARK_MAIN();
