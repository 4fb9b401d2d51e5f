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
#include <optional>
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

// A sanitizer's shadow memory reserves terabytes of address space, so under a sanitizer no
// address-space limit can be set: there the refusals are checked without the memory bound, which
// the plain build checks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A file of that size that takes no room: its text, then NUL bytes on one endless line.
void writeEndlessLine(const fs::path& path, const std::string& text, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Every text file the program reads is read with a bound on its lines: a file of one line of a
// gigabyte is refused, each kind in its own way, by a run whose memory would not hold a tenth of
// it.
TEST_F(BatchFiles, AnEndlessLineInAnyTextFileIsRefusedWithinLittleMemory) {
    constexpr off_t kGigabyte = off_t{1} << 30;
    constexpr rlim_t kMemory = 300u << 20;
    RunOptions limited;
    limited.addressSpace = kSanitized ? 0 : kMemory;
    // Within the limit, the run does what it does.
    const ChildRun plain = run({"--device", "PIC16F84", "--blank-check"}, limited);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;

    const struct Case {
        const char* what;
        fs::path file;
        std::string start;
        std::vector<std::string> arguments;
        int exitCode;
        std::string said;
    } cases[] = {
        {"a program file",
         work("endless.hex"),
         ":02000000",
         {"--device", "PIC16F84", "--program", "endless.hex"},
         2,
         "Error: Bad Hex file"},
        {"the device line of a program file",
         work("named.hex"),
         ":00000001FF\r\n;PIC",
         {"--device", "PIC16F84", "--verify", "named.hex"},
         2,
         "Error: Bad Hex file"},
        {"the catalogue",
         folder_ / "DEVICE.INI",
         "PIC16F84 ",
         {"--list-devices"},
         2,
         "DEVICE.INI has a line longer than 4096 characters"},
        {"the catalogue of a device",
         folder_ / "DEVICE.INI",
         "; ",
         {"--device", "PIC16F84", "--blank-check"},
         2,
         "DEVICE.INI has a line longer than 4096 characters"},
        {"the settings file",
         folder_ / "TOLMAK.INI",
         "[TOLMAK]\r\nversion= ",
         {"--device", "PIC16F84", "--blank-check"},
         0,
         "tolmak: TOLMAK.INI is no settings file of this version (it has a line longer than 4096 "
         "characters): the defaults are used, the file is left as it is\n"},
        {"SN.INI",
         work("SN.INI"),
         "SerialNumber= 1",
         {"--device", "PIC16F84", "--serial", "--program", "blink.hex"},
         2,
         "Error: SN.INI could not be read! It is longer than 16384 bytes: no SN.INI is. Nothing "
         "was programmed."},
    };
    const std::string catalogue = readFile(folder_ / "DEVICE.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeEndlessLine(c.file, c.start, kGigabyte);
        const ChildRun r = run(c.arguments, limited);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(has(r.err, c.said)) << r.err;
        EXPECT_EQ(fs::file_size(c.file), static_cast<std::uintmax_t>(kGigabyte)) << "left as it is";
        fs::remove(c.file);
        writeFile(folder_ / "DEVICE.INI", catalogue);
    }
}

// A damaged or missing SN.INI never restarts the numbering: with --serial, Program is refused and
// nothing is touched.
TEST_F(BatchFiles, SerialRefusesADamagedOrMissingSnIniAndTouchesNothing) {
    ASSERT_EQ(run({"--device", "PIC16F84", "--erase"}).exitCode, 0);
    const std::string part = readFile(work("PIC16F84.txt"));
    const struct Case {
        std::optional<std::string> file;
        std::string said;
    } cases[] = {
        {"SerialNumber=abc\r\nStartLocation= 16 \r\nLenght= 2 \r\n",
         "Error: SN.INI is damaged! Line 1 holds \"ABC\""},
        {"SerialNumber= 4294967296\r\nStartLocation= 16 \r\nLenght= 2 \r\n",
         "Error: SN.INI is damaged! Line 1 holds \"4294967296\""},
        {"", "Error: SN.INI is damaged! It is empty."},
        {std::nullopt, "Error: SN.INI is missing! There is no serial number to program."},
        {"SerialNumber= 7 \r\nStartLocation= 0 \r\nLenght= 0 \r\n",
         "Error: SN.INI gives the number no place:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        fs::remove(work("SN.INI"));
        if (c.file) writeFile(work("SN.INI"), *c.file);
        const ChildRun r =
            run({"--device", "PIC16F84", "--quiet", "--serial", "--program", "blink.hex"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(has(r.err, c.said)) << r.err;
        EXPECT_EQ(fs::exists(work("SN.INI")), c.file.has_value());
        if (c.file) {
            EXPECT_EQ(readFile(work("SN.INI")), *c.file);
        }
        EXPECT_EQ(readFile(work("PIC16F84.txt")), part) << "the part was touched";
    }
}

}  // namespace
