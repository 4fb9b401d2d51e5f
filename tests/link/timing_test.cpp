#include <gtest/gtest.h>

#include <vector>

#include "catalogue/device_traits.h"
#include "link/protocol_timing.h"
#include "platform/interrupts.h"
#include "platform/interval_timer.h"
#include "tests/link/sim_bench.h"

namespace tolmak {
namespace {

// A virtual clock that notes, at every port access, whether interrupts were enabled.
class WatchingClock : public VirtualClock {
  public:
    using VirtualClock::VirtualClock;
    void portAccess() override {
        VirtualClock::portAccess();
        enabled.push_back(interruptsEnabled());
    }
    std::vector<bool> enabled;
};

// Virtual nanoseconds that a call takes.
template <typename F>
double lasting(VirtualClock& clock, F&& call) {
    const std::uint64_t start = clock.nowNanoseconds();
    call();
    return static_cast<double>(clock.nowNanoseconds() - start);
}

// The reading ends at most one input clock past the asked time, plus the reading itself.
constexpr double kReadingNs = 3 * VirtualClock::kDefaultPortAccessNs;
constexpr double kInputClockNs = 1e9 / 1193182.0;

class FineWaitUnits : public ::testing::TestWithParam<int> {};

TEST_P(FineWaitUnits, LastsAtLeastWhatItAsksAndNotMuchMore) {
    const int n = GetParam();
    // Start points spread over a counter period, one of them just before the counter wraps.
    for (std::uint64_t start : {0ull, 123'457ull, 27'460'000ull, 27'465'000ull, 999'999'937ull}) {
        VirtualClock clock(start);
        setActiveClock(&clock);
        const double took = lasting(clock, [n] { FineWait(n); });
        EXPECT_GE(took, testing::fineUnitsNs(n)) << "start " << start;
        EXPECT_LE(took, testing::fineUnitsNs(n) + 2 * kReadingNs + kInputClockNs)
            << "start " << start;
    }
    setActiveClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Units, FineWaitUnits, ::testing::Values(1, 10, 50, 110, 3200),
                         [](const auto& info) { return "Units" + std::to_string(info.param); });

TEST(CoarseWait, LastsItsIntervalsBackToBackEachAnInputClockLonger) {
    for (int n : {1, 5, 15, 100}) {
        WatchingClock clock(27'000'000);
        setActiveClock(&clock);
        const double took = lasting(clock, [n] { CoarseWait(n); });
        // Each interval can be reached one input clock early on the counter, so each asks one more.
        EXPECT_GE(took, testing::coarseUnitsNs(n) + n * kInputClockNs) << n;
        // The sleep leaves a tail that is spun on the timer, which ends within a reading.
        EXPECT_LE(took, testing::coarseUnitsNs(n) + n * kInputClockNs + 2 * kReadingNs + 1) << n;
        // All but the last 0.3 ms (and the input clocks added to each interval) is slept through,
        // not spun: the readings of three port accesses each that fill the tail, however long the
        // wait.
        const double spunNs = 300'000 + n * kInputClockNs;
        EXPECT_LT(static_cast<double>(clock.enabled.size()), 3 * (spunNs / kReadingNs + 10)) << n;
    }
    setActiveClock(nullptr);
}

TEST(Waits, HoldInterruptsOffAndPutBackWhatWasThere) {
    WatchingClock clock;
    setActiveClock(&clock);
    FineWait(10);
    CoarseWait(2);
    ASSERT_FALSE(clock.enabled.empty());
    for (bool enabled : clock.enabled) EXPECT_FALSE(enabled);
    EXPECT_TRUE(interruptsEnabled());

    // A wait inside a stretch that already holds interrupts off leaves them off.
    const ProcessorFlags outer = SaveAndDisableInterrupts();
    FineWait(1);
    EXPECT_FALSE(interruptsEnabled());
    RestoreInterrupts(outer);
    EXPECT_TRUE(interruptsEnabled());
    setActiveClock(nullptr);
}

TEST(ReadTimerCounter, GrowsByTwoStepsPerInputClockAndWraps) {
    VirtualClock clock(0);
    clock.setPortAccessCost(0);
    setActiveClock(&clock);
    const std::uint16_t first = ReadTimerCounter();
    clock.advance(1'000'000);  // 1193 input clocks
    EXPECT_EQ(static_cast<std::uint16_t>(ReadTimerCounter() - first), 2 * 1193);
    // The 16-bit reading comes round every 32768 input clocks.
    clock.advance(32768ull * 1'000'000'000 / 1193182 + 1);
    const std::uint16_t later = ReadTimerCounter();
    EXPECT_LE(static_cast<std::uint16_t>(later - first - 2 * 1193), 2);
    setActiveClock(nullptr);
}

TEST(BitDelay, MakesOnePassForZeroOrOneAndProgDelayPassesAbove) {
    testing::SimBench bench;
    auto passCost = [&](int progDelay) {
        gHardware.ProgDelay = static_cast<std::int16_t>(progDelay);
        return lasting(bench.clock(), [] { BitDelay(); });
    };
    const double one = passCost(1);
    EXPECT_GT(one, 0);
    EXPECT_EQ(passCost(0), one);
    EXPECT_EQ(passCost(-3), one);
    EXPECT_EQ(passCost(2), 2 * one);
    EXPECT_EQ(passCost(1000), 1000 * one);
    // A pass costs four units of the calibration loop.
    EXPECT_EQ(one, 4.0 * VirtualClock::kDefaultLoopUnitNs);
}

TEST(BitDelay, MakesNoPortAccessAndLeavesInterruptsOn) {
    WatchingClock clock;
    setActiveClock(&clock);
    gHardware.ProgDelay = 50;
    BitDelay();
    EXPECT_TRUE(clock.enabled.empty());
    EXPECT_TRUE(interruptsEnabled());
    setActiveClock(nullptr);
}

struct ReadingsCase {
    std::uint16_t t1, t2;
    int expected;
};

class CalibrationArithmetic : public ::testing::TestWithParam<ReadingsCase> {};

TEST_P(CalibrationArithmetic, DividesTwelveThousandByTheElapsedSteps) {
    EXPECT_EQ(delayFromReadings(GetParam().t1, GetParam().t2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, CalibrationArithmetic,
    ::testing::Values(ReadingsCase{500, 500, 1},  // equal readings
                      ReadingsCase{0, 12, 1000},  // the 5 us aim on a fast machine
                      ReadingsCase{1000, 1012, 1000},
                      ReadingsCase{0, 7, 1714},                            // 1714.29 rounds down
                      ReadingsCase{0, 9, 1333}, ReadingsCase{0, 8000, 2},  // 1.5 rounds up to even
                      ReadingsCase{0, 4800, 2},  // 2.5 rounds down to even
                      ReadingsCase{0, 12000, 1},
                      ReadingsCase{0, 30000, 0},  // a very slow loop gives 0 (one pass)
                      ReadingsCase{0, 1, 12000},
                      // The counter wrapped: 65535 is added, not 65536.
                      ReadingsCase{65000, 100, 19},  // 12000 / 635
                      ReadingsCase{65530, 5, 1200},  // 12000 / 10
                      ReadingsCase{65535, 0, 1},     // a wrap by one step counts as no time
                      ReadingsCase{100, 99, 0}),
    [](const auto& info) {
        return "From" + std::to_string(info.param.t1) + "To" + std::to_string(info.param.t2);
    });

TEST(CalibrateDelay, MakesTheBitDelayLastAboutTwelveTimerSteps) {
    for (std::uint64_t unitCost : {1ull, 3ull, 5ull, 20ull}) {
        VirtualClock clock(5'000'000);
        clock.setLoopUnitCost(unitCost);
        clock.setPortAccessCost(0);  // the loop alone between the two readings
        setActiveClock(&clock);
        gHardware.ProgDelay = CalibrateDelay();
        const double took = lasting(clock, [] { BitDelay(); });
        const double aim = timerStepsToNanoseconds(12);
        // The passes are timed over thousands of steps, so a step no longer shows in the result.
        EXPECT_NEAR(took, aim, aim * 0.01) << "unit cost " << unitCost;
    }
    setActiveClock(nullptr);
}

// A virtual clock whose busy loops run slower once, as when another program takes the processor
// in the middle of a timing.
class InterruptedClock : public VirtualClock {
  public:
    using VirtualClock::VirtualClock;
    bool busyLoop(std::uint64_t units) override {
        if (++loops == slowLoop) advance(stallNs);
        return VirtualClock::busyLoop(units);
    }
    int loops = 0;
    int slowLoop = 0;
    std::uint64_t stallNs = 0;
};

TEST(CalibrateDelay, AnInterruptedTimingDoesNotShortenTheBitDelay) {
    // Stalls while the multiple doubles and in the timings that count; 3 ms, and 27.33 ms, after
    // which the counter has gone round and reads less than the timing lasted.
    for (int slow : {1, 4, 12}) {
        for (std::uint64_t stall : {3'000'000ull, 27'330'000ull}) {
            InterruptedClock clock(5'000'000);
            clock.setPortAccessCost(0);
            clock.slowLoop = slow;
            clock.stallNs = stall;
            setActiveClock(&clock);
            gHardware.ProgDelay = CalibrateDelay();
            EXPECT_GT(clock.loops, slow);
            const double took = lasting(clock, [] { BitDelay(); });
            const double aim = timerStepsToNanoseconds(12);
            EXPECT_NEAR(took, aim, aim * 0.01) << "slow loop " << slow << ", stall " << stall;
        }
    }
    setActiveClock(nullptr);
}

// The record from a family's times and a margin: never a step below its documented time, the
// margin's share rounded up, the floor at least one pass, the sample after the part's output is
// valid and after both clock phases.
TEST(ProtocolTimingRecord, EveryStepAtLeastItsDocumentedTimePlusTheMargin) {
    const SerialTimes odd{.clockHighNs = 101,
                          .clockLowNs = 333,
                          .commandToDataNs = 999,
                          .betweenCommandsNs = 1001,
                          .outputValidNs = 900,
                          .programPulseNs = 100'001};
    struct Case {
        ProgrammerMargin margin;
        std::uint32_t high, low, toData, between, sample, pulse, floor;
    } cases[] = {
        {{0, 0, 0, 0}, 101, 333, 999, 1001, 900, 100'001, 1},
        {{1, 25, 0, 5}, 127, 417, 1249, 1252, 1125, 105'002, 1},
        {{7, -10, 50, 0}, 151, 383, 1049, 1051, 950, 100'001, 7},
        {{2, 0, 1000, 0}, 1101, 1333, 1999, 2001, 2434, 100'001, 2},
    };
    for (const Case& c : cases) {
        const ProtocolTiming t = protocolTimingFor(odd, c.margin);
        EXPECT_EQ(t.clockHighNs, c.high) << c.margin.percent << " " << c.margin.extraNs;
        EXPECT_EQ(t.clockLowNs, c.low);
        EXPECT_EQ(t.commandToDataNs, c.toData);
        EXPECT_EQ(t.betweenCommandsNs, c.between);
        EXPECT_EQ(t.sampleAfterRiseNs, c.sample);
        EXPECT_EQ(t.programPulseNs, c.pulse);
        EXPECT_EQ(t.floorPasses, c.floor);
    }
    // ProgDelay is the floor, one pass at least, with the default margin.
    for (const auto& [delay, passes] : {std::pair<std::int16_t, std::uint32_t>{0, 1},
                                        {1, 1},
                                        {2, 2},
                                        {1234, 1234},
                                        {kProgDelayNotRead, 1}}) {
        const ProgrammerMargin m = marginForProgDelay(delay);
        EXPECT_EQ(m.floorPasses, passes) << delay;
        EXPECT_EQ(m.percent, kDefaultMarginPercent);
    }
}

}  // namespace
}  // namespace tolmak
