// How the programmer link's waits behave on this machine's real clock, and what a full read of a
// simulated PIC16F84 costs on the virtual clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "platform/clock.h"
#include "platform/interval_timer.h"
#include "platform/printer_port.h"
#include "sim/eprom_pic.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {
namespace {

using Steady = std::chrono::steady_clock;

double fineNs(int n) {
    return timerStepsToNanoseconds(2.0 * n);
}
double coarseNs(int n) {
    return timerStepsToNanoseconds(2200.0 * n);
}

// Runs the wait once per iteration and reports how much longer than asked it took.
template <typename Wait>
void overshoot(benchmark::State& state, double askedNs, Wait wait) {
    setActiveClock(nullptr);
    std::vector<double> over;
    for (auto _ : state) {
        const auto start = Steady::now();
        wait();
        const auto end = Steady::now();
        over.push_back(std::chrono::duration<double, std::nano>(end - start).count() - askedNs);
    }
    std::sort(over.begin(), over.end());
    state.counters["asked_us"] = askedNs / 1000;
    state.counters["min_over_us"] = over.front() / 1000;
    state.counters["median_over_us"] = over[over.size() / 2] / 1000;
    state.counters["worst_over_us"] = over.back() / 1000;
}

void BM_FineWait(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    overshoot(state, fineNs(n), [n] { FineWait(n); });
}
BENCHMARK(BM_FineWait)->Arg(1)->Arg(10)->Arg(110)->Iterations(20000);
BENCHMARK(BM_FineWait)->Arg(3200)->Iterations(1000);

void BM_CoarseWait(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    overshoot(state, coarseNs(n), [n] { CoarseWait(n); });
}
BENCHMARK(BM_CoarseWait)->Arg(1)->Iterations(2000);
BENCHMARK(BM_CoarseWait)->Arg(10)->Iterations(300);

// The bit delay after a fresh calibration, against the 12 timer steps (about 5 us) it aims at.
void BM_BitDelayAfterCalibration(benchmark::State& state) {
    setActiveClock(nullptr);
    gHardware.ProgDelay = CalibrateDelay();
    constexpr int kBatch = 100;
    std::vector<double> each;
    for (auto _ : state) {
        const auto start = Steady::now();
        for (int i = 0; i < kBatch; ++i) BitDelay();
        each.push_back(std::chrono::duration<double, std::nano>(Steady::now() - start).count() /
                       kBatch);
    }
    std::sort(each.begin(), each.end());
    state.counters["ProgDelay"] = gHardware.ProgDelay;
    state.counters["aim_us"] = timerStepsToNanoseconds(12) / 1000;
    state.counters["median_us"] = each[each.size() / 2] / 1000;
    state.counters["worst_us"] = each.back() / 1000;
}
BENCHMARK(BM_BitDelayAfterCalibration)->Iterations(2000);

// A virtual clock that counts what advanced it.
class CountingClock : public VirtualClock {
  public:
    using VirtualClock::VirtualClock;
    void portAccess() override {
        VirtualClock::portAccess();
        ++accesses;
    }
    bool busyLoop(std::uint64_t units) override {
        loopUnits += units;
        return VirtualClock::busyLoop(units);
    }
    std::uint64_t accesses = 0, loopUnits = 0;
};

// The device read: program memory, data memory and the configuration area, built from the
// protocol's primitives as the read operation drives them.
void readPic16F84() {
    PowerUp();
    for (int a = 0; a < 1024; ++a) {
        SendCommand(kCmdReadProgramData);
        FineWait(1);
        benchmark::DoNotOptimize(ReadWord());
        SendCommand(kCmdIncrementAddress);
    }
    for (int a = 0; a < 64; ++a) {
        SendCommand(kCmdReadDataMemory);
        benchmark::DoNotOptimize(ReadWord());
        SendCommand(kCmdIncrementAddress);
    }
    SendCommand(kCmdLoadConfiguration);
    LoadWord(0x3FFF);
    FineWait(50);
    for (int k = 0; k < 8; ++k) {
        if (k < 4 || k == 7) {
            SendCommand(kCmdReadProgramData);
            benchmark::DoNotOptimize(ReadWord());
        }
        SendCommand(kCmdIncrementAddress);
    }
    PowerDown();
}

// The simulated programmer on LPT1 over the given virtual clock, the bit delay calibrated against
// that clock and the port set up for the named device, as start-up leaves it.
sim::ProgrammerBoard* setUpVirtualBench(VirtualClock& clock, const std::string& device) {
    setActiveClock(&clock);
    setStartupDefaults();
    gHardware.ProgDelay = CalibrateDelay();
    auto board = std::make_unique<sim::ProgrammerBoard>(clock);
    sim::ProgrammerBoard* b = board.get();
    attachPrinterPort(1, std::move(board));
    gDevice.Name = device;
    gDevice.ParityMode = false;
    InitPort();
    return b;
}

void BM_VirtualReadPic16F84(benchmark::State& state) {
    CountingClock clock(1'000'000'000);
    sim::ProgrammerBoard* b = setUpVirtualBench(clock, "PIC16F84");
    std::uint64_t virtualNs = 0, accesses = 0, loopUnits = 0;
    std::size_t violations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto part = sim::makeKnownPart("PIC16F84");
        for (std::uint32_t a = 0; a < 1024; ++a) part->setProgramWord(a, (a * 7919u) & 0x3FFF);
        b->insert(std::move(part));
        b->clearTrace();
        clock.accesses = clock.loopUnits = 0;
        const std::uint64_t start = clock.nowNanoseconds();
        state.ResumeTiming();
        readPic16F84();
        state.PauseTiming();
        virtualNs = clock.nowNanoseconds() - start;
        accesses = clock.accesses;
        loopUnits = clock.loopUnits;
        violations = b->part()->violations().size();
        state.ResumeTiming();
    }
    // The waits the read asks for: power-up and power-down, one fine unit per program word and
    // fifty before the configuration area.
    const double waits = fineNs(3200) + coarseNs(7) + 1024 * fineNs(1) + fineNs(50) + coarseNs(15);
    state.counters["ProgDelay"] = gHardware.ProgDelay;
    state.counters["virtual_ms"] = virtualNs / 1e6;
    state.counters["asked_waits_ms"] = waits / 1e6;
    state.counters["bit_delays_ms"] = loopUnits * clock.loopUnitCost() / 1e6;
    state.counters["port_accesses"] = static_cast<double>(accesses);
    state.counters["violations"] = static_cast<double>(violations);
    releasePrinterPorts();
    setActiveClock(nullptr);
}
BENCHMARK(BM_VirtualReadPic16F84)->Unit(benchmark::kMillisecond)->Iterations(20);

// The programming pulse of one ProgramWord as an EPROM part measures it (from the latch of begin
// programming to the latch of end programming), on the virtual clock.
void BM_VirtualProgramWordPulse(benchmark::State& state) {
    VirtualClock clock(1'000'000'000);
    sim::ProgrammerBoard* b = setUpVirtualBench(clock, "PIC16C71");
    b->insert(sim::makeKnownPart("PIC16C71"));
    PowerUp();
    for (auto _ : state) ProgramWord(0x1234);
    PowerDown();
    const auto& pulses = dynamic_cast<const sim::EpromPic&>(*b->part()).pulses();
    state.counters["ProgDelay"] = gHardware.ProgDelay;
    state.counters["wait_us"] = fineNs(110) / 1000;
    state.counters["pulse_us"] = pulses.empty() ? 0 : pulses.back().lengthNs / 1000.0;
    releasePrinterPorts();
    setActiveClock(nullptr);
}
BENCHMARK(BM_VirtualProgramWordPulse)->Iterations(10);

}  // namespace
}  // namespace tolmak

BENCHMARK_MAIN();
