#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "link/line_driver.h"
#include "platform/exit_hooks.h"
#include "platform/printer_port.h"
#include "shell/failure_handler.h"
#include "shell/settings.h"
#include "shell/startup.h"

namespace tolmak {
namespace {

// A port that appends every data byte to a file, with one system call, as a signal handler may.
class FileTracePort : public PrinterPort {
  public:
    explicit FileTracePort(int fd) : fd_(fd) {}
    void writeData(std::uint8_t value) override { static_cast<void>(::write(fd_, &value, 1)); }
    std::uint8_t readStatus() override { return 0x7F; }
    void writeControl(std::uint8_t) override {}

  private:
    int fd_;
};

enum class Way { Exit, FatalFailure, UncaughtException, Interrupt, Terminate, HangUp };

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
        registerExitHook(kExitRankTerminal, [fd] {
            const std::uint8_t marker = 0xEE;  // a later hook: must come after the idle write
            static_cast<void>(::write(fd, &marker, 1));
        });
        installExitSignalHandlers();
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
            default:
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

INSTANTIATE_TEST_SUITE_P(Ways, EveryWayOut,
                         ::testing::Values(WayCase{"exit", Way::Exit, 0, 0, 0},
                                           WayCase{"fatal failure", Way::FatalFailure, 0, 1, 0},
                                           WayCase{"uncaught exception", Way::UncaughtException, 0,
                                                   -1, SIGABRT},
                                           WayCase{"SIGINT", Way::Interrupt, SIGINT, -1, SIGINT},
                                           WayCase{"SIGTERM", Way::Terminate, SIGTERM, -1, SIGTERM},
                                           WayCase{"SIGHUP", Way::HangUp, SIGHUP, -1, SIGHUP}));

}  // namespace
}  // namespace tolmak
