#include <gtest/gtest.h>

#include "link/serial_protocol.h"
#include "platform/interrupts.h"
#include "tests/case_name.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

using Kind = sim::PicEvent::Kind;

// The power cycle that held programming mode: the power-on before the entry (not that of the
// hardware check), the entry, the leaving and the power-off after it, as signed nanoseconds.
struct ProgrammingCycle {
    std::int64_t on = 0, enter = 0, leave = 0, off = 0;
};

ProgrammingCycle lastProgrammingCycle(const sim::SimulatedPic& part) {
    const auto& trace = part.trace();
    ProgrammingCycle c;
    auto at = [](const sim::PicEvent& e) { return static_cast<std::int64_t>(e.ns); };
    std::size_t entry = trace.size();
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].kind == Kind::EnterProgramming) entry = i;
    }
    if (entry == trace.size()) {
        ADD_FAILURE() << "programming mode never entered";
        return c;
    }
    c.enter = at(trace[entry]);
    bool on = false, leave = false, off = false;
    for (std::size_t i = entry; i-- > 0 && !on;) {
        if (trace[i].kind == Kind::PowerOn) c.on = at(trace[i]), on = true;
    }
    for (std::size_t i = entry + 1; i < trace.size() && !off; ++i) {
        if (!leave && trace[i].kind == Kind::LeaveProgramming) c.leave = at(trace[i]), leave = true;
        if (leave && trace[i].kind == Kind::PowerOff) c.off = at(trace[i]), off = true;
    }
    EXPECT_TRUE(on && leave && off) << "power-on, leaving and power-off around the entry";
    return c;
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

    const ProgrammingCycle cycle = lastProgrammingCycle(part);
    EXPECT_GE(static_cast<double>(cycle.enter - cycle.on), testing::fineUnitsNs(3200));
    EXPECT_GE(static_cast<double>(cycle.off - cycle.leave), testing::coarseUnitsNs(15));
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

// A flash part set to run its program as soon as it has a supply: its family is entered with the
// programming voltage before the supply and left with the supply gone first, through the
// default wiring and through one with other bits and inverted supplies.
TEST(PowerUp, AVppFirstPartIsEnteredAndLeftWithTheProgrammingVoltageAroundTheSupply) {
    struct Case {
        const char* name;
        sim::BoardWiring board;
        std::int16_t vddOn, vddOff, vppOn, vppOff, vppOn2, vppOff2;
    };
    sim::BoardWiring other;
    other.vddBit = 4;
    other.vddActiveLow = true;
    other.vppBit = 2;
    other.vppActiveLow = true;
    other.vpp2Bit = 3;
    const Case cases[] = {{"default wiring", {}, 4, 0, 8, 0, 16, 0},
                          {"other wiring", other, 0, 16, 0, 4, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SimBench bench(c.board);
        gHardware.VddOn = c.vddOn;
        gHardware.VddOff = c.vddOff;
        gHardware.VppOn = c.vppOn;
        gHardware.VppOff = c.vppOff;
        gHardware.VppOn2 = c.vppOn2;
        gHardware.VppOff2 = c.vppOff2;
        auto& part = bench.insert("PIC12F675");
        ASSERT_TRUE(part.setInternalOscillatorNoMclr());
        gDevice.Family = kFamilyFlash675;
        bench.initPort();
        ASSERT_TRUE(CheckHardware());
        // The start-up byte 0 powers a part on inverted supplies with clock and data high: that
        // is the port set-up's, not the power cycle's.
        part.clearRecords();
        bench.board().clearTrace();

        PowerUp();
        EXPECT_TRUE(part.inProgrammingMode());
        SendCommand(kCmdLoadConfiguration);
        LoadWord(0x3FFF);
        for (int i = 0; i < 6; ++i) SendCommand(kCmdIncrementAddress);
        SendCommand(kCmdReadProgramData);
        EXPECT_EQ(ReadWord(), 0x0FC3);  // the device ID
        PowerDown();
        EXPECT_FALSE(part.inProgrammingMode());
        EXPECT_TRUE(part.violations().empty()) << part.violations().front().rule;

        // When each supply rose and fell, and when the clock first rose.
        std::int64_t vppOn = -1, vddOn = -1, clockUp = -1, vddOff = -1, vppOff = -1;
        sim::BoardLines before;
        for (const sim::LineEvent& e : bench.board().trace()) {
            if (e.kind != sim::LineEvent::Kind::Data) continue;
            const auto ns = static_cast<std::int64_t>(e.ns);
            if (e.lines.vpp && !before.vpp) vppOn = ns;
            if (e.lines.vdd && !before.vdd) vddOn = ns;
            if (e.lines.clk && !before.clk && clockUp < 0) clockUp = ns;
            if (!e.lines.vdd && before.vdd) vddOff = ns;
            if (!e.lines.vpp && before.vpp) vppOff = ns;
            if (e.lines.vpp && !e.lines.vdd) {
                EXPECT_FALSE(e.lines.clk || e.lines.dataOut);
            }
            before = e.lines;
        }
        EXPECT_GE(static_cast<double>(vddOn - vppOn), 5000.0);
        EXPECT_GE(static_cast<double>(clockUp - vddOn), 5000.0);
        EXPECT_GT(vppOff, vddOff);
        EXPECT_EQ(bench.board().trace().back().value, gHardware.StateIdle);
    }
}

// The hardware check of a part entered with the programming voltage first never gives it the
// supply alone, where a part set to its internal oscillator with MCLR off would run its program;
// an old part keeps the check's supply-only step.
TEST(CheckHardware, APartEnteredVppFirstIsCheckedUnderTheProgrammingVoltage) {
    const struct {
        const char* part;
        std::int16_t family;
        bool supplyAlone;
    } cases[] = {{"PIC12F675", kFamilyFlash675, false}, {"PIC16F84", kFamilyEeprom14, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        testing::SimBench bench;
        auto& part = bench.insert(c.part);
        if (c.family == kFamilyFlash675) {
            ASSERT_TRUE(part.setInternalOscillatorNoMclr());
        }
        gDevice.Family = c.family;
        bench.initPort();
        part.clearRecords();
        bench.board().clearTrace();
        ASSERT_TRUE(CheckHardware());
        bool supplyAlone = false;
        std::uint8_t last = 0;
        for (const sim::LineEvent& e : bench.board().trace()) {
            if (e.kind != sim::LineEvent::Kind::Data) continue;
            if (e.lines.vdd && !e.lines.vpp) supplyAlone = true;
            last = e.value;
        }
        EXPECT_EQ(supplyAlone, c.supplyAlone);
        EXPECT_TRUE(part.violations().empty()) << part.violations().front().rule;
        EXPECT_EQ(last, gHardware.StateIdle);
        PowerUp();
        EXPECT_TRUE(part.inProgrammingMode());
        PowerDown();
        EXPECT_TRUE(part.violations().empty()) << part.violations().front().rule;
    }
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

TEST(SimulatedBoard, SupplyAndProgrammingVoltageTakeTimeToRise) {
    // The board's supply settles in 1 ms and its programming voltage rises in 100 us; the part's
    // hold time of 5 us runs from there. Each case: the wait after Vdd before Vpp, the wait after
    // Vpp before the first clock, and the rules broken.
    struct Case {
        std::uint64_t afterVddNs, afterVppNs;
        std::vector<std::string> rules;
    } cases[] = {
        {2'700'000, 6'500'000, {}},  // the program's own waits
        {1'000'000, 105'000, {}},    // just enough of each
        {50, 6'500'000, {"programming voltage raised before the supply settled"}},
        {900'000, 6'500'000, {"programming voltage raised before the supply settled"}},
        {2'700'000, 5'000, {"first clock too soon after programming voltage"}},
        {2'700'000, 104'000, {"first clock too soon after programming voltage"}},
    };
    for (const Case& c : cases) {
        VirtualClock clock(1'000'000);
        sim::ProgrammerBoard board(clock);
        board.insert(sim::makeKnownPart("PIC16F84A"));
        board.writeData(0x04 | 0x03);  // Vdd on, clock and data low
        clock.advance(c.afterVddNs);
        board.writeData(0x04 | 0x08 | 0x03);  // Vpp on
        clock.advance(c.afterVppNs);
        board.writeData(0x04 | 0x08 | 0x01);  // first clock up
        EXPECT_EQ(testing::rulesOf(*board.part()), c.rules) << c.afterVddNs << " " << c.afterVppNs;
    }
}

}  // namespace
}  // namespace tolmak
