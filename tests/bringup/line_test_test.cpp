// The guided line test: every stop lights exactly its line as a board of the same wiring sees it,
// the texts name the right pin and the levels a meter reads, the screen follows the keys and the
// data-in line, and every way out leaves the lines idle.
#include "shell_core/line_test.h"

#include <gtest/gtest.h>

#include "fullscreen/line_test_dialog.h"
#include "fullscreen/main_menu.h"
#include "sim_bench.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tui/keyboard.h"

namespace tolmak::testing {
namespace {

// The profile that describes a board's wiring.
HardwareProfile profileFor(const sim::BoardWiring& w) {
    HardwareProfile p;
    auto pair = [](int bit, bool activeLow, std::int16_t& on, std::int16_t& off) {
        on = static_cast<std::int16_t>(activeLow ? 0 : 1 << bit);
        off = static_cast<std::int16_t>(activeLow ? 1 << bit : 0);
    };
    pair(w.clkBit, w.clkActiveLow, p.ClkHi, p.ClkLo);
    pair(w.dataOutBit, w.dataOutActiveLow, p.OutHi, p.OutLo);
    pair(w.vddBit, w.vddActiveLow, p.VddOn, p.VddOff);
    pair(w.vppBit, w.vppActiveLow, p.VppOn, p.VppOff);
    pair(w.vpp2Bit, w.vpp2ActiveLow, p.VppOn2, p.VppOff2);
    p.DataIn = static_cast<std::int16_t>(1 << w.statusBit);
    p.Dneg = w.statusInverted ? 1 : 0;
    return p;
}

sim::BoardWiring invertedWiring() {
    sim::BoardWiring w;
    w.clkBit = 7;
    w.clkActiveLow = false;
    w.dataOutBit = 5;
    w.dataOutActiveLow = false;
    w.vddBit = 1;
    w.vddActiveLow = true;
    w.vppBit = 0;
    w.vppActiveLow = true;
    w.vpp2Bit = 6;
    w.statusBit = 7;
    w.statusInverted = false;
    return w;
}

// The lines a stop must switch on, and no others.
sim::BoardLines expectedLines(const LineTestStop& stop) {
    sim::BoardLines l;
    l.vdd = (stop.line == TestedLine::Vdd && stop.on) || vddHeld(stop.line);
    l.vpp = stop.line == TestedLine::Vpp && stop.on;
    l.vpp2 = stop.line == TestedLine::Vpp1 && stop.on;
    l.clk = stop.line == TestedLine::Clock && stop.on;
    l.dataOut = (stop.line == TestedLine::OutData && stop.on) || stop.line == TestedLine::DataIn;
    return l;
}

std::string linesText(const sim::BoardLines& l) {
    return boardText(l);
}

bool has(const std::vector<std::string>& texts, const std::string& part) {
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

TEST(LineTestSteps, EveryStopLightsExactlyItsLineOnABoardOfTheSameWiring) {
    for (const sim::BoardWiring& wiring : {sim::BoardWiring{}, invertedWiring()}) {
        VirtualClock clock;
        sim::ProgrammerBoard board(clock, wiring);
        const HardwareProfile profile = profileFor(wiring);
        for (std::size_t i = 0; i < lineTestStops().size(); ++i) {
            const LineTestStop& stop = lineTestStops()[i];
            board.writeData(lineTestState(profile, stop));
            EXPECT_EQ(linesText(board.lines()), linesText(expectedLines(stop)))
                << "stop " << i << " wiring with clock on D" << wiring.clkBit;
        }
    }
}

TEST(LineTestSteps, OneVppLineDescribedTwiceIsSwitchedOnceForEitherStep) {
    HardwareProfile shared;
    shared.VppOn2 = shared.VppOn;
    shared.VppOff2 = shared.VppOff;
    EXPECT_EQ(lineTestState(shared, {TestedLine::Vpp1, true}), 3 + 8);
    EXPECT_EQ(lineTestState(shared, {TestedLine::Vpp, true}), 3 + 8);
    // Active low and shared: off is the bit once, not twice (which would carry into the next).
    shared.VppOn = shared.VppOn2 = 0;
    shared.VppOff = shared.VppOff2 = 8;
    EXPECT_EQ(lineTestState(shared, {TestedLine::Vdd, true}), 3 + 4 + 8);
    EXPECT_TRUE(has(lineTestTexts(shared, {TestedLine::Vpp1, true}), "share one port bit"));
}

TEST(LineTestSteps, PinsFollowTheWiringAndTheStatusBits) {
    const HardwareProfile defaults;
    EXPECT_EQ(pinText(outputPin(defaults, TestedLine::Vdd), false), "pin 4 (D2)");
    EXPECT_EQ(pinText(outputPin(defaults, TestedLine::Clock), false), "pin 3 (D1)");
    EXPECT_TRUE(outputPin(defaults, TestedLine::Clock).inverted);
    EXPECT_EQ(pinText(outputPin(defaults, TestedLine::Vpp1), false), "pin 6 (D4)");
    HardwareProfile unwired;
    unwired.VppOn2 = unwired.VppOff2 = 0;
    EXPECT_EQ(outputPin(unwired, TestedLine::Vpp1).pin, 0);
    EXPECT_TRUE(has(lineTestTexts(unwired, {TestedLine::Vpp1, true}), "no port bit"));

    const std::pair<int, const char*> status[] = {
        {8, "pin 15 (ERROR)"}, {16, "pin 13 (SELECT)"}, {32, "pin 12 (PAPER END)"},
        {64, "pin 10 (ACK)"},  {128, "pin 11 (BUSY)"},  {4, "no pin"}};
    for (const auto& [mask, text] : status) {
        HardwareProfile p;
        p.DataIn = static_cast<std::int16_t>(mask);
        EXPECT_EQ(pinText(dataInPin(p), true), text) << mask;
    }
}

TEST(LineTestSteps, MeterLevelsAtThePinAreTheOppositeOfTheSocketWhereTheStageInverts) {
    struct Case {
        LineTestStop stop;
        const char* pin;
        const char* socket;
    };
    const HardwareProfile defaults;  // Vdd and Vpp active high, clock and data-out inverted
    const Case cases[] = {
        {{TestedLine::Vdd, true},
         "pin 4 (D2) to ground: about 5 V",
         "Socket Vdd to socket Vss: about 5 V"},
        {{TestedLine::Vdd, false}, "pin 4 (D2) to ground: about 0 V", "about 0 V"},
        {{TestedLine::Vpp, true},
         "pin 5 (D3) to ground: about 5 V",
         "MCLR/Vpp to socket Vss: about 13 V"},
        {{TestedLine::Clock, true},
         "pin 3 (D1) to ground: about 0 V",
         "clock pin to socket Vss: about 5 V"},
        {{TestedLine::Clock, false},
         "pin 3 (D1) to ground: about 5 V",
         "clock pin to socket Vss: about 0 V"},
        {{TestedLine::OutData, true},
         "pin 2 (D0) to ground: about 0 V",
         "data pin to socket Vss: about 5 V"},
    };
    for (const Case& c : cases) {
        const auto texts = lineTestTexts(defaults, c.stop);
        EXPECT_TRUE(has(texts, c.pin)) << texts[0];
        EXPECT_TRUE(has(texts, c.socket)) << texts[0];
    }
}

TEST(LineTestSteps, DataInShowsThePinAndTheLineThroughBusyAndNeg) {
    struct Case {
        int dataIn, dneg;
        std::uint8_t status;
        const char* text;
    };
    const Case cases[] = {
        {64, 1, 0x40, "Data In, pin 10 (ACK): pin high, line 0"},
        {64, 1, 0x00, "Data In, pin 10 (ACK): pin low, line 1"},
        {64, 0, 0x40, "Data In, pin 10 (ACK): pin high, line 1"},
        // The port inverts BUSY: a set bit is a low pin.
        {128, 0, 0x80, "Data In, pin 11 (BUSY): pin low, line 1"},
        {128, 1, 0x00, "Data In, pin 11 (BUSY): pin high, line 1"},
        {8, 0, 0xF7, "Data In, pin 15 (ERROR): pin low, line 0"},
    };
    for (const Case& c : cases) {
        HardwareProfile p;
        p.DataIn = static_cast<std::int16_t>(c.dataIn);
        p.Dneg = static_cast<std::int16_t>(c.dneg);
        EXPECT_EQ(dataInText(p, c.status), c.text);
    }
}

class LineTestScreenTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        bench_ = std::make_unique<SimBench>();
        bench_->initPort();
    }
    void TearDown() override {
        bench_.reset();
        DialogFixture::TearDown();
    }
    bool linesIdle() const {
        const sim::BoardLines l = bench_->board().lines();
        return !l.vdd && !l.vpp && !l.vpp2 && !l.clk && !l.dataOut;
    }
    // The window's rows as text.
    static std::string window() {
        std::string all;
        for (int r = 5; r <= 20; ++r) all += row(r) + "\n";
        return all;
    }
    static bool shows(const std::string& part) { return window().find(part) != std::string::npos; }
    std::unique_ptr<SimBench> bench_;
};

TEST_F(LineTestScreenTest, KeysStepTheLinesAndTheDataInLineIsShownAsTheBoardDrivesIt) {
    LineTestScreen screen;
    ASSERT_TRUE(screen.ready());
    EXPECT_TRUE(shows("Step 1 of 12: All lines off")) << window();
    EXPECT_TRUE(linesIdle());

    screen.handle(kKeyEnter);
    EXPECT_TRUE(bench_->board().lines().vdd);
    EXPECT_TRUE(shows("Step 2 of 12: Vdd on")) << window();
    EXPECT_TRUE(shows("DB-25 pin 4 (D2) to ground: about 5 V"));
    EXPECT_TRUE(shows("Simulated board: Vdd 1  Vpp 0"));

    screen.handle(kKeySpace);
    EXPECT_FALSE(bench_->board().lines().vdd);
    EXPECT_TRUE(shows("Step 3 of 12: Vdd off")) << window();

    // On to OutData: the board's data line follows it, and so does the data-in row.
    while (!shows("OutData on")) ASSERT_TRUE(screen.handle(kKeyEnter));
    EXPECT_TRUE(shows("Data In, pin 10 (ACK): pin low, line 1")) << window();
    screen.handle(kKeySpace);
    EXPECT_TRUE(shows("Data In, pin 10 (ACK): pin high, line 0")) << window();

    // Back on, then the data line bridged to ground: the row shows it at the next refresh,
    // with no key, and again when the bridge goes.
    screen.handle(kKeySpace);
    EXPECT_TRUE(shows("line 1")) << window();
    bench_->board().setStuckDataLine(sim::StuckLine::Low);
    screen.refresh();
    EXPECT_TRUE(shows("Data In, pin 10 (ACK): pin high, line 0")) << window();
    bench_->board().setStuckDataLine(sim::StuckLine::None);
    screen.refresh();
    EXPECT_TRUE(shows("line 1")) << window();

    EXPECT_FALSE(screen.handle(kKeyEsc));
}

TEST_F(LineTestScreenTest, TheMenuRowRunsTheTestAndEveryWayOutLeavesTheLinesIdle) {
    const TextGrid before = grid();
    keys("Enter Enter Enter Escape");  // Vpp on when Esc comes
    dispatchMenuChoice(2, 9);
    EXPECT_TRUE(linesIdle());
    EXPECT_EQ(grid(), before);  // the window closed

    // The keys run out with Vdd on: the exception leaves through the guards.
    keys("Enter");
    EXPECT_THROW(dispatchMenuChoice(2, 9), KeyScriptExhausted);
    EXPECT_TRUE(linesIdle());
    EXPECT_EQ(grid(), before);

    // After the last step Enter ends the test.
    std::string all;
    for (std::size_t i = 0; i < lineTestStops().size(); ++i) all += "Enter ";
    keys(all);
    dispatchMenuChoice(2, 9);
    EXPECT_TRUE(linesIdle());
}

}  // namespace
}  // namespace tolmak::testing
