#include "tui/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/tick_timer.h"
#include "tests/tui/headless_fixture.h"

namespace tolmak {
namespace {

// The tick count at which the arithmetic gives the time (the half count is hours * 32771 +
// minutes * 546 + seconds * 9).
std::uint32_t ticksFor(int hours, int minutes, int seconds) {
    return 2u * static_cast<std::uint32_t>(hours * 32771 + minutes * 546 + seconds * 9);
}

constexpr ClockFormat k12WithSeconds{8, 10, true};
constexpr ClockFormat k24WithSeconds{0, 8, true};
constexpr ClockFormat k24NoSeconds{0, 5, false};
constexpr ClockFormat k12NoSeconds{5, 7, false};

TEST(ClockTime, TwelveAndTwentyFourHourTexts) {
    EXPECT_EQ(clockText(ticksFor(0, 5, 7), k12WithSeconds), "12:05:07am");
    EXPECT_EQ(clockText(ticksFor(13, 0, 0), k12WithSeconds), " 1:00:00pm");
    EXPECT_EQ(clockText(ticksFor(12, 30, 0), k12WithSeconds), "12:30:00pm");
    EXPECT_EQ(clockText(ticksFor(11, 59, 59), k12WithSeconds), "11:59:59am");
    EXPECT_EQ(clockText(ticksFor(9, 30, 0), k24NoSeconds), " 9:30");
    EXPECT_EQ(clockText(ticksFor(23, 4, 5), k24WithSeconds), "23:04:05");
    EXPECT_EQ(clockText(ticksFor(0, 0, 0), k24WithSeconds), " 0:00:00");
    EXPECT_EQ(clockText(ticksFor(15, 7, 0), k12NoSeconds), " 3:07pm");
    // The odd tick of a pair counts as the even one below it.
    EXPECT_EQ(clockText(ticksFor(9, 30, 0) + 1, k24NoSeconds), " 9:30");
}

TEST(ClockTime, SixtyMinutesAndSecondsCarryOver) {
    // The last 11 half-ticks of an hour give 60 minutes: the next hour with 00 minutes.
    const std::uint32_t endOfHour = 2u * (9 * 32771 + 32760);
    const ClockTime t = clockTimeFromTicks(endOfHour, true);
    EXPECT_EQ(t.hours, 10);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(clockText(endOfHour, k24NoSeconds), "10:00");
    // 540 half-ticks into a minute give 60 seconds: the next minute.
    const std::uint32_t endOfMinute = 2u * (9 * 32771 + 5 * 546 + 540);
    EXPECT_EQ(clockText(endOfMinute, k24WithSeconds), " 9:06:00");
    // The carry past 23 hours goes to 0.
    const std::uint32_t endOfDay = 2u * (23 * 32771 + 32760);
    EXPECT_EQ(clockText(endOfDay, k24WithSeconds), " 0:00:00");
    EXPECT_EQ(clockText(endOfDay, k12WithSeconds), "12:00:00am");
}

class ClockTest : public testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        setManualTimerTicks(true);
        setClockTickSource([this] { return ticks_; });
    }
    void TearDown() override {
        HeadlessTest::TearDown();
        setManualTimerTicks(false);
    }
    std::uint32_t ticks_ = ticksFor(9, 8, 7);
};

TEST_F(ClockTest, SetupRules) {
    ClockSetup(1, 1, 300, 0, 0, 0x70, 1);
    EXPECT_EQ(clockSettings().interval, 255);
    EXPECT_EQ(clockSettings().row, 1);
    EXPECT_EQ(clockSettings().column, 0);
    EXPECT_EQ(clockSettings().format.length, 8);
    EXPECT_EQ(clockSettings().format.suffixOffset, 0);
    ClockSetup(0, 0, 0, 5, 0, 0x70, 0);
    EXPECT_EQ(clockSettings().interval, 9);
    EXPECT_EQ(clockSettings().row, 5);
    EXPECT_EQ(clockSettings().format.length, 7);
    EXPECT_EQ(clockSettings().format.suffixOffset, 5);
    EXPECT_FALSE(clockSettings().direct);
    ClockSetup(0, 1, 256, 0, 3, 0x70, 0);
    EXPECT_EQ(clockSettings().interval, 255);
    EXPECT_EQ(clockSettings().row, 0);
    EXPECT_EQ(clockSettings().format.length, 10);
}

TEST_F(ClockTest, RightAlignedClockDrawsAtTheNextTickAndBlanksWhenStopped) {
    SetColour(kWhite, kBlue);
    FillRect(1, 80, 1, 1);
    placeCursor(10, 10);
    SetColour(kRed, kGreen);
    ClockSetup(1, 1, 1, 0, 0, ColourAttribute(kBlack, kLightGrey), 1);
    ClockSwitch(1);
    EXPECT_TRUE(clockRunning());
    EXPECT_EQ(clockStartColumn(), 72);
    EXPECT_EQ(text(1, 72, 8), "        ");
    deliverTimerTicks(1);
    EXPECT_EQ(text(1, 72, 8), " 9:08:07");
    EXPECT_EQ(attr(1, 72), 0x70);
    EXPECT_EQ(attr(1, 79), 0x70);
    EXPECT_EQ(attr(1, 80), 0x1F);
    EXPECT_EQ(attr(1, 71), 0x1F);
    // The clock moves neither the cursor nor the current colour.
    EXPECT_EQ(cursorState().column, 10);
    EXPECT_EQ(currentForeground(), kRed);
    ticks_ = ticksFor(9, 8, 9);
    deliverTimerTicks(1);
    EXPECT_EQ(text(1, 72, 8), " 9:08:09");

    ClockSwitch(1);  // running: nothing
    ClockSwitch(0);
    EXPECT_FALSE(clockRunning());
    EXPECT_EQ(text(1, 72, 8), "        ");
    EXPECT_EQ(attr(1, 72), 0x70);
    ClockSwitch(0);  // stopped: nothing
}

TEST_F(ClockTest, RedrawsEveryIntervalTicks) {
    ClockSetup(0, 1, 3, 2, 5, 0x1E, 1);
    ClockSwitch(1);
    deliverTimerTicks(1);
    EXPECT_EQ(text(2, 5, 10), " 9:08:07am");
    ticks_ = ticksFor(14, 0, 0);
    deliverTimerTicks(2);
    EXPECT_EQ(text(2, 5, 10), " 9:08:07am");
    deliverTimerTicks(1);
    EXPECT_EQ(text(2, 5, 10), " 2:00:00pm");
    EXPECT_EQ(attr(2, 5), 0x1E);
    // No tick runs while interrupts are disabled.
    ticks_ = ticksFor(15, 0, 0);
    {
        InterruptsOff off;
        deliverTimerTicks(3);
    }
    EXPECT_EQ(text(2, 5, 10), " 2:00:00pm");
    ClockSwitch(0);
}

TEST(TickTimer, RunsTheHandlerOnItsOwnThreadUntilStopped) {
    std::atomic<int> ticks{0};
    startTickTimer([&] { ++ticks; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ticks.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(ticks.load(), 2);
    stopTickTimer();
    const int after = ticks.load();
    EXPECT_FALSE(tickTimerRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(ticks.load(), after);
}

}  // namespace
}  // namespace tolmak
