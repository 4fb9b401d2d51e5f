// Batch --test-lines and --trace as a script or a user at a console meets them: the built program
// as a child process against the simulated programmer, its keys on standard input, the lines'
// last state from the simulated board's report, the waveform from the trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "vcd_reading.h"

namespace tolmak::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdleReport = "data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The levels a variable of a trace took, in order.
std::string levelsOf(const fs::path& trace, const std::string& name) {
    std::string levels;
    for (const VcdChange& c : vcdChanges(trace))
        if (c.name == name) levels += c.value;
    return levels;
}

class BatchLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tolmak-lines-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(TOLMAK_PATH, folder_ / "tolmak");
        fs::copy_file(CATALOGUE_PATH, folder_ / "DEVICE.INI");
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path at(const std::string& name) const { return folder_ / name; }
    // The command line that runs the program in its folder on the simulated programmer, the board
    // reporting its last lines to report.txt.
    std::string command(const std::string& arguments) const {
        return "cd '" + folder_.string() +
               "' && exec env -u TOLMAK_LPT2 -u TOLMAK_LPT3 -u TOLMAK_TRACE TOLMAK_LPT1=sim "
               "TOLMAK_SIM_TRACE=report.txt ./tolmak " +
               arguments + " >out.txt 2>err.txt";
    }
    // Runs with the keys as standard input; the exit code.
    int run(const std::string& arguments, const std::string& keys) const {
        std::ofstream(at("keys.txt"), std::ios::binary) << keys;
        const std::string line = command(arguments) + " <keys.txt";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return readFile(at("out.txt")); }
    std::string report() const { return readFile(at("report.txt")); }

    fs::path folder_;
    static inline int counter_ = 0;
};

TEST_F(BatchLineTest, EnterStepsQQuitsAndTheTraceShowsEachLineSwitchedAlone) {
    ASSERT_EQ(run("--test-lines --trace lines.vcd", "\n\n\nq\n"), 0) << readFile(at("err.txt"));
    EXPECT_TRUE(has(out(), "Step 2 of 12: Vdd on\n  DB-25 pin 4 (D2) to ground: about 5 V"))
        << out();
    EXPECT_TRUE(has(out(), "  Simulated board: Vdd 0  Vpp 1  Vpp1 0  Clock 0  OutData 0"));
    EXPECT_FALSE(has(out(), "Step 5 of 12"));
    EXPECT_TRUE(has(out(), "Line test ended: all lines off."));
    EXPECT_TRUE(has(report(), kIdleReport)) << report();
    // From unknown: idle, Vdd on and off, Vpp on and off at the end. The clock moves only with
    // the byte 0 that the port set-up writes (the inverted clock high), never in the test.
    EXPECT_EQ(levelsOf(at("lines.vcd"), "Vdd"), "x010");
    EXPECT_EQ(levelsOf(at("lines.vcd"), "Vpp"), "x010");
    EXPECT_EQ(levelsOf(at("lines.vcd"), "Clock"), "x010");
}

TEST_F(BatchLineTest, TheEndOfTheInputMidStepLeavesTheLinesIdle) {
    EXPECT_EQ(run("--test-lines", "\n\n\n\n\n\n\n\n\n"), 0);  // OutData on when input ends
    EXPECT_TRUE(has(out(), "Step 10 of 12: OutData on")) << out();
    EXPECT_TRUE(has(out(), "Data In, pin 10 (ACK): pin low, line 1"));
    EXPECT_TRUE(has(report(), kIdleReport)) << report();
}

TEST_F(BatchLineTest, ATraceThatCannotBeWrittenOrABadLimitIsRefused) {
    EXPECT_EQ(run("--test-lines --trace no/such/folder/t.vcd", ""), 2);
    EXPECT_TRUE(has(readFile(at("err.txt")), "cannot write no/such/folder/t.vcd"))
        << readFile(at("err.txt"));
    EXPECT_EQ(run("--test-lines --trace t.vcd --trace-limit lots", ""), 2);
    EXPECT_TRUE(has(readFile(at("err.txt")), "--trace-limit lots is not a size"));
    EXPECT_EQ(run("--test-lines --trace-limit 1M", ""), 2);  // a limit needs a trace
}

TEST_F(BatchLineTest, ASignalWhileALineIsOnLeavesItIdleAndTheTraceClosed) {
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(keys[0], STDIN_FILENO);
        ::close(keys[1]);
        const std::string line = command("--test-lines --trace lines.vcd");
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(keys[0]);
    ASSERT_EQ(::write(keys[1], "\n", 1), 1);
    // Vdd on: the state the signal must undo.
    for (int i = 0; i < 6000 && !has(out(), "Vdd on"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(has(out(), "Step 2 of 12: Vdd on")) << out();
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(keys[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(has(report(), kIdleReport)) << report();
    const std::string trace = readFile(at("lines.vcd"));
    EXPECT_TRUE(has(trace, "$comment the program ended by a signal $end")) << trace.size();
    EXPECT_EQ(levelsOf(at("lines.vcd"), "Vdd"), "x01");
}

}  // namespace
}  // namespace tolmak::testing
