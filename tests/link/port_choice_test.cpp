#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "catalogue/device_descriptor.h"
#include "fullscreen/startup.h"
#include "link/line_driver.h"
#include "link/serial_protocol.h"
#include "platform/clock.h"
#include "platform/exit_hooks.h"
#include "platform/printer_port.h"
#include "shell_core/message_box.h"
#include "shell_core/printer_ports.h"
#include "tests/case_name.h"

namespace tolmak {
namespace {

using Kind = PortChoice::Kind;

struct ParseCase {
    const char* value;
    bool valid;
    Kind kind;
    const char* device;
    std::uint16_t address;
};

class ParseChoice : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseChoice, NamesABackendOrNothing) {
    const ParseCase& c = GetParam();
    const auto choice = parsePortChoice(c.value);
    ASSERT_EQ(choice.has_value(), c.valid) << c.value;
    if (!choice) return;
    EXPECT_EQ(choice->kind, c.kind) << c.value;
    EXPECT_EQ(choice->device, c.device) << c.value;
    EXPECT_EQ(choice->address, c.address) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParseChoice,
    ::testing::Values(
        ParseCase{"sim", true, Kind::Simulated, "", 0},
        ParseCase{" sim ", true, Kind::Simulated, "", 0},
        ParseCase{"sim:PIC16F84", true, Kind::Simulated, "PIC16F84", 0},
        ParseCase{"/dev/parport0", true, Kind::Ppdev, "/dev/parport0", 0},
        ParseCase{"/dev/parport12", true, Kind::Ppdev, "/dev/parport12", 0},
        ParseCase{"io:378", true, Kind::DirectIo, "", 0x378},
        ParseCase{"io:d010", true, Kind::DirectIo, "", 0xD010},
        ParseCase{"", false, Kind::None, "", 0}, ParseCase{"SIM", false, Kind::None, "", 0},
        ParseCase{"sim:", false, Kind::None, "", 0},
        ParseCase{"/dev/parport", false, Kind::None, "", 0},
        ParseCase{"/dev/parportx", false, Kind::None, "", 0},
        ParseCase{"/dev/lp0", false, Kind::None, "", 0}, ParseCase{"io:", false, Kind::None, "", 0},
        ParseCase{"io:0", false, Kind::None, "", 0}, ParseCase{"io:37g", false, Kind::None, "", 0},
        ParseCase{"io:12345", false, Kind::None, "", 0},
        ParseCase{"io:-378", false, Kind::None, "", 0}),
    [](const auto& info) {
        return testing::caseName(*info.param.value ? info.param.value : "empty", info.index);
    });

std::array<Kind, 3> kinds(const std::array<PortChoice, 3>& chosen) {
    return {chosen[0].kind, chosen[1].kind, chosen[2].kind};
}

TEST(ChoosePorts, DefaultsToPpdevWhereANodeExistsAndToTheSimulatorWithoutAnyPort) {
    std::vector<std::string> problems;
    auto none = [](int) { return false; };
    EXPECT_EQ(kinds(choosePorts({}, none, false, problems)),
              (std::array{Kind::Simulated, Kind::None, Kind::None}));

    auto first = [](int n) { return n == 0; };
    const auto real = choosePorts({}, first, true, problems);
    EXPECT_EQ(kinds(real), (std::array{Kind::Ppdev, Kind::None, Kind::None}));
    EXPECT_EQ(real[0].device, "/dev/parport0");

    // A machine whose only port is /dev/parport1 serves LPT2 and gets no simulator.
    auto second = [](int n) { return n == 1; };
    EXPECT_EQ(kinds(choosePorts({}, second, true, problems)),
              (std::array{Kind::None, Kind::Ppdev, Kind::None}));
    EXPECT_TRUE(problems.empty());
}

TEST(ChoosePorts, AVariableOverridesTheDefaultAndABadOneLeavesThePortUnserved) {
    std::vector<std::string> problems;
    auto first = [](int n) { return n == 0; };
    const auto chosen =
        choosePorts({std::string("sim:PIC12C508"), std::string("io:278"), std::string("parport0")},
                    first, true, problems);
    EXPECT_EQ(kinds(chosen), (std::array{Kind::Simulated, Kind::DirectIo, Kind::None}));
    EXPECT_EQ(chosen[0].device, "PIC12C508");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "TOLMAK_LPT3: \"parport0\" names no port");
}

class SetUpFromEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        setActiveClock(&clock_);
        setStartupDefaults();
        // The bit delay measured on the virtual clock, as start-up measures it on the real one.
        gHardware.ProgDelay = CalibrateDelay();
        clearExitHooks();
        shownMessages().clear();
    }
    void TearDown() override {
        for (const char* v : {"TOLMAK_LPT1", "TOLMAK_LPT2", "TOLMAK_LPT3"}) unsetenv(v);
        releasePrinterPorts();
        clearExitHooks();
        setActiveClock(nullptr);
    }
    VirtualClock clock_{1'000'000'000};
};

// A port on the virtual clock gets the bit delay measured on such a clock of its own: the
// measurement spins nothing and gives the same count every time.
TEST_F(SetUpFromEnvironment, TheBitDelayOfAVirtualPortIsMeasuredOnTheVirtualClock) {
    setenv("TOLMAK_LPT1", "sim:PIC16F84A,virtual", 1);
    setenv("TOLMAK_LPT2", "sim", 1);
    struct Case {
        int lpt;
        const char* given;
        bool virtualClock;
    } cases[] = {{1, "", true},     {2, "", false},
                 {3, "", false},    {2, "sim,virtual", true},
                 {1, "sim", false}, {0, "sim,virtual", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(portRunsOnVirtualClock(c.lpt, c.given), c.virtualClock) << c.lpt << c.given;
    }
    VirtualClock fresh{1'000'000'000};
    setActiveClock(&fresh);
    const std::int16_t onVirtual = CalibrateDelay();
    setActiveClock(&clock_);
    const std::uint64_t before = clock_.nowNanoseconds();
    EXPECT_EQ(measureBitDelayFor(1), onVirtual);
    EXPECT_EQ(measureBitDelayFor(2, "sim,virtual"), onVirtual);
    // Measured on a clock of its own: the active one is back and has not moved.
    EXPECT_EQ(&activeClock(), &clock_);
    EXPECT_EQ(clock_.nowNanoseconds(), before);
}

TEST_F(SetUpFromEnvironment, BuildsTheBackendsAndSaysWhenTheProgrammerIsSimulated) {
    setenv("TOLMAK_LPT1", "sim:PIC16F84", 1);
    setenv("TOLMAK_LPT2", "/dev/parport97", 1);
    setenv("TOLMAK_LPT3", "io:0", 1);
    setUpPrinterPorts();
    EXPECT_NE(printerPortAt(1), nullptr);
    EXPECT_EQ(printerPortAt(2), nullptr);  // the node does not exist
    EXPECT_EQ(printerPortAt(3), nullptr);
    EXPECT_TRUE(programmerIsSimulated());
    EXPECT_EQ(programmerLabel(), "Simulated programmer, PIC16F84");
    ASSERT_EQ(printerPortProblems().size(), 2u);
    EXPECT_EQ(printerPortProblems()[0], "TOLMAK_LPT3: \"io:0\" names no port");
    EXPECT_EQ(printerPortProblems()[1].rfind("LPT2: /dev/parport97: ", 0), 0u);
    gHardware.LptPort = 2;
    EXPECT_FALSE(programmerIsSimulated());
    EXPECT_EQ(programmerLabel(), "");
}

TEST_F(SetUpFromEnvironment, AnUnusablePortIsReportedWithItsCause) {
    setenv("TOLMAK_LPT1", "sim:PIC16X99", 1);
    setenv("TOLMAK_LPT2", "/dev/parport97", 1);
    setenv("TOLMAK_LPT3", "", 1);  // set but empty: as if unset
    setUpPrinterPorts();
    EXPECT_EQ(printerPortAt(1), nullptr);  // an unknown part is refused, not an empty socket
    EXPECT_EQ(printerPortProblem(1), "unknown simulated part PIC16X99");
    EXPECT_EQ(printerPortProblem(2), "/dev/parport97: No such file or directory");
    if (!std::filesystem::exists("/dev/parport2")) {
        EXPECT_EQ(printerPortProblem(3), "no /dev/parport2, and TOLMAK_LPT3 is not set");
    }
    const auto box = InitPort();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->line2, "Bad LPT Port Addres");
    EXPECT_EQ(box->line3, "unknown simulated part PIC16X99");
}

TEST_F(SetUpFromEnvironment, ASimulatedPartIsNamedInAnyCase) {
    setenv("TOLMAK_LPT1", "sim:pic16f84", 1);
    setUpPrinterPorts();
    EXPECT_NE(printerPortAt(1), nullptr);
    EXPECT_EQ(programmerLabel(), "Simulated programmer, PIC16F84");
    EXPECT_TRUE(printerPortProblems().empty());
}

// Writes a word to program address 0 of the part in the socket and reads address 0 back.
std::uint16_t writeThenRead(std::uint16_t word) {
    PowerUp();
    SendCommand(kCmdLoadProgramData);
    LoadWord(word);
    SendCommand(kCmdBeginProgramming);
    CoarseWait(11);
    PowerDown();
    return word;
}

std::uint16_t readFirstWord() {
    PowerUp();
    SendCommand(kCmdReadProgramData);
    const std::uint16_t w = ReadWord();
    PowerDown();
    return w;
}

TEST_F(SetUpFromEnvironment, TheSimulatedPartFollowsTheSelectedDevice) {
    setenv("TOLMAK_LPT1", "sim", 1);
    setUpPrinterPorts();
    EXPECT_EQ(programmerLabel(), "Simulated programmer");
    gDevice.Name = "PIC16F84";
    InitPort();
    ASSERT_TRUE(CheckHardware());
    writeThenRead(0x1234);
    EXPECT_EQ(readFirstWord(), 0x1234);  // kept between commands
    ASSERT_TRUE(CheckHardware());
    EXPECT_EQ(readFirstWord(), 0x1234);

    gDevice.Name = "PIC16C84";  // another device: a fresh blank part of that kind
    EXPECT_EQ(readFirstWord(), 0x3FFF);
    writeThenRead(0x0ABC);
    EXPECT_EQ(readFirstWord(), 0x0ABC);
    gDevice.Name = "PIC16F84";
    EXPECT_EQ(readFirstWord(), 0x3FFF);

    // A device the simulator does not know: a part of its family and size from the catalogue.
    gDevice.Name = "PIC16X99";
    gDevice.Family = 4;
    gDevice.ProgramSize = 256;
    PowerUp();
    SendCommand(kCmdReadProgramData);
    EXPECT_EQ(ReadWord() & 0x0FFF, 0x0FFF);  // a 12-bit part starts at its configuration word
    PowerDown();
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(SetUpFromEnvironment, AFixedPartStaysWhateverTheDevice) {
    setenv("TOLMAK_LPT1", "sim:PIC16F84", 1);
    setUpPrinterPorts();
    gDevice.Name = "PIC16F84";
    InitPort();
    writeThenRead(0x0042);
    gDevice.Name = "PIC16C71";
    EXPECT_EQ(readFirstWord(), 0x0042);
}

}  // namespace
}  // namespace tolmak
