// Batch --test-lines and --trace as a script or a user at a console meets them: the built program
// as a child process against the simulated programmer, its keys on standard input, the lines'
// last state from the simulated board's report, the waveform from the trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
               "TOLMAK_SIM_TRACE=report.txt " +
               wrapper_ + " ./tolmak " + arguments + " >out.txt 2>err.txt";
    }
    // Runs with the keys as standard input; the exit code.
    int run(const std::string& arguments, const std::string& keys) const {
        std::ofstream(at("keys.txt"), std::ios::binary) << keys;
        const std::string line = command(arguments) + " <keys.txt";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return readFile(at("out.txt")); }
    std::string err() const { return readFile(at("err.txt")); }
    std::string report() const { return readFile(at("report.txt")); }

    fs::path folder_;
    std::string wrapper_;  // put before the program (an environment, a limit)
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
    // The dump ends with the lines as the signal left them: Vdd off again.
    EXPECT_EQ(levelsOf(at("lines.vcd"), "Vdd"), "x010");
}

// Nine words of a PIC16F84A program, and its words in order.
constexpr const char* kNineWords =
    ":120000000528FF3FFF3FFF3FFF3F83160601831206107E\r\n:00000001FF\r\n";
const std::vector<std::string> kNineWordsInOrder = {"2805", "3FFF", "3FFF", "3FFF", "3FFF",
                                                    "1683", "0106", "1283", "1006"};
// What Program loads of them: the blank words (3FFF) are stepped over.
const std::vector<std::string> kNineWordsLoaded = {"2805", "1683", "0106", "1283", "1006"};

// The words of a trace's decoded layer that follow the command, in order.
std::vector<std::string> wordsAfter(const std::vector<std::string>& frames,
                                    const std::string& command) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i)
        if (frames[i] == "command " + command && frames[i + 1].rfind("word ", 0) == 0)
            words.push_back(frames[i + 1].substr(5));
    return words;
}

bool holdsInOrder(const std::vector<std::string>& words, const std::vector<std::string>& run) {
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

// The falling clock edges while the part is in programming mode (Vdd and a Vpp line on), in
// nanoseconds (the changes' times in units of unitNs): OutData at each, and whether OutData and
// Clock stood still for two of sigrok's 100 ns samples on either side of it. On the virtual
// clock the program may move a line one port access (50 ns) after an edge, closer than sigrok
// samples.
struct FrameFall {
    std::uint64_t ns = 0;
    int bit = 0;
    bool steady = true;
};
std::vector<FrameFall> frameFalls(const std::vector<VcdChange>& changes, std::uint64_t unitNs) {
    constexpr std::uint64_t kApart = 200;
    std::vector<std::uint64_t> moves;  // of OutData and Clock
    for (const VcdChange& c : changes)
        if (c.name == "OutData" || c.name == "Clock") moves.push_back(c.time * unitNs);
    std::vector<FrameFall> falls;
    std::map<std::string, std::string> level;
    for (std::size_t i = 0; i < changes.size();) {
        const std::uint64_t ns = changes[i].time * unitNs;
        const std::string clockBefore = level["Clock"];
        for (; i < changes.size() && changes[i].time * unitNs == ns; ++i)
            level[changes[i].name] = changes[i].value;
        const bool programming =
            level["Vdd"] == "1" && (level["Vpp"] == "1" || level["Vpp1"] == "1");
        if (!programming || clockBefore != "1" || level["Clock"] != "0") continue;
        // Only this edge's own moves within kApart either side.
        const auto from = std::lower_bound(moves.begin(), moves.end(), ns - kApart);
        const auto to = std::upper_bound(moves.begin(), moves.end(), ns + kApart);
        const bool steady = std::all_of(from, to, [ns](std::uint64_t t) { return t == ns; });
        falls.push_back({ns, level["OutData"] == "1" ? 1 : 0, steady});
    }
    return falls;
}

// Both clocks: the virtual clock of "sim,virtual" and the real one of "sim". The part keeps its
// contents between the runs (TOLMAK_SIM_STORE), so the real clock's read must decode the words
// that the virtual clock's run programmed; sigrok must read the same clock edges as the dump
// holds (a dump whose changes all stand at one time gives it no samples).
TEST_F(BatchLineTest, EitherClocksTraceDecodesThePartsWordsAndSigrokReadsItsEdges) {
    std::ofstream(at("nine.hex"), std::ios::binary) << kNineWords;
    wrapper_ = "TOLMAK_SIM_STORE=part.txt";
    struct Case {
        const char* name;
        const char* arguments;
        const char* command;  // whose words must be the program's; "" for no decoded layer
        const std::vector<std::string>* words;
    };
    const Case cases[] = {
        {"virtual clock, programmed", "--port sim,virtual --program nine.hex", "2:LoadProgramData",
         &kNineWordsLoaded},
        {"real clock, read back", "--port sim --read back.hex", "4:ReadProgramData",
         &kNineWordsInOrder},
        {"virtual clock, without the decoded layer",
         "--port sim,virtual --read back.hex --trace-strings=no", "", nullptr},
    };
    std::vector<int> firstBits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("t.vcd"));
        ASSERT_EQ(run(std::string("--device PIC16F84A --trace t.vcd ") + c.arguments, ""), 0)
            << err();
        const std::vector<std::string> frames = decodedFrames(at("t.vcd"));
        const std::string trace = readFile(at("t.vcd"));
        EXPECT_TRUE(has(trace, "$timescale 1 ns $end"));
        if (*c.command != '\0') {
            EXPECT_TRUE(holdsInOrder(wordsAfter(frames, c.command), *c.words))
                << ::testing::PrintToString(wordsAfter(frames, c.command));
        } else {
            EXPECT_TRUE(frames.empty()) << frames.size();
            EXPECT_FALSE(has(trace, "$var string"));
        }
        const std::vector<FrameFall> falls = frameFalls(vcdChanges(at("t.vcd")), 1);
        EXPECT_GT(falls.size(), 1000u);
        const SigrokDump dump = readWithSigrok(at("t.vcd"), at("sigrok.vcd"));
        ASSERT_TRUE(dump.ok) << dump.error;
        // sigrok's dump counts in its samples of 100 ns.
        std::map<std::uint64_t, int> sampled;
        for (const FrameFall& f : frameFalls(dump.changes, 100)) sampled[f.ns] = f.bit;
        std::size_t steady = 0, unmatched = 0;
        for (const FrameFall& f : falls) {
            if (!f.steady) continue;
            ++steady;
            const auto near = sampled.lower_bound(f.ns - 100);
            if (near == sampled.end() || near->first > f.ns + 100 || near->second != f.bit)
                ++unmatched;
        }
        EXPECT_GT(steady, falls.size() / 2);
        EXPECT_EQ(unmatched, 0u) << "of " << steady;
    }
}

// A trace into a FIFO, a device or a file named like an option is refused before the programmer
// is touched, and at once: nothing waits for a reader, and no file named after the option is
// left behind.
TEST_F(BatchLineTest, ATraceIntoAFifoADeviceOrAnOptionLikeNameIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    wrapper_ = "timeout 60";  // a hang ends as a failure rather than a stuck suite
    const struct {
        const char* arguments;
        const char* told;
    } cases[] = {
        {"--blank-check --trace fifo", "cannot write fifo: not a regular file"},
        {"--blank-check --trace /dev/full", "cannot write /dev/full: not a regular file"},
        {"--blank-check --trace --quiet", "--trace takes --quiet as its file"},
        {"--test-lines --trace .", "cannot write .: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments, ""), 2) << err();
        EXPECT_TRUE(has(err(), c.told)) << err();
        EXPECT_FALSE(has(report(), "vdd=1")) << report();
    }
    EXPECT_FALSE(fs::exists(at("--quiet")));
}

// A disk that fills under the trace (a file-size limit, SIGXFSZ ignored): the run fails with the
// reason instead of succeeding without its trace, and says no "Done:". The same run with room
// succeeds.
TEST_F(BatchLineTest, ATraceThatTheDiskCannotTakeFailsTheRun) {
    const std::string read = "--device PIC16F84A --read back.hex --trace t.vcd --trace-limit 0";
    wrapper_ = "sh -c \"trap '' XFSZ; exec prlimit --fsize=20000 \\\"\\$0\\\" \\\"\\$@\\\"\"";
    EXPECT_EQ(run(read, ""), 1) << err();
    EXPECT_TRUE(has(err(), "tolmak: the trace t.vcd could not be written whole: File too large"))
        << err();
    EXPECT_FALSE(has(err(), "Done:")) << err();
    wrapper_.clear();
    EXPECT_EQ(run(read, ""), 0) << err();
    EXPECT_TRUE(has(err(), "Done: PIC16F84A read into back.hex")) << err();
    EXPECT_GT(fs::file_size(at("t.vcd")), 20000u);
}

}  // namespace
}  // namespace tolmak::testing
