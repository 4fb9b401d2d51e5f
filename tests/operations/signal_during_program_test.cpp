#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "operations/device_commands.h"
#include "operations/operation_frame.h"
#include "platform/clock.h"
#include "platform/exit_hooks.h"
#include "platform/own_path.h"
#include "shell/message_box.h"
#include "shell/printer_ports.h"
#include "shell/settings.h"
#include "shell/startup.h"

namespace tolmak {
namespace {

namespace fs = std::filesystem;

constexpr int kFirstSerial = 500;
constexpr const char* kIdleReport = "data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0\n";

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child: the program's folder with the catalogue, the settings file and SN.INI, the
// simulated programmer with a PIC16F84A on LPT1 over a virtual clock, and the Program command
// run again and again, each success storing the next serial number.
[[noreturn]] void programForever(const fs::path& folder, const std::string& report, int ready) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    setenv("TOLMAK_LPT1", "sim:PIC16F84A", 1);
    setenv("TOLMAK_SIM_TRACE", report.c_str(), 1);
    clearExitHooks();
    fs::current_path(folder);
    overrideExecutablePath(folder / "tolmak");
    static VirtualClock clock(1'000'000'000);
    setActiveClock(&clock);
    setStartupDefaults();
    resetSelectionState();
    gShell.SettingsPath = folder / "TOLMAK.INI";
    ReadSettings();
    gDevice.Name = "PIC16F84A";
    SelectDevice(kSelectByName);
    setUpPrinterPorts();
    gHardware.ProgDelay = CalibrateDelay();
    InitPort();
    ClearBuffer();
    for (int a = 0; a < 128; ++a) SetProgramWord(a, static_cast<std::uint16_t>(0x2000 + a));
    ShowInsertPrompt = false;
    setWaitMode(WaitMode::Skip);
    installExitSignalHandlers();
    static_cast<void>(::write(ready, "r", 1));
    for (;;) runDeviceCommand(DeviceCommandId::Program);
}

struct Interruption {
    int signal;
    int afterMs;  // from the first command on
};

class SignalDuringProgram : public ::testing::TestWithParam<Interruption> {};

TEST_P(SignalDuringProgram, LeavesTheLinesIdleAndTheFilesWhole) {
    const Interruption c = GetParam();
    const fs::path folder =
        fs::temp_directory_path() / ("tolmak-signal-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(TOLMAK_SHIPPED_CATALOGUE, folder / "DEVICE.INI");
    gShell.SettingsPath = folder / "TOLMAK.INI";
    setStartupDefaults();
    WriteSettings();
    const std::string settings = fileText(folder / "TOLMAK.INI");
    ASSERT_FALSE(settings.empty());
    std::ofstream(folder / "SN.INI", std::ios::binary)
        << "SerialNumber= " << kFirstSerial << " \r\nStartLocation= 1000 \r\nLenght= 2 \r\n";
    const std::string report = (folder / "lines.txt").string();

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        programForever(folder, report, ready[1]);
    }
    close(ready[1]);
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    kill(pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);

    const std::string sig = sigabbrev_np(c.signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), c.signal) << sig;
    EXPECT_EQ(fileText(report), kIdleReport) << sig;
    EXPECT_EQ(fileText(folder / "TOLMAK.INI"), settings) << sig;
    // SN.INI holds one whole record: the first number, or a later one once a Program succeeded.
    const std::string serial = fileText(folder / "SN.INI");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        serial, m, std::regex("SerialNumber= ([0-9]+) \r\nStartLocation= 1000 \r\nLenght= 2 \r\n")))
        << sig << ": " << serial;
    EXPECT_GT(std::stoi(m[1]), kFirstSerial) << sig << ": the signal came before any Program ended";
    // Beside them at most the new SN.INI that the signal caught before its rename.
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == "DEVICE.INI" || name == "TOLMAK.INI" || name == "SN.INI" || name == "lines.txt")
            continue;
        EXPECT_EQ(name, "SN.INI.~" + std::to_string(pid)) << sig;
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(ThreeSignalsAtThreeMoments, SignalDuringProgram,
                         ::testing::Values(Interruption{SIGTERM, 150}, Interruption{SIGTERM, 233},
                                           Interruption{SIGTERM, 311}, Interruption{SIGINT, 150},
                                           Interruption{SIGINT, 233}, Interruption{SIGINT, 311},
                                           Interruption{SIGHUP, 150}, Interruption{SIGHUP, 233},
                                           Interruption{SIGHUP, 311}),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                             return std::string(sigabbrev_np(info.param.signal)) + "After" +
                                    std::to_string(info.param.afterMs) + "ms";
                         });

}  // namespace
}  // namespace tolmak
