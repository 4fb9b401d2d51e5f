// What the Program and Verify commands cost on a simulated PIC16F84A with every word in use: on
// this machine's real clock, wall time against the waits the algorithm asks for and the share of
// a processor the process takes; on the virtual clock, the processor time of the whole command.
#include <benchmark/benchmark.h>

#include "command_run.h"
#include "link/hardware_profile.h"

namespace tolmak::bench {
namespace {

// The Program command (erase, program memory, data memory, each word verified as written, then
// the configuration word) and then the Verify command, on the real clock.
void BM_RealProgramAndVerifyPic16F84A(benchmark::State& state) {
    CountingRealClock clock;
    CommandSetUp setUp(&clock, "PIC16F84A");
    for (auto _ : state) {
        setUp.insertFreshPart();
        const Run program = runCommand(DeviceCommandId::Program, clock);
        const Run verify = runCommand(DeviceCommandId::Verify, clock);
        const double wall = program.wallNs + verify.wallNs;
        const double asked = program.askedNs + verify.askedNs;
        const double bitDelayNs = measuredBitDelayNs(clock);
        const double delays = bitDelaysIn(program.loopUnits + verify.loopUnits);
        state.counters["ok"] = program.ok && verify.ok;
        state.counters["ProgDelay"] = gHardware.ProgDelay;
        state.counters["wall_s"] = wall / 1e9;
        state.counters["waits_s"] = asked / 1e9;
        state.counters["wall/waits"] = wall / asked;
        state.counters["bit_delays"] = delays;
        state.counters["bit_delay_us"] = bitDelayNs / 1000;
        state.counters["bit_delay_s"] = delays * bitDelayNs / 1e9;
        state.counters["wall/(waits+delays)"] = wall / (asked + delays * bitDelayNs);
        state.counters["cpu/wall"] = (program.cpuNs + verify.cpuNs) / wall;
        state.counters["prog_wall/waits"] = program.wallNs / program.askedNs;
        state.counters["prog_cpu/wall"] = program.cpuNs / program.wallNs;
        state.counters["violations"] = static_cast<double>(setUp.violations());
        setUp.listViolations();
    }
}
BENCHMARK(BM_RealProgramAndVerifyPic16F84A)->Iterations(1)->Unit(benchmark::kSecond);

// The same two commands on the virtual clock: what the process itself spends on them.
void BM_VirtualProgramAndVerifyPic16F84A(benchmark::State& state) {
    CountingVirtualClock clock(1'000'000'000);
    CommandSetUp setUp(&clock, "PIC16F84A");
    for (auto _ : state) {
        state.PauseTiming();
        setUp.insertFreshPart();
        state.ResumeTiming();
        const Run program = runCommand(DeviceCommandId::Program, clock.loopUnits);
        const Run verify = runCommand(DeviceCommandId::Verify, clock.loopUnits);
        state.counters["ok"] = program.ok && verify.ok;
        state.counters["program_cpu_ms"] = program.cpuNs / 1e6;
        state.counters["verify_cpu_ms"] = verify.cpuNs / 1e6;
        state.counters["virtual_waits_s"] = (program.askedNs + verify.askedNs) / 1e9;
        state.counters["violations"] = static_cast<double>(setUp.violations());
    }
}
BENCHMARK(BM_VirtualProgramAndVerifyPic16F84A)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolmak::bench

BENCHMARK_MAIN();
