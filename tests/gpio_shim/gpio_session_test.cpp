// The whole program on its real GPIO backend: the GPIO shim preloaded answers /dev/gpiochip0 as
// the kernel would, with the simulated programmer board and a PIC16F628A wired to its lines.
#include <gtest/gtest.h>

#include "session.h"

namespace fs = std::filesystem;

namespace tolmak::e2e {
namespace {

constexpr const char* kPort = "gpio:/dev/gpiochip0";
constexpr const char* kVerified = "Done: PIC16F628A programmed and verified";

// The program on the shim's chip, the board wired as boardPins says, the chip reporting what
// happened into chip.txt.
void onShimChip(Session& s, const std::string& boardPins = "") {
    s.environment = {{"LD_PRELOAD", GPIO_SHIM_PATH},
                     {"TOLMAK_TEST_GPIO_PART", "PIC16F628A"},
                     {"TOLMAK_TEST_GPIO_REPORT", s.path("chip.txt").string()}};
    if (!boardPins.empty()) s.environment["TOLMAK_TEST_GPIO_PINS"] = boardPins;
}

CommandResult batch(Session& s, const std::string& arguments) {
    std::string env;
    for (const auto& [key, value] : s.environment) env += key + "=" + shellQuote(value) + " ";
    return runCommand("cd " + shellQuote(s.folder().string()) + " && env " + env +
                      "./tolmak --port " + kPort + " --device PIC16F628A " + arguments);
}

class GpioSessions : public ::testing::Test {
  protected:
    void SetUp() override { TOLMAK_REQUIRE(tmuxAvailable(), "tmux cannot run here"); }
};

// Program with its verify, through libgpiod and the kernel's line handles, for the default map and
// for a board with active-low switches and the data line read back on the line that drives it.
TEST_F(GpioSessions, ABatchProgramAndVerifyGoesThroughTheLines) {
    const struct {
        const char* name;
        const char* pins;  // given to the program and wired on the board alike; "" the default
        const char* released;
    } cases[] = {
        {"default", "", "released=17=0 27=0 22=0 23=0 25=0 24="},
        // The data line read back on the line that drives it, open-drain.
        {"active-low", "vdd=5:low,vpp=6:low,vpp1=12,pgc=13,pgd=19",
         "released=5=1 6=1 12=0 13=0 19=0 signalled=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(std::string("gpio-") + c.name);
        onShimChip(s, c.pins);
        s.copyFixture("f628a.hex");
        const std::string pins = *c.pins ? std::string(" --pins ") + c.pins : "";
        const auto run = batch(s, "--program f628a.hex" + pins);
        EXPECT_EQ(run.status, 0) << run.output;
        const std::string report = readFile(s.path("chip.txt"));
        // Every line requested once and given back idle; no ioctl the kernel would refuse; the
        // words in the part, written without a timing rule broken.
        for (const std::string& line :
             {std::string("refusals=0 first_refusal=\n"), std::string(c.released),
              std::string("board vdd=0 vpp=0 vpp2=0 clk=0 data=0 pgm=0\n"),
              std::string("broken_rules=0\n"),
              std::string("program=1683 0186 1283 0A86 2803 3FFF")}) {
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        }
        // The verify after programming read every word back through the data line.
        EXPECT_NE(run.output.find(kVerified), std::string::npos) << run.output;
    }
}

TEST_F(GpioSessions, AWrongPinMapOrABusyLineFindsNoProgrammer) {
    const struct {
        const char* name;
        const char* boardPins;
        const char* busy;
        const char* seen;
    } cases[] = {
        // The board's Vpp switch is active low, the program drives it active high.
        {"polarity", "vdd=17,vpp=27:low,pgc=22,pgd=23,pgdin=24,pgm=25", "", "Hardware Fault"},
        {"busy", "", "22", "/dev/gpiochip0 line 22 is in use by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(std::string("gpio-fault-") + c.name);
        onShimChip(s, c.boardPins);
        if (*c.busy) s.environment["TOLMAK_TEST_GPIO_BUSY"] = c.busy;
        const auto run = batch(s, "--blank-check");
        EXPECT_EQ(run.status, 3) << run.output;
        EXPECT_NE(run.output.find(c.seen), std::string::npos) << run.output;
    }
}

// Presses a command key, answers the insert picture with Continue, and waits for the text.
::testing::AssertionResult command(Session& s, const std::string& key, const std::string& result) {
    s.keys(key);
    const bool seen = s.waitUntil([&] {
        if (s.contains("Insert PIC this way !!!")) {
            s.keys("Enter");
            s.waitGone("Insert PIC this way !!!");
        }
        return s.contains(result);
    });
    if (!seen) return ::testing::AssertionFailure() << key << " gave no " << result << s.dump();
    s.keys("Enter");
    if (!s.waitGone(result)) return ::testing::AssertionFailure() << result << " stayed";
    return ::testing::AssertionSuccess();
}

// The full-screen program on the GPIO lines: Program, then Verify, then Exit.
TEST_F(GpioSessions, ProgramAndVerifyInTheFullScreenProgramRunThroughTheLines) {
    Session s("gpio-session");
    onShimChip(s);
    s.environment["TOLMAK_LPT1"] = kPort;
    s.copyFixture("f628a.hex");
    writeFile(s.path("f628a.hex"), readFile(s.path("f628a.hex")) + ";PIC16F628A\r\n");
    ASSERT_TRUE(s.start("f628a.hex"));
    ASSERT_TRUE(s.waitFor("PIC16F628A", 1)) << s.dump();
    ASSERT_TRUE(s.waitFor("F10 Exit")) << s.dump();
    EXPECT_FALSE(s.contains("Simulated programmer")) << s.dump();

    ASSERT_TRUE(command(s, "F4", "Total time"));
    ASSERT_TRUE(command(s, "F5", "ProgMem and DataMem are OK"));
    s.keys("F10");
    int status = -1;
    ASSERT_TRUE(s.waitForEnd(status)) << s.dump();
    EXPECT_EQ(status, 0);
    const std::string report = readFile(s.path("chip.txt"));
    for (const char* line : {"refusals=0 first_refusal=\n", "released=17=0 27=0 22=0 23=0 25=0 24=",
                             "broken_rules=0\n", "program=1683 0186 1283 0A86 2803 3FFF"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
}

// The signal handler sets every line inactive before the program ends.
TEST_F(GpioSessions, ASignalWhileProgrammingLeavesTheLinesInactive) {
    Session s("gpio-signal");
    onShimChip(s);
    s.environment["TOLMAK_TEST_GPIO_TERM_AFTER"] = "10";
    s.environment["TOLMAK_TEST_GPIO_LINES"] = s.path("lines.txt").string();
    s.copyFixture("f628a.hex");
    const auto run = batch(s, "--quiet --program f628a.hex; echo status=$?");
    EXPECT_NE(run.output.find("status=143"), std::string::npos) << run.output;  // 128 + SIGTERM
    // The board's report: the lines inactive now (clock and data out enter the board inverted),
    // then what they were when the handler's last setting came, and no broken rule.
    const std::string lines = readFile(s.path("lines.txt"));
    EXPECT_EQ(lines.rfind("data=03 vdd=0 vpp=0 vpp2=0 clk=0 out=0\nsignal: data=", 0), 0u) << lines;
    EXPECT_EQ(lines.find("broken:"), std::string::npos) << lines;
}

// By low voltage: PGM raised, then the programming-voltage line, which the board takes to Vdd
// while PGM is high. A part whose LVP bit is set takes that as its entry.
TEST_F(GpioSessions, ALowVoltageProgramAndVerifyBreaksNoRule) {
    Session s("gpio-lvp");
    onShimChip(s);
    s.copyFixture("f628a_lvp.hex");
    const auto run = batch(s, "--lvp --program f628a_lvp.hex");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(kVerified), std::string::npos) << run.output;
    const std::string report = readFile(s.path("chip.txt"));
    for (const char* line : {"refusals=0 first_refusal=\n", "released=17=0 27=0 22=0 23=0 25=0 24=",
                             "board vdd=0 vpp=0 vpp2=0 clk=0 data=0 pgm=0\n", "broken_rules=0\n",
                             "program=1683 0186 1283 0A86 2803 3FFF"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
}

// The same run's entry by high voltage and by low voltage into a PIC16F628, whose family has no
// LVP bit (taken for a PIC16F628A with --force): only the low-voltage one breaks a rule.
TEST_F(GpioSessions, ALowVoltageEntryIntoAPartWithoutTheLvpBitIsABrokenRule) {
    for (const bool lowVoltage : {false, true}) {
        SCOPED_TRACE(lowVoltage ? "lvp" : "high voltage");
        Session s(std::string("gpio-lvp-entry-") + (lowVoltage ? "low" : "high"));
        onShimChip(s);
        s.environment["TOLMAK_TEST_GPIO_PART"] = "PIC16F628";
        const auto run =
            batch(s, std::string("--blank-check --force") + (lowVoltage ? " --lvp" : ""));
        EXPECT_EQ(run.status, 0) << run.output;
        const std::string report = readFile(s.path("chip.txt"));
        EXPECT_EQ(report.find("broken_rules=0\n") == std::string::npos, lowVoltage) << report;
        EXPECT_EQ(report.find("low-voltage entry into a part with its LVP bit clear") !=
                      std::string::npos,
                  lowVoltage)
            << report;
    }
}

// --lvp refused before any line is touched: a part without low-voltage programming, a programmer
// without a PGM line (which would go in by the programming voltage instead), and a configuration
// word that would turn it off for good unless --yes is given.
TEST_F(GpioSessions, LowVoltageRunsThatCannotBeDoneAreRefused) {
    const struct {
        const char* name;
        const char* port;
        const char* device;
        const char* arguments;
        const char* seen;
    } cases[] = {
        {"no-lvp-part", kPort, "PIC16F84A", "--lvp --blank-check",
         "--lvp: PIC16F84A has no low-voltage programming"},
        {"no-lvp-part-program", kPort, "PIC16F84A", "--lvp --yes --program f84a.hex",
         "--lvp: PIC16F84A has no low-voltage programming"},
        {"lvp-off-word", kPort, "PIC16F628A", "--lvp --program f628a.hex",
         "--lvp: the configuration word turns LVP off"},
        {"printer-port-board", "sim:PIC16F628A", "PIC16F628A", "--lvp --blank-check",
         "--lvp: LPT1 has no PGM line"},
        {"no-pgm-pin", kPort, "PIC16F628A",
         "--lvp --blank-check --pins vdd=17,vpp=27,pgc=22,pgd=23,pgdin=24",
         "--lvp: LPT1 has no PGM line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(std::string("gpio-lvp-") + c.name);
        onShimChip(s);
        s.copyFixture("f628a.hex");
        s.copyFixture("f84a.hex");
        std::string env;
        for (const auto& [key, value] : s.environment) env += key + "=" + shellQuote(value) + " ";
        const auto run =
            runCommand("cd " + shellQuote(s.folder().string()) + " && env " + env +
                       "./tolmak --port " + c.port + " --device " + c.device + " " + c.arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.seen), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(s.path("chip.txt")));
    }
}

TEST_F(GpioSessions, APinMapThatCannotBeReadIsRefusedBeforeAnyLineIsTouched) {
    Session s("gpio-pins");
    onShimChip(s);
    const auto run = batch(s, "--blank-check --pins vpp=27,pgc=22");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--pins vpp=27,pgc=22: pgd is not given"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(s.path("chip.txt")));
}

}  // namespace
}  // namespace tolmak::e2e
