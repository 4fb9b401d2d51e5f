#include <gtest/gtest.h>

#include "link/serial_protocol.h"
#include "platform/interrupts.h"
#include "tests/case_name.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

using Kind = sim::PicEvent::Kind;

std::uint64_t timeOf(const sim::SimulatedPic& part, Kind kind) {
    for (const auto& e : part.trace()) {
        if (e.kind == kind) return e.ns;
    }
    ADD_FAILURE() << "no such event";
    return 0;
}

struct PowerCase {
    const char* part;
    const char* device;  // the current device as the catalogue names it
    int vppLineSelect;
};

class PowerCycle : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerCycle, EntersAndLeavesProgrammingModeWithinThePartsTimingRules) {
    const PowerCase& c = GetParam();
    testing::SimBench bench;
    auto& part = bench.insert(c.part);
    gDevice.Name = c.device;
    gDevice.VppLineSelect = static_cast<std::int16_t>(c.vppLineSelect);
    bench.initPort();
    ASSERT_TRUE(CheckHardware());

    PowerUp();
    EXPECT_TRUE(part.inProgrammingMode());
    SendCommand(kCmdIncrementAddress);
    PowerDown();
    EXPECT_FALSE(part.inProgrammingMode());
    EXPECT_TRUE(part.violations().empty()) << part.violations().front().rule;

    const auto on = timeOf(part, Kind::PowerOn), enter = timeOf(part, Kind::EnterProgramming);
    const auto leave = timeOf(part, Kind::LeaveProgramming), off = timeOf(part, Kind::PowerOff);
    EXPECT_GE(static_cast<double>(enter - on), testing::fineUnitsNs(3200));
    EXPECT_GE(static_cast<double>(off - leave), testing::coarseUnitsNs(15));
    EXPECT_EQ(bench.board().trace().back().value, gHardware.StateIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PowerCycle,
    ::testing::Values(PowerCase{"PIC16F84", "PIC16F84", 1}, PowerCase{"PIC16C71", "PIC16C71", 1},
                      PowerCase{"PIC12C508", "PIC12C508", 1}, PowerCase{"PIC14000", "PIC14000", 1},
                      PowerCase{"PIC16C715", "PIC16C715", 1}),
    [](const auto& info) {
        return testing::caseName(std::string(info.param.part) + " as " + info.param.device +
                                     " Vpp" + std::to_string(info.param.vppLineSelect),
                                 info.index);
    });

TEST(PowerUp, APartOnTheSecondVppLineStaysOutOfProgrammingModeOnTheFirst) {
    testing::SimBench bench;
    auto& part = bench.insert("PIC14000");
    gDevice.Name = "PIC16C71";  // the user chose a device that takes Vpp on the first line
    bench.initPort();
    ASSERT_TRUE(CheckHardware());
    PowerUp();
    EXPECT_FALSE(part.inProgrammingMode());
    SendCommand(kCmdReadProgramData);
    EXPECT_EQ(ReadWord(), 0x3FFF);  // nobody drives the line
    PowerDown();
}

TEST(PowerUp, HoldsInterruptsOffFromItsFirstWriteToItsLastWait) {
    class WatchingPort : public PrinterPort {
      public:
        void writeData(std::uint8_t) override { enabled.push_back(interruptsEnabled()); }
        std::uint8_t readStatus() override { return 0; }
        void writeControl(std::uint8_t) override {}
        std::vector<bool> enabled;
    };
    testing::SimBench bench;
    auto port = std::make_unique<WatchingPort>();
    WatchingPort* watch = port.get();
    attachPrinterPort(1, std::move(port));
    bench.initPort();
    watch->enabled.clear();
    PowerUp();
    EXPECT_TRUE(interruptsEnabled());
    PowerDown();
    EXPECT_EQ(watch->enabled, (std::vector<bool>{false, false, true, true}));
}

TEST(SimulatedPart, FlagsAPowerUpThatBreaksItsRules) {
    // The part's own checks, with the board driven directly and time set by hand.
    VirtualClock clock(1'000'000);
    sim::ProgrammerBoard board(clock);
    board.insert(sim::makeKnownPart("PIC16F84"));
    auto* part = board.part();
    auto rules = [&] {
        std::vector<std::string> r;
        for (const auto& v : part->violations()) r.push_back(v.rule);
        return r;
    };
    // Default wiring: bit 0 data-out (active low), 1 clock (active low), 2 Vdd, 3 Vpp.
    board.writeData(0x08 | 0x03);  // Vpp without Vdd
    EXPECT_EQ(rules(), (std::vector<std::string>{"programming voltage without supply"}));
    board.writeData(0x03);
    part->clearRecords();
    board.writeData(0x04 | 0x00);  // Vdd on, clock and data high
    clock.advance(3'000'000);
    board.writeData(0x04 | 0x08 | 0x00);  // Vpp rises with clock and data high
    EXPECT_EQ(rules(),
              (std::vector<std::string>{"clock or data high as programming voltage rose"}));
    part->clearRecords();
    board.writeData(0x04);  // Vpp off again
    board.writeData(0x04 | 0x03);
    clock.advance(1'000'000);
    board.writeData(0x04 | 0x08 | 0x03);  // properly entered
    clock.advance(1'000);
    board.writeData(0x04 | 0x08 | 0x01);  // clock up 1 us later: too soon
    clock.advance(1'000);
    board.writeData(0x08 | 0x03);  // Vdd off while Vpp stays on
    const std::vector<std::string> expected{"first clock too soon after programming voltage",
                                            "supply removed before programming voltage"};
    EXPECT_EQ(rules(), expected);
}

}  // namespace
}  // namespace tolmak
