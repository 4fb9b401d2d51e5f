// Batch mode with the files and the output it relies on going wrong: what --quiet still shows,
// standard output that takes nothing, files with lines of any length, a damaged SN.INI and a
// settings file of another version. The program runs as a child process from a folder of its
// own (the program and DEVICE.INI beside it) against the simulated programmer on the virtual
// clock, each simulated part kept in a file of its name between runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

using tolmak::batch_test::ChildRun;
using tolmak::batch_test::kKilled;
using tolmak::batch_test::readFile;
using tolmak::batch_test::writeFile;

// Far beyond any run of these tests on a busy machine: only a run that never ends meets it.
constexpr auto kRunDeadline = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct RunOptions {
    std::string stdoutTo;     // a file for standard output; "" for one of the test's own
    rlim_t addressSpace = 0;  // a limit of the child's address space in bytes; 0 for none
    std::string part = "PIC16F84";
};

class BatchFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tolmak-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "work");
        fs::copy_file(TOLMAK_PATH, folder_ / "tolmak");
        fs::copy_file(CATALOGUE_PATH, folder_ / "DEVICE.INI");
        fs::copy_file(fs::path(FIXTURES_PATH) / "eeprom84_8.hex", work("blink.hex"));
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path work(const std::string& name) const { return folder_ / "work" / name; }

    ChildRun run(const std::vector<std::string>& arguments, const RunOptions& options = {}) const {
        const fs::path out =
            options.stdoutTo.empty() ? folder_ / "stdout" : fs::path(options.stdoutTo);
        const fs::path err = folder_ / "stderr";
        std::vector<std::string> words = {(folder_ / "tolmak").string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string port = "sim:" + options.part + ",virtual";
        const std::string store = options.part + ".txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || ::chdir((folder_ / "work").c_str()) != 0) _exit(126);
            ::dup2(in, STDIN_FILENO);
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            if (options.addressSpace != 0) {
                const rlimit limit{options.addressSpace, options.addressSpace};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
            }
            ::unsetenv("TOLMAK_LPT2");
            ::unsetenv("TOLMAK_LPT3");
            ::setenv("TOLMAK_LPT1", port.c_str(), 1);
            ::setenv("TOLMAK_SIM_STORE", store.c_str(), 1);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        ChildRun result;
        const auto deadline = std::chrono::steady_clock::now() + kRunDeadline;
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        if (options.stdoutTo.empty()) result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    fs::path folder_;
    static inline int counter_ = 0;
};

// --quiet leaves out progress and success, never a failure or a value given for the part.
TEST_F(BatchFiles, QuietStillShowsEveryFailureAndEveryValueGivenInThePartsPlace) {
    // A part whose oscillator word is lost: the store of a fresh PIC12F675 with its RETLW gone.
    RunOptions f675;
    f675.part = "PIC12F675";
    ASSERT_EQ(run({"--device", "PIC12F675", "--erase"}, f675).exitCode, 0);
    std::string store = readFile(work("PIC12F675.txt"));
    const std::size_t retlw = store.rfind("3470");
    ASSERT_NE(retlw, std::string::npos) << store;
    writeFile(work("PIC12F675.txt"), store.replace(retlw, 4, "3fff"));
    ASSERT_EQ(run({"--device", "PIC16F84", "--program", "blink.hex"}).exitCode, 0);

    const struct Case {
        std::vector<std::string> arguments;
        RunOptions options;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--device", "PIC16C54", "--blank-check"},
         {},
         2,
         "Sorry, for this device QUORAN hardware must be used.\n"},
        {{"--device", "PIC16F84", "--blank-check"}, {}, 1, "Info: Device not Blank\n"},
        {{"--device", "PIC12F675", "--osccal", "3480", "--erase"},
         f675,
         0,
         "Info: Oscillator calibration lost: the given 3480h goes in its place\n"},
        {{"--device", "PIC16F84", "--erase"}, {}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--quiet");
        const ChildRun r = run(arguments, c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.back() << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.arguments.back();
    }
}

TEST_F(BatchFiles, StandardOutputThatTakesNothingAndAnEmptyCatalogueAreFailures) {
    for (const char* option : {"--list-devices", "--help", "--version"}) {
        RunOptions full;
        full.stdoutTo = "/dev/full";
        const ChildRun refused = run({option}, full);
        EXPECT_EQ(refused.exitCode, 2) << option;
        EXPECT_EQ(refused.err,
                  "tolmak: standard output cannot be written: No space left on device\n")
            << option;
    }
    const ChildRun listed = run({"--list-devices"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(has(listed.out, "PIC16F84\n")) << listed.out;

    writeFile(folder_ / "DEVICE.INI", "; no device here\r\n");
    const ChildRun empty = run({"--list-devices"});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.out, "");
    EXPECT_TRUE(has(empty.err, "DEVICE.INI lists no device")) << empty.err;
}

}  // namespace
