#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "sim/part_table.h"
#include "sim/programmer_board.h"

namespace tolmak {
namespace {

// Default wiring: bit 0 data-out (active low), 1 clock (active low), 2 Vdd, 3 Vpp, 4 Vpp2;
// status bit 6 reads the inverse of the data line.
constexpr std::uint8_t kDataLow = 0x01, kClockLow = 0x02, kVdd = 0x04, kVpp = 0x08;

bool dataLineHigh(sim::ProgrammerBoard& board) {
    return (board.readStatus() & 0x40) == 0;
}

TEST(Board, TheDataLineIsPulledUpFromTheSwitchedSupply) {
    VirtualClock clock;
    sim::ProgrammerBoard board(clock);
    board.writeData(0x00);  // data-out released, supply off
    EXPECT_FALSE(dataLineHigh(board));
    board.writeData(kVdd);
    EXPECT_TRUE(dataLineHigh(board));
    board.writeData(kVdd | kDataLow);
    EXPECT_FALSE(dataLineHigh(board));
    // The other status bits read as unconnected inputs.
    EXPECT_EQ(board.readStatus() | 0x40, 0x7F);
}

TEST(Board, AnotherWiringMovesTheLines) {
    VirtualClock clock;
    sim::BoardWiring wiring;
    wiring.vddBit = 7;
    wiring.statusBit = 3;
    wiring.statusInverted = false;
    sim::ProgrammerBoard board(clock, wiring);
    board.writeData(kVdd);
    EXPECT_FALSE(board.lines().vdd);
    EXPECT_EQ(board.readStatus() & 0x08, 0);
    board.writeData(0x80);
    EXPECT_TRUE(board.lines().vdd);
    EXPECT_EQ(board.readStatus() & 0x08, 0x08);
}

// Drives a 6-bit command onto the board with a chosen time between the line changes.
void command(sim::ProgrammerBoard& board, VirtualClock& clock, int cmd, std::uint64_t stepNs) {
    for (int bit = 0; bit < 6; ++bit) {
        const bool one = (cmd >> bit) & 1;
        board.writeData(kVdd | kVpp | (one ? 0 : kDataLow));  // clock up with the data
        clock.advance(stepNs);
        board.writeData(kVdd | kVpp | kClockLow | (one ? 0 : kDataLow));
        clock.advance(stepNs);
    }
}

TEST(Board, ThePartFlagsDataThatIsNotSetUpOrHeldAroundTheFallingClock) {
    VirtualClock clock(1'000'000);
    sim::ProgrammerBoard board(clock);
    board.insert(sim::makeKnownPart("PIC16F84"));
    board.writeData(kVdd | kClockLow | kDataLow);
    clock.advance(3'000'000);
    board.writeData(kVdd | kVpp | kClockLow | kDataLow);
    clock.advance(10'000'000);
    command(board, clock, 6, 200);  // 200 ns per change: within the 100 ns rules
    EXPECT_TRUE(board.part()->violations().empty());
    clock.advance(2'000);
    command(board, clock, 6, 50);  // 50 ns: both rules broken
    std::vector<std::string> rules;
    for (const auto& v : board.part()->violations()) rules.push_back(v.rule);
    ASSERT_FALSE(rules.empty());
    EXPECT_NE(std::find(rules.begin(), rules.end(), "data in not set up before the clock fell"),
              rules.end());
    EXPECT_NE(
        std::find(rules.begin(), rules.end(), "data in changed too soon after the clock fell"),
        rules.end());
    // The first command was taken as an increment; the broken rules made the part latch wrong
    // bits of the second, as a real chip may.
    ASSERT_FALSE(board.part()->commands().empty());
    EXPECT_EQ(board.part()->commands().front(), 6);
    EXPECT_NE(board.part()->commands(), (std::vector<int>{6, 6}));
}

// Each phase of the clock has its own minimum, whether or not the data line changes: a command
// of ones keeps data-out high throughout, so only the clock's phases can break a rule.
TEST(Board, ThePartFlagsClockPhasesShorterThanTheirMinimum) {
    struct Case {
        std::uint64_t highNs, lowNs;
        std::vector<std::string> rules;
    } cases[] = {
        {150, 150, {}},
        {60, 150, {"clock high too short"}},
        {150, 60, {"clock low too short"}},
        {60, 60, {"clock high too short", "clock low too short"}},
    };
    for (const Case& c : cases) {
        VirtualClock clock(1'000'000);
        sim::ProgrammerBoard board(clock);
        board.insert(sim::makeKnownPart("PIC16F84"));
        board.writeData(kVdd | kClockLow | kDataLow);
        clock.advance(3'000'000);
        board.writeData(kVdd | kVpp | kClockLow | kDataLow);
        clock.advance(10'000'000);
        board.writeData(kVdd | kVpp | kClockLow);  // data-out up before the first clock
        clock.advance(1'000);
        for (int bit = 0; bit < 6; ++bit) {
            board.writeData(kVdd | kVpp);
            clock.advance(c.highNs);
            board.writeData(kVdd | kVpp | kClockLow);
            clock.advance(c.lowNs);
        }
        std::vector<std::string> seen;
        for (const auto& v : board.part()->violations()) {
            if (std::find(seen.begin(), seen.end(), v.rule) == seen.end()) seen.push_back(v.rule);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.rules) << c.highNs << "/" << c.lowNs;
        // The part still took the command: the phases decide no bit.
        EXPECT_EQ(board.part()->commands(), std::vector<int>{63});
    }
}

TEST(Board, ASampleBeforeTheOutputIsValidGetsTheOldLevel) {
    VirtualClock clock(1'000'000);
    sim::ProgrammerBoard board(clock);
    auto part = sim::makeKnownPart("PIC16F84");
    part->setProgramWord(0, 0x0000);
    board.insert(std::move(part));
    board.writeData(kVdd | kClockLow | kDataLow);
    clock.advance(3'000'000);
    board.writeData(kVdd | kVpp | kClockLow | kDataLow);
    clock.advance(10'000'000);
    command(board, clock, 4, 1'000);
    clock.advance(2'000);
    // Start bit, then the first data bit: the part drives 0 from the rising edge.
    for (int clk = 0; clk < 2; ++clk) {
        board.writeData(kVdd | kVpp);
        clock.advance(clk == 1 ? 40 : 1'000);
        if (clk == 1) {
            EXPECT_TRUE(dataLineHigh(board));  // 40 ns after the edge: not yet valid
            clock.advance(60);
            EXPECT_FALSE(dataLineHigh(board));
        }
        board.writeData(kVdd | kVpp | kClockLow);
        clock.advance(1'000);
    }
    ASSERT_EQ(board.part()->violations().size(), 1u);
    EXPECT_EQ(board.part()->violations()[0].rule, "data out sampled before it was valid");
}

// A slow board delays every line on its way to the part: what the programmer writes reaches the
// part late but in the same rhythm, so the part takes the same commands and sees no rule broken,
// while a sample sooner than the delay after the clock edge reads what the part drove before it.
TEST(Board, ASlowBoardDelaysTheLinesAndASampleTooSoonReadsTheOldLevel) {
    struct Case {
        std::uint64_t edgeNs;
        std::uint64_t sampleNs;  // after the rising edge of the first data bit
        bool readsOld;
        bool sampledEarly;  // the part saw its output sampled before it was valid
    } cases[] = {
        {0, 1'000, false, false},
        {2'000, 1'000, true, false},  // the part has not seen the edge yet
        {2'000, 2'070, true, true},   // the part's own 80 ns on top of the delay
        {2'000, 2'100, false, false},
    };
    for (const Case& c : cases) {
        VirtualClock clock(1'000'000);
        sim::ProgrammerBoard board(clock);
        board.setEdgeDelay(c.edgeNs);
        auto part = sim::makeKnownPart("PIC16F84");
        part->setProgramWord(0, 0x0000);
        board.insert(std::move(part));
        board.writeData(kVdd | kClockLow | kDataLow);
        clock.advance(3'000'000);
        board.writeData(kVdd | kVpp | kClockLow | kDataLow);
        clock.advance(10'000'000);
        command(board, clock, 4, 200);  // read program data
        clock.advance(5'000);
        board.writeData(kVdd | kVpp | kClockLow);  // data-out released for the part
        clock.advance(5'000);
        board.writeData(kVdd | kVpp);  // start bit
        clock.advance(5'000);
        board.writeData(kVdd | kVpp | kClockLow);
        clock.advance(5'000);
        board.writeData(kVdd | kVpp);  // the first data bit: the part drives 0
        clock.advance(c.sampleNs);
        EXPECT_EQ(dataLineHigh(board), c.readsOld) << c.edgeNs << "/" << c.sampleNs;
        clock.advance(5'000);
        EXPECT_FALSE(dataLineHigh(board)) << c.edgeNs << "/" << c.sampleNs;
        EXPECT_EQ(board.part()->commands(), std::vector<int>{4}) << c.edgeNs;
        EXPECT_EQ(board.part()->violations().size(), c.sampledEarly ? 1u : 0u)
            << c.edgeNs << "/" << c.sampleNs;
    }
}

TEST(PartTable, KnowsTheFamiliesOfTheCatalogue) {
    for (const char* name :
         {"PIC16C84", "PIC16F84", "PIC16F84A", "PIC16F877", "PIC16C71", "PIC16C73A", "PIC12C508",
          "PIC12C509", "PIC14000", "PIC16C715", "PIC12C671"}) {
        auto part = sim::makeKnownPart(name);
        ASSERT_NE(part, nullptr) << name;
        EXPECT_EQ(part->name(), name);
    }
    EXPECT_EQ(sim::makeKnownPart("PIC12C671")->programWord(1023), sim::kFactoryCalibration14);
    EXPECT_EQ(sim::makeKnownPart("PIC16F877")->dataBytes(), 256u);
    EXPECT_EQ(sim::makeKnownPart("PIC16C71")->dataBytes(), 0u);
}

}  // namespace
}  // namespace tolmak
