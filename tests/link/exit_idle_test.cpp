#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "link/line_driver.h"
#include "platform/exit_hooks.h"
#include "platform/printer_port.h"
#include "shell_core/failure_handler.h"
#include "shell_core/printer_ports.h"
#include "shell_core/settings.h"

namespace tolmak {
namespace {

// A port that appends every data byte to a file, with one system call, as a signal handler may.
class FileTracePort : public PrinterPort {
  public:
    explicit FileTracePort(int fd) : fd_(fd) {}
    void writeData(std::uint8_t value) override { static_cast<void>(::write(fd_, &value, 1)); }
    void writeDataFromSignal(std::uint8_t value) override { writeData(value); }
    std::uint8_t readStatus() override { return 0x7F; }
    void writeControl(std::uint8_t) override {}

  private:
    int fd_;
};

enum class Way { Exit, FatalFailure, UncaughtException, Signalled, BadWrite, Trap, Abort };

int gMarkerFd = -1;
// A later hook of the signal path: must come after the idle write.
void writeMarker() {
    const std::uint8_t marker = 0xEE;
    static_cast<void>(::write(gMarkerFd, &marker, 1));
}

struct Ending {
    std::vector<std::uint8_t> bytes;
    int status = 0;
};

// Runs a child that applies the programming voltage and then leaves by the given way.
Ending leaveBy(Way way, int signal) {
    char path[] = "/tmp/tolmak_exit_trace_XXXXXX";
    const int fd = mkstemp(path);
    int ready[2];
    if (fd < 0 || pipe(ready) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        clearExitHooks();
        setStartupDefaults();
        attachPrinterPort(1, std::make_unique<FileTracePort>(fd));
        InitPort();
        registerPortIdleExitHook();
        gMarkerFd = fd;
        registerExitHook(kExitRankTerminal, writeMarker);
        registerSignalSafeExitHook(kExitRankTerminal, writeMarker);
        installExitSignalHandlers();
        const rlimit noCore{0, 0};  // the crashes below need no core file
        setrlimit(RLIMIT_CORE, &noCore);
        writeLines(gHardware.StateClk0Data0);
        switch (way) {
            case Way::Exit:
                endProgram(0);
            case Way::FatalFailure:
                gShell.ErrorCount = 11;
                HandleFailure(kFailureInternal);
                break;
            case Way::UncaughtException: {
                std::thread([] { throw std::runtime_error("unexpected"); }).join();
                break;
            }
            case Way::BadWrite:
                *static_cast<volatile int*>(nullptr) = 1;
                break;
            case Way::Trap:
                __builtin_trap();
            case Way::Abort:
                std::abort();
            case Way::Signalled:
                static_cast<void>(::write(ready[1], "r", 1));
                for (;;) pause();
        }
        _exit(99);
    }
    close(ready[1]);
    if (signal != 0) {
        char c;
        if (::read(ready[0], &c, 1) == 1) kill(pid, signal);
    }
    Ending ending;
    waitpid(pid, &ending.status, 0);
    close(ready[0]);
    lseek(fd, 0, SEEK_SET);
    std::uint8_t byte;
    while (::read(fd, &byte, 1) == 1) ending.bytes.push_back(byte);
    close(fd);
    unlink(path);
    return ending;
}

struct WayCase {
    const char* what;
    Way way;
    int signal;    // sent to the child, 0 for none
    int exitCode;  // -1 when the child ends by a signal
    int endedBy;   // the signal that ends it
};

class EveryWayOut : public ::testing::TestWithParam<WayCase> {};

TEST_P(EveryWayOut, IdlesTheLinesBeforeAnythingElse) {
    const WayCase& c = GetParam();
    const Ending ending = leaveBy(c.way, c.signal);
    // Start-up idle and data 0, the programming voltage applied, then idle (written again by the
    // hook where the way out idled the lines itself first), then the later hook.
    std::vector<std::uint8_t> bytes = ending.bytes;
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    const std::vector<std::uint8_t> expected{3, 0, 15, 3, 0xEE};
    EXPECT_EQ(bytes, expected) << c.what;
    if (c.exitCode >= 0) {
        ASSERT_TRUE(WIFEXITED(ending.status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(ending.status), c.exitCode) << c.what;
    } else {
        ASSERT_TRUE(WIFSIGNALED(ending.status)) << c.what;
        EXPECT_EQ(WTERMSIG(ending.status), c.endedBy) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EveryWayOut,
    ::testing::Values(WayCase{"Exit", Way::Exit, 0, 0, 0},
                      WayCase{"FatalFailure", Way::FatalFailure, 0, 1, 0},
                      WayCase{"UncaughtException", Way::UncaughtException, 0, -1, SIGABRT},
                      WayCase{"SIGINT", Way::Signalled, SIGINT, -1, SIGINT},
                      WayCase{"SIGTERM", Way::Signalled, SIGTERM, -1, SIGTERM},
                      WayCase{"SIGHUP", Way::Signalled, SIGHUP, -1, SIGHUP},
                      WayCase{"SIGQUIT", Way::Signalled, SIGQUIT, -1, SIGQUIT},
                      WayCase{"SIGBUS", Way::Signalled, SIGBUS, -1, SIGBUS},
                      WayCase{"SIGFPE", Way::Signalled, SIGFPE, -1, SIGFPE},
                      WayCase{"BadWrite", Way::BadWrite, 0, -1, SIGSEGV},
                      WayCase{"Trap", Way::Trap, 0, -1, SIGILL},
                      WayCase{"Abort", Way::Abort, 0, -1, SIGABRT}),
    [](const ::testing::TestParamInfo<WayCase>& info) { return std::string(info.param.what); });

// The simulated programmer reports its last line states to TOLMAK_SIM_TRACE; a child holds the
// programming voltage on when the signal comes.
class SignalWithSimulatedProgrammer : public ::testing::TestWithParam<int> {};

TEST_P(SignalWithSimulatedProgrammer, LeavesTheLinesIdleAndEndsByTheSignal) {
    const int sig = GetParam();
    char path[] = "/tmp/tolmak_sim_report_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        setenv("TOLMAK_LPT1", "sim:pic16f84", 1);  // any case names the part
        setenv("TOLMAK_SIM_TRACE", path, 1);
        clearExitHooks();
        setStartupDefaults();
        gDevice.Name = "PIC16F84";
        setUpPrinterPorts();
        InitPort();
        installExitSignalHandlers();
        PowerUp();  // supply and programming voltage on
        static_cast<void>(::write(ready[1], "r", 1));
        for (;;) pause();
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string report(256, '\0');
    const int in = open(path, O_RDONLY);
    report.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(in, report.data(), 256))));
    close(in);
    unlink(path);
    // The lines idle now, and as the signal found them: supply and programming voltage on.
    EXPECT_EQ(report,
              "data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0\n"
              "signal: data=0F vdd=1 vpp=1 vpp2=0 clk=0 out=0\n")
        << strsignal(sig);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig);
    EXPECT_EQ(WTERMSIG(status), sig);
}

INSTANTIATE_TEST_SUITE_P(EverySignal, SignalWithSimulatedProgrammer,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS,
                                           SIGFPE, SIGILL, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace tolmak
