// Program and Verify of a whole PIC16F877A (8K words, 256 data bytes, eight words a write) beside
// the PIC16F877 (one word a write), on the simulated programmer. On this machine's real clock:
// wall time against the least the algorithm can take (the waits it asks for plus the bit delays
// it clocks), and the share of a processor the process takes. On the virtual clock: the
// processor time of the two commands.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "command_run.h"
#include "link/hardware_profile.h"
#include "link/serial_protocol.h"

namespace tolmak::bench {
namespace {

// The Program command (erase, program memory and data memory, verified as written, then the
// configuration word) and then the Verify command, on the real clock.
void BM_RealProgramAndVerify(benchmark::State& state, const char* part) {
    CountingRealClock clock;
    CommandSetUp setUp(&clock, part);
    for (auto _ : state) {
        setUp.insertFreshPart();
        const Run program = runCommand(DeviceCommandId::Program, clock);
        const Run verify = runCommand(DeviceCommandId::Verify, clock);
        const double wall = program.wallNs + verify.wallNs;
        const double asked = program.askedNs + verify.askedNs;
        const double bitDelayNs = measuredBitDelayNs(clock);
        const double delays = bitDelaysIn(program.loopUnits + verify.loopUnits);
        const double delaysNs = delays * bitDelayNs;
        const double cpu = program.cpuNs + verify.cpuNs;
        state.counters["ok"] = program.ok && verify.ok;
        state.counters["ProgDelay"] = gHardware.ProgDelay;
        state.counters["wall_s"] = wall / 1e9;
        state.counters["waits_s"] = asked / 1e9;
        state.counters["bit_delays"] = delays;
        state.counters["bit_delay_us"] = bitDelayNs / 1000;
        state.counters["bit_delay_s"] = delaysNs / 1e9;
        state.counters["wall/(waits+delays)"] = wall / (asked + delaysNs);
        state.counters["cpu/wall"] = cpu / wall;
        // The processor time beyond the spun bit delays, against the wall time: the waits' spun
        // tails, the port and the simulated part.
        state.counters["(cpu-delays)/wall"] = (cpu - delaysNs) / wall;
        state.counters["prog_wall_s"] = program.wallNs / 1e9;
        state.counters["prog_cpu/wall"] = program.cpuNs / program.wallNs;
        // The bit delays as they lasted in this run, a preemption in the middle of one included.
        const double spun = program.loopNs + verify.loopNs;
        state.counters["bit_delays_run_s"] = spun / 1e9;
        state.counters["wall/(waits+delays_run)"] = wall / (asked + spun);
        // The time the process was not on a processor: the waits' sleeps (all but their last
        // 0.3 ms) and the times a busy machine took it off.
        state.counters["off_cpu_s"] = (wall - cpu) / 1e9;
        state.counters["preempted"] = static_cast<double>(program.preempted + verify.preempted);
        state.counters["violations"] = static_cast<double>(setUp.violations());
        setUp.listViolations();
    }
}
BENCHMARK_CAPTURE(BM_RealProgramAndVerify, PIC16F877, "PIC16F877")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RealProgramAndVerify, PIC16F877A, "PIC16F877A")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The same two commands on the virtual clock: what the process itself spends on them. One more
// run, untimed, with the part's trace kept, counts the writes the part was asked for.
void BM_VirtualProgramAndVerify(benchmark::State& state, const char* part) {
    CountingVirtualClock clock(1'000'000'000);
    CommandSetUp setUp(&clock, part);
    for (auto _ : state) {
        state.PauseTiming();
        setUp.insertFreshPart();
        state.ResumeTiming();
        const std::uint64_t start = clock.nowNanoseconds();
        const Run program = runCommand(DeviceCommandId::Program, clock.loopUnits);
        const Run verify = runCommand(DeviceCommandId::Verify, clock.loopUnits);
        state.counters["ok"] = program.ok && verify.ok;
        state.counters["cpu_ms"] = (program.cpuNs + verify.cpuNs) / 1e6;
        state.counters["program_cpu_ms"] = program.cpuNs / 1e6;
        state.counters["verify_cpu_ms"] = verify.cpuNs / 1e6;
        state.counters["virtual_s"] = static_cast<double>(clock.nowNanoseconds() - start) / 1e9;
        state.counters["virtual_waits_s"] = (program.askedNs + verify.askedNs) / 1e9;
        state.counters["violations"] = static_cast<double>(setUp.violations());
    }
    setUp.insertFreshPart(true);
    runCommand(DeviceCommandId::Program, clock.loopUnits);
    state.counters["program_loads"] = static_cast<double>(setUp.received(kCmdLoadProgramData));
    state.counters["writes_begun"] = static_cast<double>(setUp.received(kCmdBeginProgramming) +
                                                         setUp.received(kCmdBeginProgrammingOnly));
    setUp.listViolations();
}
// The short run of CI (BENCH_SMOKE) runs each once.
const int kVirtualRuns = std::getenv("BENCH_SMOKE") ? 1 : 5;
BENCHMARK_CAPTURE(BM_VirtualProgramAndVerify, PIC16F877, "PIC16F877")
    ->Iterations(kVirtualRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VirtualProgramAndVerify, PIC16F877A, "PIC16F877A")
    ->Iterations(kVirtualRuns)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolmak::bench

BENCHMARK_MAIN();
