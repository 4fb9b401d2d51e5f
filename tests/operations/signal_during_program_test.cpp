#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "catalogue/device_catalogue.h"
#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "image/memory_image.h"
#include "link/hardware_profile.h"
#include "link/line_driver.h"
#include "operations/device_commands.h"
#include "operations/operation_frame.h"
#include "platform/clock.h"
#include "platform/exit_hooks.h"
#include "platform/own_path.h"
#include "platform/printer_port.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
#include "shell_core/settings.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {
namespace {

namespace fs = std::filesystem;

constexpr int kFirstSerial = 500;
constexpr const char* kIdleReport = "data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0\n";
// The word whose programming is the moment of a paused interruption, and what it is given.
constexpr std::uint32_t kPausedWord = 0x20;
constexpr std::uint16_t wordFor(std::uint32_t a) {
    return static_cast<std::uint16_t>(0x2000 + a);
}
// What the child tells the parent through its pipe.
constexpr char kProgramEnded = 'e';
constexpr char kPausedWithVpp = 'v';
constexpr char kPausedWithoutVpp = '0';

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The simulated programmer of the child, holding a PIC16F84A and reporting to the report file.
// With a pause asked, it stops the program at the moment the part has just taken the paused
// word in the Program after that many ended ones (after the erase that blanks it): it tells the
// parent whether the programming voltage is on, and waits there for the signal.
class WatchedProgrammer : public PrinterPort {
  public:
    WatchedProgrammer(int reportFd, int tell, int pauseAfter)
        : board_(activeClock()), tell_(tell), pauseAfter_(pauseAfter) {
        board_.setLineReport(reportFd);
        board_.insert(sim::makeKnownPart("PIC16F84A"));
    }
    void writeData(std::uint8_t value) override {
        board_.writeData(value);
        if (pauseAfter_ < 0 || programsEnded_ != pauseAfter_) return;
        const std::uint16_t word = board_.part()->programWord(kPausedWord);
        if (word == 0x3FFF) erased_ = true;
        if (!erased_ || word != wordFor(kPausedWord)) return;
        const char told = board_.lines().vpp ? kPausedWithVpp : kPausedWithoutVpp;
        static_cast<void>(::write(tell_, &told, 1));
        for (;;) pause();
    }
    std::uint8_t readStatus() override { return board_.readStatus(); }
    void writeControl(std::uint8_t value) override { board_.writeControl(value); }
    void writeDataFromSignal(std::uint8_t value) override { board_.writeDataFromSignal(value); }
    void programEnded() {
        ++programsEnded_;
        erased_ = false;
        static_cast<void>(::write(tell_, &kProgramEnded, 1));
    }

  private:
    sim::ProgrammerBoard board_;
    int tell_;
    int pauseAfter_;
    int programsEnded_ = 0;
    bool erased_ = false;
};

// The child: the program's folder with the catalogue, the settings file and SN.INI, the
// simulated programmer with a PIC16F84A on LPT1 over a virtual clock, and the Program command
// run again and again, each success storing the next serial number and told to the parent.
[[noreturn]] void programForever(const fs::path& folder, const std::string& report, int tell,
                                 int pauseAfter) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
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
    const int reportFd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto port = std::make_unique<WatchedProgrammer>(reportFd, tell, pauseAfter);
    WatchedProgrammer* programmer = port.get();
    attachPrinterPort(1, std::move(port));
    registerPortIdleExitHook();
    gHardware.ProgDelay = CalibrateDelay();
    InitPort();
    ClearBuffer();
    for (int a = 0; a < 128; ++a) SetProgramWord(a, wordFor(static_cast<std::uint32_t>(a)));
    ShowInsertPrompt = false;
    setWaitMode(WaitMode::Skip);
    installExitSignalHandlers();
    for (;;) {
        if (runDeviceCommand(DeviceCommandId::Program) != OpResult::Ok) _exit(3);
        programmer->programEnded();
    }
}

struct Interruption {
    int signal;
    int programsEnded;  // sent once that many Programs have ended...
    bool paused;        // ...and, paused, at the paused word of the next one; else anywhere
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

    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(told[0]);
        programForever(folder, report, told[1], c.paused ? c.programsEnded : -1);
    }
    close(told[1]);
    // The moment: that many Programs ended, and with a pause the child's word that it waits.
    int ended = 0;
    char said = 0;
    while (ended < c.programsEnded || (c.paused && said != kPausedWithVpp)) {
        ASSERT_EQ(::read(told[0], &said, 1), 1) << "the child ended before the moment";
        ASSERT_NE(said, kPausedWithoutVpp) << "paused without the programming voltage";
        if (said == kProgramEnded) ++ended;
    }
    kill(pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    close(told[0]);

    const std::string sig = sigabbrev_np(c.signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), c.signal) << sig;
    // The report: the lines idle now; a paused child had the supply and the programming voltage
    // on when the signal came; no rule broken.
    const std::string lines = fileText(report);
    const std::string idleThenSignal = std::string(kIdleReport) + "signal: data=";
    EXPECT_EQ(lines.rfind(idleThenSignal, 0), 0u) << sig << ": " << lines;
    if (c.paused) {
        EXPECT_EQ(lines.find(" vdd=1 vpp=1 "), idleThenSignal.size() + 2) << sig << ": " << lines;
    }
    EXPECT_EQ(lines.find("broken:"), std::string::npos) << sig << ": " << lines;
    EXPECT_EQ(fileText(folder / "TOLMAK.INI"), settings) << sig;
    // SN.INI holds one whole record: one number more for each Program that ended, and one more
    // for the Program the signal caught at a word, which reserved its number before it began (a
    // gap, never a number given twice).
    const std::string serial = fileText(folder / "SN.INI");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        serial, m, std::regex("SerialNumber= ([0-9]+) \r\nStartLocation= 1000 \r\nLenght= 2 \r\n")))
        << sig << ": " << serial;
    const int number = std::stoi(m[1]);
    if (c.paused) {
        EXPECT_EQ(number, kFirstSerial + c.programsEnded + 1) << sig;
    } else {
        EXPECT_GE(number, kFirstSerial + c.programsEnded) << sig;
        EXPECT_LE(number, kFirstSerial + c.programsEnded + 1) << sig;
    }
    // No temporary file is left: the signal path removes it. Beside them at most the lock file
    // of SN.INI, empty, when the signal came between its creation and its lock: the next bench
    // takes it as its lock.
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == "DEVICE.INI" || name == "TOLMAK.INI" || name == "SN.INI" || name == "lines.txt")
            continue;
        EXPECT_EQ(name, "SN.INI.lock") << sig;
        EXPECT_EQ(fileText(e.path()), "") << sig;
    }
    fs::remove_all(folder);
}

// Paused: in the first Program and in the second, at a word being programmed. Not paused: the
// signal lands wherever the third Program is when it comes (in a write of SN.INI at times).
INSTANTIATE_TEST_SUITE_P(
    ThreeSignalsAtThreeMoments, SignalDuringProgram,
    ::testing::Values(Interruption{SIGTERM, 0, true}, Interruption{SIGTERM, 1, true},
                      Interruption{SIGTERM, 2, false}, Interruption{SIGINT, 0, true},
                      Interruption{SIGINT, 1, true}, Interruption{SIGINT, 2, false},
                      Interruption{SIGHUP, 0, true}, Interruption{SIGHUP, 1, true},
                      Interruption{SIGHUP, 2, false}),
    [](const ::testing::TestParamInfo<Interruption>& info) {
        return std::string(sigabbrev_np(info.param.signal)) + "After" +
               std::to_string(info.param.programsEnded) + "Programs" +
               (info.param.paused ? "AtAWord" : "Anywhere");
    });

}  // namespace
}  // namespace tolmak
