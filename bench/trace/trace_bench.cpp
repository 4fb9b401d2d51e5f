// What the line trace costs a programming run: Program and Verify of a simulated PIC16F84A with
// every word in use, on the virtual clock (where nothing waits, so the trace's share is the
// largest it can be), with the simulated board bare and wrapped in the trace.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "link/line_trace.h"
#include "operations/device_commands.h"
#include "operations/operation_frame.h"
#include "platform/clock.h"
#include "platform/own_path.h"
#include "platform/printer_port.h"
#include "shell_core/message_box.h"
#include "shell_core/settings.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {
namespace {

namespace fs = std::filesystem;

double processCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return t.tv_sec * 1e9 + t.tv_usec * 1e3; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The program's folder with the shipped catalogue, the simulated programmer on LPT1 on a virtual
// clock and the PIC16F84A current with every program word and data byte of the image in use.
class TraceSetUp {
  public:
    TraceSetUp() : clock_(1'000'000'000) {
        folder_ = fs::temp_directory_path() / ("tolmak-trace-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(TOLMAK_SHIPPED_CATALOGUE, folder_ / "DEVICE.INI");
        previous_ = fs::current_path();
        fs::current_path(folder_);
        overrideExecutablePath(folder_ / "tolmak");
        gShell.SettingsPath = folder_ / "TOLMAK.INI";
        setActiveClock(&clock_);
        setStartupDefaults();
        resetSelectionState();
        gHardware.ProgDelay = CalibrateDelay();
        gDevice.Name = "PIC16F84A";
        SelectDevice(kSelectByName);
        ClearBuffer();
        for (int a = 0; a < gDevice.ProgramSize; ++a)
            SetProgramWord(a, static_cast<std::uint16_t>((a * 7919 + 1) % 0x3FFF));
        for (int a = 0; a < gDevice.DataSize; ++a)
            SetDataByte(a, static_cast<std::uint16_t>((a * 37 + 1) % 0xFF));
        gImage.DataPresent = true;
        ShowInsertPrompt = false;
        setWaitMode(WaitMode::Skip);
    }
    ~TraceSetUp() {
        releasePrinterPorts();
        setActiveClock(nullptr);
        overrideExecutablePath({});
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    // A fresh board with a blank part on LPT1, wrapped in a fresh trace (with the default size
    // limit) when asked.
    void freshPort(bool traced) {
        releasePrinterPorts();
        auto board = std::make_unique<sim::ProgrammerBoard>(clock_);
        board->insert(sim::makeKnownPart("PIC16F84A"));
        std::unique_ptr<PrinterPort> port = std::move(board);
        if (traced) {
            std::string error;
            std::shared_ptr<LineTrace> trace =
                LineTrace::open((folder_ / "lines.vcd").string(), kDefaultTraceLimitBytes, error);
            port = std::make_unique<TracingPort>(1, std::move(port), trace);
        }
        attachPrinterPort(1, std::move(port));
        InitPort();
    }
    std::uintmax_t traceBytes() const {
        std::error_code ec;
        return fs::file_size(folder_ / "lines.vcd", ec);
    }

  private:
    VirtualClock clock_;
    fs::path folder_, previous_;
};

void programAndVerify(benchmark::State& state, bool traced) {
    TraceSetUp setUp;
    double cpuNs = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        setUp.freshPort(traced);
        state.ResumeTiming();
        const double cpu0 = processCpuNs();
        shownMessages().clear();
        ok = ok && runDeviceCommand(DeviceCommandId::Program) == OpResult::Ok;
        ok = ok && runDeviceCommand(DeviceCommandId::Verify) == OpResult::Ok;
        // The trace is closed (the rest of its buffer written out) with the port, as at exit.
        releasePrinterPorts();
        cpuNs += processCpuNs() - cpu0;
    }
    state.counters["ok"] = ok;
    state.counters["cpu_ms"] = cpuNs / 1e6 / static_cast<double>(state.iterations());
    if (traced) state.counters["trace_MB"] = static_cast<double>(setUp.traceBytes()) / 1e6;
}

void BM_ProgramAndVerifyBare(benchmark::State& state) {
    programAndVerify(state, false);
}
void BM_ProgramAndVerifyTraced(benchmark::State& state) {
    programAndVerify(state, true);
}
BENCHMARK(BM_ProgramAndVerifyBare)->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramAndVerifyTraced)->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolmak

BENCHMARK_MAIN();
