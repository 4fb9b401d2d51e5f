#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/line_driver.h"
#include "operations/device_commands.h"
#include "shell_core/key_events.h"
#include "tests/case_name.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

// The cause that the message shows below "Bad LPT Port Addres", or nothing without the message.
// The cause under "Bad LPT Port Addres" when the box is the one of an unusable port.
std::optional<std::string> badPortCause(const std::optional<BoxText>& box) {
    if (box && box->kind == kBoxNoTitle && box->mode == 3 && box->line1.empty() &&
        box->line2 == "Bad LPT Port Addres") {
        return box->line3;
    }
    return std::nullopt;
}

// Whether the box of an unusable port has been shown (by the command that checked the port).
bool sawBadPortMessage() {
    for (const ShownMessage& m : shownMessages()) {
        if (badPortCause(BoxText{m.kind, m.mode, m.line1, m.line2, m.line3})) return true;
    }
    return false;
}

// A port whose status register reads a chosen byte.
class FixedStatusPort : public PrinterPort {
  public:
    explicit FixedStatusPort(std::uint8_t status) : status_(status) {}
    void writeData(std::uint8_t) override {}
    std::uint8_t readStatus() override { return status_; }
    void writeControl(std::uint8_t) override {}

  private:
    std::uint8_t status_;
};

TEST(LookUpPort, ServedPortsGiveTheirLegacyAddresses) {
    testing::SimBench bench;  // serves LPT1
    attachPrinterPort(3, std::make_unique<FixedStatusPort>(0));
    EXPECT_EQ(LookUpPort(1), 0x378);
    EXPECT_EQ(LookUpPort(3), 0x3BC);
    gHardware.LptPort = 3;
    EXPECT_FALSE(InitPort().has_value());
    attachPrinterPort(2, std::make_unique<FixedStatusPort>(0));
    EXPECT_EQ(LookUpPort(2), 0x278);
}

TEST(LookUpPort, BadNumbersAndUnservedPortsAreRefusedWithAThreeSecondMessage) {
    testing::SimBench bench;
    setPrinterPortProblem(3, "/dev/parport2: Permission denied: join the lp group");
    for (int n : {-1, 4, 0, 2, 3, 32767}) {
        EXPECT_EQ(LookUpPort(n), 0) << n;
        // The line below names the cause: a number out of range, or what the port set-up found.
        const std::string cause =
            n == 2   ? ""
            : n == 3 ? "/dev/parport2: Permission denied: join the lp group"
                     : "LptPort=" + std::to_string(n) + ": only LPT1 to LPT3 exist";
        EXPECT_EQ(badPortCause(badPortBox(n)), cause) << n;
        // The port set-up and the hardware check hand the same box to their callers.
        gHardware.LptPort = static_cast<std::int16_t>(n);
        EXPECT_EQ(badPortCause(InitPort()), cause) << n;
        const HardwareCheck check = CheckHardware();
        EXPECT_FALSE(check);
        EXPECT_EQ(badPortCause(check.portProblem), cause) << n;
    }
    EXPECT_TRUE(shownMessages().empty()) << "the link shows nothing itself";
    setPrinterPortProblem(3, "");
}

TEST(LookUpPort, OnlyTheThreeLegacyAddressesAreAccepted) {
    for (std::uint16_t word : {0x378, 0x278, 0x3BC})
        EXPECT_TRUE(isPrinterPortAddress(word)) << word;
    for (std::uint16_t word : {0x0, 0x3BD, 0x379, 0x2F8, 0xD010, 0xFFFF}) {
        EXPECT_FALSE(isPrinterPortAddress(word)) << word;
    }
}

struct SampleCase {
    int dneg, dataIn;
    std::uint8_t status;
    int expected;
};

class SampleDataInCase : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleDataInCase, MasksTheStatusAndFlipsItByDneg) {
    const SampleCase& c = GetParam();
    testing::SimBench bench;
    attachPrinterPort(1, std::make_unique<FixedStatusPort>(c.status));
    gHardware.Dneg = static_cast<std::int16_t>(c.dneg);
    gHardware.DataIn = static_cast<std::int16_t>(c.dataIn);
    InitPort();
    EXPECT_EQ(SampleDataIn(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, SampleDataInCase,
                         ::testing::Values(SampleCase{1, 64, 0x00, 64}, SampleCase{1, 64, 0x40, 0},
                                           SampleCase{1, 64, 0xBF, 64}, SampleCase{0, 64, 0x40, 64},
                                           SampleCase{0, 64, 0xBF, 0},
                                           SampleCase{1, 128, 0x7F, 128},
                                           SampleCase{0, 8, 0x08, 8}),
                         [](const auto& info) {
                             return "Dneg" + std::to_string(info.param.dneg) + "_DataIn" +
                                    std::to_string(info.param.dataIn) + "_Status" +
                                    std::to_string(info.param.status);
                         });

TEST(InitPort, IdlesTheLinesThenClearsDataAndResetsThePrinterControl) {
    testing::SimBench bench;
    InitPort();
    const auto& t = bench.board().trace();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].kind, sim::LineEvent::Kind::Data);
    EXPECT_EQ(t[0].value, 3);
    EXPECT_EQ(t[1].kind, sim::LineEvent::Kind::Data);
    EXPECT_EQ(t[1].value, 0);
    EXPECT_EQ(t[2].kind, sim::LineEvent::Kind::Control);
    EXPECT_EQ(t[2].value, 0x0B);
    EXPECT_EQ(t[3].kind, sim::LineEvent::Kind::Control);
    EXPECT_EQ(t[3].value, 0x0D);
    EXPECT_GE(static_cast<double>(t[3].ns - t[2].ns), testing::coarseUnitsNs(5));
    EXPECT_EQ(gHardware.PortBase, 0x378);
}

TEST(InitPort, WithAnUnusablePortNothingIsWritten) {
    testing::SimBench bench;
    gHardware.LptPort = 4;
    const auto box = InitPort();
    EXPECT_EQ(gHardware.PortBase, 0);
    EXPECT_TRUE(bench.board().trace().empty());
    EXPECT_TRUE(badPortCause(box).has_value());
}

struct HardwareCase {
    const char* what;
    sim::BoardWiring wiring;
    sim::StuckLine stuck;
    int lptPort;
    bool good;
};

sim::BoardWiring dataOutOnBit5() {
    sim::BoardWiring w;
    w.dataOutBit = 5;
    w.dataOutActiveLow = false;
    return w;
}

sim::BoardWiring vddOnBit6() {
    sim::BoardWiring w;
    w.vddBit = 6;
    return w;
}

sim::BoardWiring statusOnBusy() {
    sim::BoardWiring w;
    w.statusBit = 7;
    return w;
}

sim::BoardWiring dataInNotInverted() {
    sim::BoardWiring w;
    w.statusInverted = false;
    return w;
}

class CheckHardwareCase : public ::testing::TestWithParam<HardwareCase> {};

TEST_P(CheckHardwareCase, PassesOnlyWhenTheDataLineFollowsDataOutAndFallsWithTheSupply) {
    const HardwareCase& c = GetParam();
    testing::SimBench bench(c.wiring);
    bench.insert("PIC16F84");
    bench.board().setStuckDataLine(c.stuck);
    bench.initPort();
    gHardware.LptPort = static_cast<std::int16_t>(c.lptPort);
    EnableKeyEvents();

    EXPECT_EQ(HardwareAnswers(), c.good) << c.what;
    // The check switches key events off; a fault box switches them on again as it closes.
    EXPECT_EQ(keyEventsEnabled(), !c.good) << c.what;
    bool fault = false;
    for (const ShownMessage& m : shownMessages()) {
        if (m.kind == kBoxNoTitle && m.mode == kModeEscOnly && m.line1 == "Hardware Fault" &&
            m.line2 == "Check power, connections and port!" && m.line3.empty()) {
            fault = true;
        }
    }
    EXPECT_EQ(fault, !c.good) << c.what;
    EXPECT_EQ(sawBadPortMessage(), c.lptPort != 1) << c.what;
    if (c.lptPort == 1) {
        // The lines are left idle, also after a failed check.
        std::uint8_t last = 0;
        for (const auto& e : bench.board().trace()) {
            if (e.kind == sim::LineEvent::Kind::Data) last = e.value;
        }
        EXPECT_EQ(last, gHardware.StateIdle) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, CheckHardwareCase,
    ::testing::Values(
        HardwareCase{"working board", {}, sim::StuckLine::None, 1, true},
        HardwareCase{"no port behind LPT2", {}, sim::StuckLine::None, 2, false},
        HardwareCase{"data-out on another bit", dataOutOnBit5(), sim::StuckLine::None, 1, false},
        HardwareCase{"supply on another bit", vddOnBit6(), sim::StuckLine::None, 1, false},
        HardwareCase{"data-in on another status bit", statusOnBusy(), sim::StuckLine::None, 1,
                     false},
        HardwareCase{"data-in not inverted", dataInNotInverted(), sim::StuckLine::None, 1, false},
        HardwareCase{"data line stuck low", {}, sim::StuckLine::Low, 1, false},
        HardwareCase{"data line stuck high", {}, sim::StuckLine::High, 1, false}),
    [](const auto& info) { return testing::caseName(info.param.what, info.index); });

TEST(CheckHardware, AnEmptySocketStillAnswers) {
    testing::SimBench bench;  // nothing in the socket: the pull-up still follows data-out
    bench.initPort();
    EXPECT_TRUE(CheckHardware());
    EXPECT_TRUE(shownMessages().empty());
}

TEST(CheckHardware, TakesUpTheVppLineOfTheCurrentDevice) {
    testing::SimBench bench;
    bench.initPort();
    gDevice.Name = "PIC14000";
    EXPECT_TRUE(CheckHardware());
    EXPECT_EQ(gHardware.StateClk0Data0, 23);
}

}  // namespace
}  // namespace tolmak
