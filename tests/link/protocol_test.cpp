#include <gtest/gtest.h>

#include <vector>

#include "catalogue/device_traits.h"
#include "link/protocol_timing.h"
#include "link/serial_protocol.h"
#include "sim/eeprom_pic.h"
#include "sim/eprom_pic.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

using Bits = std::vector<int>;

Bits bitsOf(unsigned value, int count) {
    Bits bits;
    for (int i = 0; i < count; ++i) bits.push_back((value >> i) & 1);
    return bits;
}

Bits frame(std::initializer_list<Bits> parts) {
    Bits all;
    for (const Bits& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class Protocol : public ::testing::Test {
  protected:
    void SetUp() override { bench.initPort(); }
    // Clocked bits of what a call put on the lines.
    template <typename F>
    Bits clocked(F&& call) {
        const std::size_t from = bench.board().trace().size();
        call();
        return sim::clockedBits(bench.board().trace(), from);
    }
    testing::SimBench bench;
};

TEST_F(Protocol, SendCommandClocksSixBitsLeastSignificantFirstAndReleasesDataOut) {
    auto& part = bench.insert("PIC16F84");
    PowerUp();
    EXPECT_EQ(clocked([] { SendCommand(kCmdIncrementAddress); }), (Bits{0, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(bench.board().lines().dataOut);
    EXPECT_FALSE(bench.board().lines().clk);
    EXPECT_EQ(clocked([] { SendCommand(kCmdBulkEraseData); }), (Bits{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(clocked([] { SendCommand(0x7F); }), (Bits{1, 1, 1, 1, 1, 1}));  // 6 low bits only
    PowerDown();
    const std::vector<int> received{kCmdIncrementAddress, kCmdBulkEraseData, 63};
    EXPECT_EQ(part.commands(), received);
    for (const auto& v : part.violations()) ADD_FAILURE() << v.rule;
}

TEST_F(Protocol, LoadWordFramesFourteenBitsBetweenStartAndStopBits) {
    auto& part = bench.insert<sim::EepromPic>("PIC16F84");
    PowerUp();
    SendCommand(kCmdLoadProgramData);
    EXPECT_EQ(clocked([] { LoadWord(0x3FFF); }), frame({{0}, bitsOf(0x3FFF, 14), {0}}));
    SendCommand(kCmdLoadProgramData);
    // Bits 14 and 15 are never sent.
    EXPECT_EQ(clocked([] { LoadWord(0xC5A3); }), frame({{0}, bitsOf(0x05A3, 14), {0}}));
    EXPECT_FALSE(bench.board().lines().clk);
    EXPECT_FALSE(bench.board().lines().dataOut);
    PowerDown();
    ASSERT_GE(part.trace().size(), 2u);
    std::vector<std::uint16_t> loaded;
    for (const auto& e : part.trace()) {
        if (e.kind == sim::PicEvent::Kind::Load) loaded.push_back(e.data);
    }
    EXPECT_EQ(loaded, (std::vector<std::uint16_t>{0x3FFF, 0x05A3}));
    EXPECT_TRUE(part.violations().empty());
}

struct ParityCase {
    std::uint16_t word;
    int p0, p1;
};

class ParityWords : public Protocol, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(ParityWords, CarryTwoParityBitsBeforeTheData) {
    const ParityCase& c = GetParam();
    EXPECT_EQ(parityBit0(c.word), c.p0);
    EXPECT_EQ(parityBit1(c.word), c.p1);
    auto& part = bench.insert<sim::EpromPic>("PIC16C715");
    ASSERT_TRUE(gDevice.ParityMode);
    PowerUp();
    SendCommand(kCmdLoadProgramData);
    const Bits bits = clocked([&] { LoadWord(c.word); });
    EXPECT_EQ(bits, frame({{0, c.p0, c.p1}, bitsOf(c.word, 14), {0}}));
    EXPECT_EQ(bits.size(), 18u);
    PowerDown();
    // The part took the frame as a whole word with matching parity.
    for (const auto& e : part.trace()) EXPECT_NE(e.kind, sim::PicEvent::Kind::Note) << e.text;
}

INSTANTIATE_TEST_SUITE_P(Words, ParityWords,
                         ::testing::Values(ParityCase{0x0001, 1, 1}, ParityCase{0x0002, 0, 0},
                                           ParityCase{0x0000, 0, 1}, ParityCase{0x3FFF, 1, 0},
                                           ParityCase{0x1234, 1, 1}, ParityCase{0x0020, 0, 0}),
                         [](const auto& info) { return "Word" + std::to_string(info.param.word); });

TEST_F(Protocol, ReadWordWithParityClocksEighteenTimesAndReturnsTheFourteenDataBits) {
    auto& part = bench.insert<sim::EpromPic>("PIC16C715");
    part.setProgramWord(0, 0x1234);
    PowerUp();
    SendCommand(kCmdReadProgramData);
    std::uint16_t word = 0;
    const Bits bits = clocked([&] { word = ReadWord(); });
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(bits.size(), 18u);
    EXPECT_EQ(bits, Bits(18, 1));  // data-out held high for the whole word
    PowerDown();
    EXPECT_TRUE(part.violations().empty());
}

TEST_F(Protocol, ReadWordSamplesEachBitAfterTheFallingEdge) {
    auto& part = bench.insert<sim::EepromPic>("PIC16F84");
    part.setProgramWord(0, 0x2A5A);
    part.setProgramWord(1, 0x0001);
    PowerUp();
    SendCommand(kCmdReadProgramData);
    FineWait(1);
    std::uint16_t word = 0;
    EXPECT_EQ(clocked([&] { word = ReadWord(); }).size(), 16u);
    EXPECT_EQ(word, 0x2A5A);
    SendCommand(kCmdIncrementAddress);
    SendCommand(kCmdReadProgramData);
    EXPECT_EQ(ReadWord(), 0x0001);
    PowerDown();
    EXPECT_TRUE(part.violations().empty());
    // Each sample comes one bit delay after a falling clock edge, never while the clock is high.
    const auto& t = bench.board().trace();
    int samples = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (t[i].kind != sim::LineEvent::Kind::Status) continue;
        ++samples;
        EXPECT_FALSE(t[i].lines.clk);
        EXPECT_TRUE(t[i - 1].kind == sim::LineEvent::Kind::Data && !t[i - 1].lines.clk);
    }
    EXPECT_EQ(samples, 28);
}

struct StuckCase {
    bool statusInverted;
    sim::StuckLine stuck;
    int dneg;
    std::uint16_t expected;
};

class StuckLineRead : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckLineRead, ReadsAsAllOnesOrAllZerosByTheLevelAndDneg) {
    const StuckCase& c = GetParam();
    sim::BoardWiring wiring;
    wiring.statusInverted = c.statusInverted;
    testing::SimBench bench(wiring);
    bench.insert("PIC16F84");
    bench.board().setStuckDataLine(c.stuck);
    gHardware.Dneg = static_cast<std::int16_t>(c.dneg);
    bench.initPort();
    PowerUp();
    SendCommand(kCmdReadProgramData);
    EXPECT_EQ(ReadWord(), c.expected);
    PowerDown();
}

// The status input stays low: with Dneg 1 that reads as all ones, with Dneg 0 as all zeros.
INSTANTIATE_TEST_SUITE_P(
    Lines, StuckLineRead,
    ::testing::Values(StuckCase{false, sim::StuckLine::Low, 1, 0x3FFF},
                      StuckCase{false, sim::StuckLine::Low, 0, 0x0000},
                      StuckCase{true, sim::StuckLine::High, 1, 0x3FFF},
                      StuckCase{true, sim::StuckLine::High, 0, 0x0000},
                      // A board and a profile that agree read the level itself.
                      StuckCase{true, sim::StuckLine::Low, 1, 0x0000},
                      StuckCase{false, sim::StuckLine::High, 0, 0x3FFF}),
    [](const auto& info) {
        const auto& c = info.param;
        return std::string(c.stuck == sim::StuckLine::Low ? "StuckLow" : "StuckHigh") +
               (c.statusInverted ? "_Inverted" : "_Straight") + "_Dneg" + std::to_string(c.dneg) +
               "_" + std::to_string(info.index);
    });

TEST_F(Protocol, ProgramWordPulsesUntilTheEpromWordTakes) {
    auto& part = bench.insert<sim::EpromPic>("PIC16C71");
    part.setPulsesNeeded(3);
    PowerUp();
    std::vector<std::uint16_t> readBack;
    for (int pulse = 0; pulse < 3; ++pulse) {
        ProgramWord(0x1234);
        SendCommand(kCmdReadProgramData);
        readBack.push_back(ReadWord());
    }
    // Bits only clear once they have had their three pulses.
    EXPECT_EQ(readBack, (std::vector<std::uint16_t>{0x3FFF, 0x3FFF, 0x1234}));
    for (int extra = 0; extra < 3 * 3; ++extra) ProgramWord(0x1234);
    SendCommand(kCmdIncrementAddress);
    PowerDown();
    EXPECT_EQ(part.programWord(0), 0x1234);
    EXPECT_EQ(part.programWord(1), 0x3FFF);
    ASSERT_EQ(part.pulses().size(), 12u);
    for (const auto& p : part.pulses()) {
        EXPECT_EQ(p.address, 0u);
        EXPECT_GE(p.lengthNs, 100'000u);
    }
    EXPECT_TRUE(part.violations().empty());
    // Load, begin and end programming for every pulse; the address is not moved.
    const std::vector<int> first{kCmdLoadProgramData, kCmdBeginProgramming, kCmdEndProgramming,
                                 kCmdReadProgramData};
    const std::vector<int> received = part.commands();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(std::vector<int>(received.begin(), received.begin() + 4), first);
}

// Every step of the protocol lasts at least its documented minimum, whatever the floor: with a
// floor of one loop pass and no margin, each phase is exactly as long as the parts allow and
// none breaks a rule; a measured margin takes the place of ProgDelay's for every step.
TEST_F(Protocol, EachStepLastsItsMinimumAndAMeasuredMarginTakesThePlaceOfProgDelay) {
    auto& part = bench.insert<sim::EepromPic>("PIC16F84");
    gHardware.ProgDelay = 0;
    auto latchTimes = [&](int words) {
        PowerUp();
        for (int i = 0; i < words; ++i) {
            SendCommand(kCmdReadProgramData);
            static_cast<void>(ReadWord());
            SendCommand(kCmdIncrementAddress);
        }
        PowerDown();
        std::vector<std::uint64_t> times;
        for (const auto& e : part.trace()) {
            if (e.kind == sim::PicEvent::Kind::Command) times.push_back(e.ns);
        }
        part.clearRecords();
        return times;
    };
    const ProtocolTiming exact = protocolTimingFor(SerialTimes{}, ProgrammerMargin{1, 0, 0, 0});
    setProgrammerMargin(ProgrammerMargin{1, 0, 0, 0});
    const auto atMinimum = latchTimes(3);
    EXPECT_EQ(protocolTiming().clockHighNs, exact.clockHighNs);
    EXPECT_EQ(protocolTiming().betweenCommandsNs, SerialTimes{}.betweenCommandsNs);
    for (const auto& v : part.violations()) ADD_FAILURE() << v.rule;
    ASSERT_EQ(atMinimum.size(), 3u);

    // 20 us more on every step: a read frame of 16 clocks and a command of 6 lie between two
    // increments, each clock two steps, and two gaps before the frames.
    setProgrammerMargin(ProgrammerMargin{1, 0, 20'000, 0});
    const auto slower = latchTimes(3);
    setProgrammerMargin(std::nullopt);
    ASSERT_EQ(slower.size(), 3u);
    const std::uint64_t added = (slower[1] - slower[0]) - (atMinimum[1] - atMinimum[0]);
    EXPECT_GE(added, (2u * (16 + 6) + 2) * 20'000u - 20'000u);
    EXPECT_FALSE(programmerMargin());
}

}  // namespace
}  // namespace tolmak
