// The Program command of the full-screen program (the F4 handler, with the recorder as front end,
// so that nothing is drawn and nothing waits for a key) on the simulated programmer on the real
// clock: the time to set beside a whole `tolmak --program` process for the same image.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "image/hex_reader.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "operations/command_options.h"
#include "operations/device_commands.h"
#include "operations/file_commands.h"
#include "operations/operation_frame.h"
#include "platform/clock.h"
#include "platform/own_path.h"
#include "shell_core/front_end.h"
#include "shell_core/printer_ports.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

void BM_ProgramCommandFullPic16f84a(benchmark::State& state) {
    const char* image = std::getenv("TOLMAK_BENCH_IMAGE");
    if (image == nullptr) {
        state.SkipWithError("TOLMAK_BENCH_IMAGE names no image");
        return;
    }
    setActiveClock(nullptr);
    overrideExecutablePath(std::filesystem::path(TOLMAK_BUILD_DIR) / "tolmak");
    gShell.SettingsPath = std::filesystem::temp_directory_path() / "TOLMAK-BENCH-UNUSED.INI";
    gHardware.ProgDelay = CalibrateDelay();
    setStartupDefaults();
    gSettings.SaveOnExit = 0;
    gCommandOptions.SerialNumbers = false;  // as batch mode without --serial
    gDevice.Name = "PIC16F84A";
    SelectDevice(kSelectByName);
    setenv("TOLMAK_LPT1", "sim", 1);
    setUpPrinterPorts();
    InitPort();
    RecordingFrontEnd recorder;
    FrontEndScope scope(recorder);
    openProgramFileNamed(image, 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ProgramCommand();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ProgramCommandFullPic16f84a)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
}  // namespace tolmak

BENCHMARK_MAIN();
