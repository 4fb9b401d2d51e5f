// What the Program and Verify commands cost on a simulated PIC16F84A with every word in use: on
// this machine's real clock, wall time against the waits the algorithm asks for and the share of
// a processor the process takes; on the virtual clock, the processor time of the whole command.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "operations/device_commands.h"
#include "operations/operation_frame.h"
#include "platform/clock.h"
#include "platform/interval_timer.h"
#include "platform/own_path.h"
#include "platform/printer_port.h"
#include "shell_core/front_end.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"
#include "sim/simulated_pic.h"

namespace tolmak {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// The machine's clock, counting the bit delays' loop units it lets run.
class CountingRealClock : public MonotonicClock {
  public:
    bool busyLoop(std::uint64_t units) override {
        loopUnits += units;
        return false;
    }
    std::uint64_t loopUnits = 0;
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

double processCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return t.tv_sec * 1e9 + t.tv_usec * 1e3; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The program's folder with the shipped catalogue, the simulated programmer on LPT1 over the
// given clock, the bit delay calibrated against it and the PIC16F84A current, every program word
// and data byte of the image in use.
class CommandSetUp {
  public:
    explicit CommandSetUp(Clock* clock) {
        folder_ = fs::temp_directory_path() / ("tolmak-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(TOLMAK_SHIPPED_CATALOGUE, folder_ / "DEVICE.INI");
        previous_ = fs::current_path();
        fs::current_path(folder_);
        overrideExecutablePath(folder_ / "tolmak");
        gShell.SettingsPath = folder_ / "TOLMAK.INI";
        setActiveClock(clock);
        setStartupDefaults();
        resetSelectionState();
        gHardware.ProgDelay = CalibrateDelay();
        auto board = std::make_unique<sim::ProgrammerBoard>(activeClock());
        board_ = board.get();
        attachPrinterPort(1, std::move(board));
        gDevice.Name = "PIC16F84A";
        SelectDevice(kSelectByName);
        ClearBuffer();
        for (int a = 0; a < gDevice.ProgramSize; ++a)
            SetProgramWord(a, static_cast<std::uint16_t>((a * 7919 + 1) % 0x3FFF));
        for (int a = 0; a < gDevice.DataSize; ++a)
            SetDataByte(a, static_cast<std::uint16_t>((a * 37 + 1) % 0xFF));
        gImage.DataPresent = true;  // as a file with data records leaves it
        ShowInsertPrompt = false;
        setWaitMode(WaitMode::Skip);  // the messages' hold times are not the command's
        InitPort();
    }
    ~CommandSetUp() {
        releasePrinterPorts();
        setActiveClock(nullptr);
        overrideExecutablePath({});
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    // A fresh blank part in the socket.
    void insertBlankPart() {
        board_->insert(sim::makeKnownPart("PIC16F84A"));
        board_->clearTrace();
    }
    std::size_t violations() const { return board_->part()->violations().size(); }
    // The broken rules, each with how often and its worst case, on standard error.
    void listViolations() const {
        std::map<std::string, std::pair<int, const sim::TimingViolation*>> rules;
        for (const auto& v : board_->part()->violations()) {
            auto& [count, worst] = rules[v.rule];
            ++count;
            if (!worst || v.measured < worst->measured) worst = &v;
        }
        for (const auto& [rule, seen] : rules)
            std::fprintf(stderr, "broken %s: %d times, shortest %llu ns against %llu\n",
                         rule.c_str(), seen.first,
                         static_cast<unsigned long long>(seen.second->measured),
                         static_cast<unsigned long long>(seen.second->limit));
    }

  private:
    fs::path folder_, previous_;
    sim::ProgrammerBoard* board_ = nullptr;
};

struct Run {
    double wallNs = 0, cpuNs = 0, askedNs = 0;
    std::uint64_t loopUnits = 0;
    bool ok = false;
};

// The median of 200 timings of 100 bit delays each, per bit delay.
double measuredBitDelayNs(CountingRealClock& clock) {
    const std::uint64_t units = clock.loopUnits;
    std::vector<double> each;
    for (int batch = 0; batch < 200; ++batch) {
        const auto start = Steady::now();
        for (int i = 0; i < 100; ++i) BitDelay();
        each.push_back(std::chrono::duration<double, std::nano>(Steady::now() - start).count() /
                       100);
    }
    clock.loopUnits = units;
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

template <typename ClockType>
Run runCommand(DeviceCommandId id, ClockType& clock) {
    Run r;
    const std::uint64_t asked0 = askedWaitNanoseconds();
    const std::uint64_t units0 = clock.loopUnits;
    const double cpu0 = processCpuNs();
    const auto start = Steady::now();
    shownMessages().clear();
    r.ok = runDeviceCommand(id) == OpResult::Ok;
    r.wallNs = std::chrono::duration<double, std::nano>(Steady::now() - start).count();
    r.cpuNs = processCpuNs() - cpu0;
    r.askedNs = static_cast<double>(askedWaitNanoseconds() - asked0);
    r.loopUnits = clock.loopUnits - units0;
    if (!r.ok && !shownMessages().empty()) {
        const auto& m = shownMessages().back();
        fprintf(stderr, "command %d: %s / %s / %s\n", static_cast<int>(id), m.line1.c_str(),
                m.line2.c_str(), m.line3.c_str());
        if (!recordingFrontEnd().errorLists.empty())
            for (const auto& l : recordingFrontEnd().errorLists.back())
                fprintf(stderr, "  %s\n", l.c_str());
    }
    return r;
}

// The Program command (erase, program memory, data memory, each word verified as written, then
// the configuration word) and then the Verify command, on the real clock.
void BM_RealProgramAndVerifyPic16F84A(benchmark::State& state) {
    CountingRealClock clock;
    CommandSetUp setUp(&clock);
    for (auto _ : state) {
        setUp.insertBlankPart();
        const Run program = runCommand(DeviceCommandId::Program, clock);
        const Run verify = runCommand(DeviceCommandId::Verify, clock);
        const double wall = program.wallNs + verify.wallNs;
        const double asked = program.askedNs + verify.askedNs;
        const double bitDelayNs = measuredBitDelayNs(clock);
        const double delays = static_cast<double>(program.loopUnits + verify.loopUnits) /
                              (kUnitsPerBitDelayPass * gHardware.ProgDelay);
        state.counters["ok"] = program.ok && verify.ok;
        state.counters["ProgDelay"] = gHardware.ProgDelay;
        state.counters["wall_s"] = wall / 1e9;
        state.counters["waits_s"] = asked / 1e9;
        state.counters["wall/waits"] = wall / asked;
        state.counters["bit_delays"] = delays;
        state.counters["bit_delay_us"] = bitDelayNs / 1000;
        state.counters["bit_delay_s"] = delays * bitDelayNs / 1e9;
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
    CommandSetUp setUp(&clock);
    for (auto _ : state) {
        state.PauseTiming();
        setUp.insertBlankPart();
        state.ResumeTiming();
        const Run program = runCommand(DeviceCommandId::Program, clock);
        const Run verify = runCommand(DeviceCommandId::Verify, clock);
        state.counters["ok"] = program.ok && verify.ok;
        state.counters["program_cpu_ms"] = program.cpuNs / 1e6;
        state.counters["verify_cpu_ms"] = verify.cpuNs / 1e6;
        state.counters["virtual_waits_s"] = (program.askedNs + verify.askedNs) / 1e9;
        state.counters["violations"] = static_cast<double>(setUp.violations());
    }
}
BENCHMARK(BM_VirtualProgramAndVerifyPic16F84A)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolmak

BENCHMARK_MAIN();
