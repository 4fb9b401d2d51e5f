// How the full-screen program ends when its terminal goes away, stops its output or hides its
// screen, and what a refused device leaves on the screen: the real program in a pseudo-terminal
// of its own, or in tmux through the session harness.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "session.h"

namespace {

using tolmak::e2e::Session;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr int kTerminatedStatus = 128 + SIGTERM;  // as the harness's shell reports it

// Whether the process has ended (gone, or a zombie that its new parent has not reaped yet).
bool processEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// ---------------------------------------------------------------------------------------------
// A pseudo-terminal that is not the program's controlling terminal: closing its master sends no
// hang-up signal, so only the program's own look at its input can notice that the terminal is
// gone.

struct PtyCase {
    const char* name;
    bool hangUpIgnored;  // the program inherits SIGHUP ignored (nohup, a shell that ignores it)
};

class ClosedTerminal : public ::testing::TestWithParam<PtyCase> {};

TEST_P(ClosedTerminal, EndsTheProgramAsAHangUpDoes) {
    Session folder("pty");  // only for its folder with the program and DEVICE.INI
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const std::string program = folder.path("tolmak").string();
    const std::string where = folder.folder().string();
    // Made before the fork: the child calls nothing but what is safe there.
    std::vector<std::string> environment = {"TERM=xterm", "LANG=C.UTF-8", "TOLMAK_LPT1=sim"};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const bool ignoreHangUp = GetParam().hangUpIgnored;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();  // a session without a controlling terminal: the pty never becomes one
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        if (chdir(where.c_str()) != 0) _exit(126);
        if (ignoreHangUp) signal(SIGHUP, SIG_IGN);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(slave);

    // The main screen is up once its panel has been drawn.
    std::string output;
    const auto deadline = Clock::now() + kWait;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    while (output.find("CkSum:") == std::string::npos && Clock::now() < deadline) {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(kPoll);
    }
    const bool screenUp = output.find("CkSum:") != std::string::npos;
    close(master);

    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline + kWait)
        std::this_thread::sleep_for(kPoll);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(screenUp) << output.size() << " bytes came";
    ASSERT_EQ(ended, child) << "the program still ran after its terminal was closed";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(, ClosedTerminal,
                         ::testing::Values(PtyCase{"NoHangUpSignal", false},
                                           PtyCase{"HangUpSignalIgnored", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The program in tmux.

class TerminalEnds : public ::testing::Test {
  protected:
    void SetUp() override {
        TOLMAK_REQUIRE(tolmak::e2e::tmuxAvailable(), "tmux cannot run here");
        session_.timeout = kWait;
    }
    void startProgram() {
        ASSERT_TRUE(session_.start());
        ASSERT_TRUE(session_.waitFor("CkSum:")) << session_.dump();
        ASSERT_TRUE(session_.waitFor("0000: 3FFF", 4)) << session_.dump();
        ASSERT_TRUE(session_.waitFor("F10 Exit")) << session_.dump();  // the last part drawn
    }
    Session session_{"ends"};
};

// A pane closed under a program that ignores the hang-up signal: the terminal's end alone ends it.
TEST_F(TerminalEnds, AClosedPaneEndsTheProgramThatIgnoresHangUps) {
    session_.wrapper = "env --ignore-signal=HUP";
    startProgram();
    const int pid = session_.programPid();
    ASSERT_GT(pid, 0);
    session_.stop();
    EXPECT_TRUE(session_.waitUntil([&] { return processEnded(pid); }))
        << "the program still runs after its pane was closed";
}

// Ctrl+S is a key of the program, not a stop of the terminal's output: the keys after it still
// act, and a signal after it still puts the terminal back.
TEST_F(TerminalEnds, CtrlSDoesNotStopTheProgram) {
    startProgram();
    session_.keys("C-s");
    session_.keys("PageDown");
    EXPECT_TRUE(session_.waitFor("0058: 3FFF", 4)) << session_.dump();
    session_.keys("F10");
    int status = -1;
    ASSERT_TRUE(session_.waitForEnd(status)) << session_.dump();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(session_.terminalModesKept()) << session_.dump();
}

TEST_F(TerminalEnds, CtrlSThenSigtermPutsTheTerminalBack) {
    startProgram();
    session_.keys("C-s");
    const int pid = session_.programPid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    int status = -1;
    ASSERT_TRUE(session_.waitForEnd(status)) << session_.dump();
    EXPECT_EQ(status, kTerminatedStatus);
    EXPECT_TRUE(session_.terminalModesKept()) << session_.dump();
    EXPECT_FALSE(session_.contains("CkSum:")) << session_.dump();
}

// Output held by the terminal itself (as XOFF would hold it): the signal path puts the modes back
// first and does not wait on the held output.
TEST_F(TerminalEnds, SigtermWhileTheTerminalHoldsOutputPutsTheModesBack) {
    startProgram();
    const int pid = session_.programPid();
    ASSERT_GT(pid, 0);
    const std::string terminal = "/proc/" + std::to_string(pid) + "/fd/1";
    const int fd = open(terminal.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << terminal;
    ASSERT_EQ(tcflow(fd, TCOOFF), 0);
    close(fd);
    kill(pid, SIGTERM);
    int status = -1;
    ASSERT_TRUE(session_.waitForEnd(status)) << session_.dump();
    EXPECT_EQ(status, kTerminatedStatus);
    EXPECT_TRUE(session_.terminalModesKept()) << session_.dump();
}

// A window that grew while the program ran: at the exit nothing of the program's screen is left
// on the terminal (tmux gives lines of a coloured screen back to the normal one when the window
// has grown), and what the terminal showed before is there again.
TEST_F(TerminalEnds, AfterTheWindowGrewTheExitLeavesNothingOfTheScreen) {
    session_.wrapper = "echo before the program;";
    session_.historyLimit = 2000;  // tmux's default: the lines come back from there
    startProgram();
    // Dragged smaller first, so that the screen drawn anew at the larger size can be waited for.
    session_.resize(60, 20);
    ASSERT_TRUE(session_.waitFor("needs a terminal of at least 80 x 25")) << session_.dump();
    session_.resize(100, 30);
    ASSERT_TRUE(session_.waitFor("CkSum:")) << session_.dump();
    ASSERT_TRUE(session_.waitFor("F10 Exit")) << session_.dump();
    session_.keys("F10");
    int status = -1;
    ASSERT_TRUE(session_.waitForEnd(status)) << session_.dump();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(session_.contains("before the program")) << session_.dump();
    for (const char* text : {"3FFF", "F10", "OpenProg", "CkSum"})
        EXPECT_FALSE(session_.contains(text)) << text << "\n" << session_.dump();
}

// While the terminal is too small for the screen, keys do nothing but end the program.
TEST_F(TerminalEnds, KeysWhileTheScreenIsHiddenDoNothing) {
    startProgram();
    session_.resize(60, 20);
    ASSERT_TRUE(session_.waitFor("needs a terminal of at least 80 x 25")) << session_.dump();
    session_.keys("F3");  // the device chooser, unseen
    session_.keys("M-f");
    // Another size, still too small: the keys above were read before it was drawn.
    session_.resize(70, 22);
    ASSERT_TRUE(session_.waitFor("This one has 70 x 22")) << session_.dump();
    session_.resize(80, 25);
    ASSERT_TRUE(session_.waitFor("CkSum:")) << session_.dump();
    // The first key after the screen came back reaches the main screen, not a chooser or menu.
    session_.keys("PageDown");
    EXPECT_TRUE(session_.waitFor("0058: 3FFF", 4)) << session_.dump();
    EXPECT_FALSE(session_.contains(" Device ", 3)) << session_.dump();
    EXPECT_FALSE(session_.contains("Open Program")) << session_.dump();
}

TEST_F(TerminalEnds, F10WhileTheScreenIsHiddenEndsTheProgram) {
    startProgram();
    session_.resize(60, 20);
    ASSERT_TRUE(session_.waitFor("needs a terminal of at least 80 x 25")) << session_.dump();
    session_.keys("F10");
    int status = -1;
    ASSERT_TRUE(session_.waitForEnd(status)) << session_.dump();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(session_.terminalModesKept()) << session_.dump();
}

// A device whose fuse set is not defined is refused with a warning; after it the main screen is
// the one from before the chooser.
TEST_F(TerminalEnds, ARefusedDeviceLeavesTheMainScreenWhole) {
    int devices = 0;
    {
        std::ifstream in(session_.path("DEVICE.INI"));
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != ';' && line[0] != 'F') ++devices;
    }
    std::ofstream(session_.path("DEVICE.INI"), std::ios::app)
        << "PIC16X99    1024   64   1   99   18      0    0   0    0   1\r\n";
    startProgram();
    const std::vector<std::string> before = session_.screen();
    session_.keys("F3");
    ASSERT_TRUE(session_.waitFor("Device:")) << session_.dump();
    session_.type(std::to_string(devices));
    session_.keys("Enter");
    ASSERT_TRUE(session_.waitFor("are not defined.")) << session_.dump();
    session_.keys("Escape");
    ASSERT_TRUE(session_.waitGone("are not defined.")) << session_.dump();
    // Row 1 holds the clock; every other row is as it was.
    const auto same = [&] {
        const auto now = session_.screen();
        if (now.size() != before.size()) return false;
        for (std::size_t r = 1; r < now.size(); ++r)
            if (now[r] != before[r]) return false;
        return true;
    };
    EXPECT_TRUE(session_.waitUntil(same)) << session_.dump();
    EXPECT_FALSE(session_.contains("Device:")) << session_.dump();
}

}  // namespace
