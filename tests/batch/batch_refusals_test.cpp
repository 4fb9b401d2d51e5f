// Batch mode refusing what it must not guess at, and saying what it did: the program runs as a
// child process from a folder of its own (the program and DEVICE.INI beside it) against the
// simulated programmer, the part kept in a file between runs. Arguments go to the program as
// they are, empty ones included; a run that does not end is killed and fails its test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

// Far beyond any run of these tests, even under a sanitizer on a busy machine: only a run that
// never ends meets it.
constexpr auto kRunDeadline = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
using tolmak::batch_test::ChildRun;
using tolmak::batch_test::kKilled;
using tolmak::batch_test::linesOf;
using tolmak::batch_test::readFile;
using tolmak::batch_test::writeFile;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The output of a command line of the shell, for the source tree's git state.
std::string shellOutput(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        if (::pclose(pipe) != 0) return "";
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class BatchRefusals : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tolmak-refusals-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(counter_++));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "work");
        fs::copy_file(TOLMAK_PATH, folder_ / "tolmak");
        fs::copy_file(CATALOGUE_PATH, folder_ / "DEVICE.INI");
        fs::copy_file(fs::path(FIXTURES_PATH) / "eeprom84_8.hex", work("blink.hex"));
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path work(const std::string& name) const { return folder_ / "work" / name; }

    // Runs the program in the work folder with the simulated programmer on LPT1.
    ChildRun run(const std::vector<std::string>& arguments) const {
        const fs::path out = folder_ / "stdout", err = folder_ / "stderr";
        std::vector<std::string> words = {(folder_ / "tolmak").string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || ::chdir((folder_ / "work").c_str()) != 0) _exit(126);
            ::dup2(in, STDIN_FILENO);
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            ::unsetenv("TOLMAK_LPT2");
            ::unsetenv("TOLMAK_LPT3");
            ::setenv("TOLMAK_LPT1", "sim", 1);
            ::setenv("TOLMAK_SIM_STORE", "part.txt", 1);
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
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    fs::path folder_;
    static inline int counter_ = 0;
};

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) text += "[" + a + "]";
    return text;
}

TEST_F(BatchRefusals, AnEmptyArgumentIsRefusedWithOneLineAndTheRunEnds) {
    const std::vector<std::vector<std::string>> cases = {
        {"--quiet", "", "--yes"},
        {"--blank-check", "", "--yes"},
        {"--device", "", "--blank-check"},
        {"--blank-check", ""},
    };
    for (const auto& arguments : cases) {
        const ChildRun r = run(arguments);
        ASSERT_NE(r.exitCode, kKilled) << joined(arguments) << " did not end";
        EXPECT_EQ(r.exitCode, 2) << joined(arguments);
        EXPECT_EQ(linesOf(r.err).size(), 1u) << joined(arguments) << ": " << r.err;
        EXPECT_TRUE(has(r.err, "tolmak: argument ") && has(r.err, " is empty"))
            << joined(arguments) << ": " << r.err;
    }
}

TEST_F(BatchRefusals, AFileValueThatIsEmptyOrLooksLikeAnOptionIsRefused) {
    const struct Case {
        std::vector<std::string> arguments;
        std::string option, notWritten;
    } cases[] = {
        {{"--read", "--quiet"}, "--read", "--quiet"},
        {{"--read=", "--device=PIC16F84"}, "--read", "--device=PIC16F84"},
        {{"--device", "PIC16F84", "--read=-x.hex"}, "--read", "-x.hex"},
        {{"--program", "--yes"}, "--program", ""},
        {{"--verify="}, "--verify", ""},
        {{"--fuses", "--quiet"}, "--fuses", ""},
    };
    for (const Case& c : cases) {
        const ChildRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << joined(c.arguments);
        EXPECT_EQ(linesOf(r.err).size(), 1u) << joined(c.arguments) << ": " << r.err;
        EXPECT_TRUE(has(r.err, "tolmak: " + c.option)) << joined(c.arguments) << ": " << r.err;
        if (!c.notWritten.empty()) {
            EXPECT_FALSE(fs::exists(work(c.notWritten))) << c.notWritten;
        }
    }
    // Such a name is given with its folder.
    const ChildRun dotted = run({"--device", "PIC16F84", "--read=./-x.hex"});
    EXPECT_EQ(dotted.exitCode, 0) << dotted.err;
    EXPECT_TRUE(fs::is_regular_file(work("-x.hex")));
}

TEST_F(BatchRefusals, ADeviceThatTheFileContradictsIsRefusedNamingBoth) {
    // A file as a read writes it names its device on its last line.
    ASSERT_EQ(run({"--device", "PIC16F84A", "--program", "blink.hex"}).exitCode, 0);
    ASSERT_EQ(run({"--device", "PIC16F84A", "--read", "back.hex"}).exitCode, 0);
    ASSERT_TRUE(has(readFile(work("back.hex")), ";PIC16F84A"));
    const std::string part = readFile(work("part.txt"));

    const ChildRun refused = run({"--device", "PIC16F877", "--program", "back.hex"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(linesOf(refused.err).size(), 1u) << refused.err;
    EXPECT_TRUE(has(refused.err, "PIC16F877") && has(refused.err, "PIC16F84A")) << refused.err;
    EXPECT_EQ(readFile(work("part.txt")), part) << "nothing was done to the part";
    const ChildRun verify = run({"--device", "PIC16F877", "--verify", "back.hex"});
    EXPECT_EQ(verify.exitCode, 2) << verify.err;

    // The same device, in any case, or no --device at all, goes on.
    EXPECT_EQ(run({"--device", "pic16f84a", "--verify", "back.hex"}).exitCode, 0);
    EXPECT_EQ(run({"--verify", "back.hex"}).exitCode, 0);
}

TEST_F(BatchRefusals, VerifyComparesTheConfigurationWord) {
    ASSERT_EQ(run({"--device", "PIC16F84", "--program", "blink.hex"}).exitCode, 0);  // 3FF1
    ASSERT_EQ(run({"--device", "PIC16F84", "--fuses", "0x3FF5"}).exitCode, 0);
    const ChildRun differs = run({"--device", "PIC16F84", "--verify", "blink.hex"});
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_TRUE(
        has(differs.err, "Configuration word differs: 3FF1 in the file, 3FF5 in the device"))
        << differs.err;
    EXPECT_FALSE(has(differs.err, "Done:")) << differs.err;

    ASSERT_EQ(run({"--device", "PIC16F84", "--fuses", "0x3FF1"}).exitCode, 0);
    const ChildRun agrees = run({"--device", "PIC16F84", "--verify", "blink.hex"});
    EXPECT_EQ(agrees.exitCode, 0) << agrees.err;
    EXPECT_TRUE(has(agrees.err, "configuration word 3FF1")) << agrees.err;
}

TEST_F(BatchRefusals, VerifyOfTheConfigurationWordLooksOnlyAtTheBitsThePartHas) {
    // A blank PIC16C62 (a fresh part in every run) reads 3FFF; its fuse set has no bit 6.
    const struct Case {
        const char* record;
        int exitCode;
    } cases[] = {
        {":02400E00BF3FB2", 0},  // 3FBF: differs from the part in bit 6 only
        {":02400E00FE3F73", 1},  // 3FFE: bit 0 differs
    };
    for (const Case& c : cases) {
        writeFile(work("config.hex"), std::string(c.record) + "\r\n:00000001FF\r\n");
        const ChildRun r = run({"--device", "PIC16C62", "--verify", "config.hex"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.record << ": " << r.err;
        EXPECT_EQ(has(r.err, "Configuration word differs"), c.exitCode != 0) << r.err;
    }
}

TEST_F(BatchRefusals, EachCommandEndsWithOneLineSayingWhatWasDone) {
    const struct Case {
        std::vector<std::string> arguments;
        std::string done;
    } cases[] = {
        {{"--device", "PIC16F84", "--program", "blink.hex"},
         "Done: PIC16F84 programmed and verified, 1024 words and 64 data bytes, configuration "
         "word 3FF1, "},
        {{"--device", "PIC16F84", "--read", "back.hex"},
         "Done: PIC16F84 read into back.hex, 1024 words and 64 data bytes, configuration word "
         "3FF1, "},
        {{"--device", "PIC16F84", "--fuses", "0x3FF5"},
         "Done: PIC16F84 configuration word 3FF5 programmed, "},
        {{"--device", "PIC16F84", "--erase"}, "Done: PIC16F84 erased and blank, "},
        {{"--device", "PIC16F84", "--blank-check"},
         "Done: PIC16F84 blank, 1024 words and 64 data bytes, "},
    };
    for (const Case& c : cases) {
        const ChildRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << joined(c.arguments) << ": " << r.err;
        const auto lines = linesOf(r.err);
        ASSERT_FALSE(lines.empty()) << joined(c.arguments);
        EXPECT_EQ(lines.back().rfind(c.done, 0), 0u) << lines.back();
        EXPECT_EQ(lines.back().substr(lines.back().size() - 2), " s") << lines.back();
        for (const std::string& line : lines)
            EXPECT_EQ(line.rfind("Message:", 0), std::string::npos) << line;
    }
    const ChildRun programmed = run({"--device", "PIC16F84", "--program", "blink.hex"});
    EXPECT_EQ(linesOf(programmed.err).front().rfind("Total time ", 0), 0u) << programmed.err;
    // --quiet keeps only failures.
    const ChildRun quiet = run({"--device", "PIC16F84", "--quiet", "--program", "blink.hex"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

// A port that cannot be opened is one problem, told in one line with its cause.
TEST_F(BatchRefusals, AnUnusablePortIsOneLineWithItsCause) {
    const std::string missing = "/dev/parport" + std::to_string(90 + ::getpid() % 9);
    const ChildRun run1 = run({"--port", missing, "--blank-check"});
    EXPECT_EQ(run1.exitCode, 3) << run1.err;
    const auto lines = linesOf(run1.err);
    ASSERT_EQ(lines.size(), 1u) << run1.err;
    EXPECT_EQ(lines[0], "Bad LPT Port Addres " + missing + ": No such file or directory");
}

// The program's own version (the project's, as its package has it), the release line it
// follows, and the build.
TEST_F(BatchRefusals, VersionNamesTheProgramTheReleaseAndTheBuild) {
    const ChildRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    const auto lines = linesOf(version.out);
    ASSERT_EQ(lines.size(), 3u) << version.out;
    const std::string project =
        shellOutput("sed -n 's/^project(tolmak VERSION \\([0-9.]*\\) .*/\\1/p' '" SOURCE_PATH
                    "/CMakeLists.txt'");
    ASSERT_FALSE(project.empty());
    EXPECT_EQ(lines[0], "TOLMAK " + project);
    EXPECT_EQ(lines[1], "Release 3.63 - January 2000");
    ASSERT_EQ(lines[2].rfind("Build ", 0), 0u) << lines[2];
    EXPECT_GT(lines[2].size(), 6u) << lines[2];
    // Built from a git work tree, the build is named by git describe.
    const std::string described =
        shellOutput("git -C '" SOURCE_PATH "' describe --tags --always 2>/dev/null");
    if (described.empty()) GTEST_SKIP() << "not built from a git work tree";
    EXPECT_EQ(lines[2].rfind("Build " + described, 0), 0u) << lines[2] << " / " << described;
}

}  // namespace
