#include "tui/clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/text_screen.h"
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

// After a redraw the clock tells the timer how many ticks would draw the same text again, so that
// an idle screen does not wake for them; none when its cells hold something else now.
TEST_F(ClockTest, QuietTicksLastUntilTheTextChanges) {
    const struct {
        int hours24, seconds, interval;
        std::uint32_t ticks;
        int quiet;
    } cases[] = {
        {1, 1, 1, ticksFor(9, 8, 7), 17},      // the next second is 18 ticks (9 half-ticks) away
        {1, 1, 1, ticksFor(9, 8, 7) + 1, 16},  // the odd tick of the pair
        {1, 1, 1, ticksFor(9, 8, 7) + 16, 1},
        {1, 1, 1, ticksFor(9, 8, 7) + 17, 0},  // the very next tick shows the next second
        {1, 1, 9, ticksFor(9, 8, 7), 17},      // redraws at 9 and 18: 18 is the first to differ
        {1, 1, 5, ticksFor(9, 8, 7), 19},      // redraws at 5, 10, 15, 20
        {1, 0, 1, ticksFor(9, 8, 7), 36},      // minutes only: at most about two seconds
        {1, 0, 9, ticksFor(9, 8, 7), 36},
    };
    for (const auto& c : cases) {
        ClockSetup(c.hours24, c.seconds, c.interval, 1, 0, 0x70, 1);
        ticks_ = c.ticks;
        ClockSwitch(1);
        deliverTimerTicks(1);
        EXPECT_EQ(clockQuietTicks(), c.quiet) << c.interval << " " << c.ticks;
        ClockSwitch(0);
    }
    ClockSetup(1, 1, 1, 1, 0, 0x70, 1);
    ticks_ = ticksFor(9, 8, 7);
    ClockSwitch(1);
    deliverTimerTicks(1);
    EXPECT_EQ(text(1, 72, 8), " 9:08:07");
    {
        ScreenAccess screen;
        screen.put(1, 75, '-', 0x70);  // the program wrote over a clock cell
    }
    EXPECT_EQ(clockQuietTicks(), 0);
    deliverTimerTicks(1);
    EXPECT_EQ(text(1, 72, 8), " 9:08:07");
    EXPECT_EQ(clockQuietTicks(), 17);
    ClockSwitch(0);
}

TEST(TickSchedule, QuietTicksAreDeliveredTogetherOnTheGrid) {
    using namespace std::chrono_literals;
    const auto start = TickSchedule::Clock::time_point{} + 1s;
    const auto period = std::chrono::duration_cast<TickSchedule::Clock::duration>(10ms);
    TickSchedule schedule(start, period);
    EXPECT_EQ(schedule.nextTick(), start + period);
    EXPECT_EQ(schedule.wakeAt(0), start + period);
    EXPECT_EQ(schedule.wakeAt(5), start + 6 * period);
    // Woken early (the screen changed): the ticks go on from the next point of the grid.
    EXPECT_EQ(schedule.resumeAt(start + 3 * period + period / 2), start + 4 * period);
    EXPECT_EQ(schedule.resumeAt(start + 4 * period), start + 4 * period);
    EXPECT_EQ(schedule.resumeAt(start), start + period);
    // The ticks due by the wake come together, and the grid goes on behind them.
    EXPECT_EQ(schedule.deliver(start + 6 * period, start + 6 * period), 6);
    EXPECT_EQ(schedule.nextTick(), start + 7 * period);
    EXPECT_EQ(schedule.deliver(schedule.wakeAt(0), start + 7 * period), 1);
    EXPECT_EQ(schedule.nextTick(), start + 8 * period);
    // Far behind (a stopped process): one tick, and the grid starts afresh from now.
    const auto late = start + 30 * period;
    EXPECT_EQ(schedule.deliver(schedule.wakeAt(0), late), 1);
    EXPECT_EQ(schedule.nextTick(), late + period);
}

// The timer sleeps through the quiet ticks, but a change of the screen by the program ends the
// sleep: the clock's cells may have been written over.
TEST(TickTimer, AScreenChangeEndsASleepThroughQuietTicks) {
    std::atomic<int> ticks{0};
    std::atomic<int> asked{0};
    constexpr int kAboutAMinute = 1000;
    startTickTimer([&] { ++ticks; },
                   [&] {
                       ++asked;
                       return kAboutAMinute;
                   });
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return asked.load() == 1; }));
    EXPECT_EQ(ticks.load(), 1);
    {
        ScreenAccess screen;
        screen.put(10, 10, screen.cell(10, 10).ch == 'x' ? 'y' : 'x', 0x07);
    }
    EXPECT_TRUE(waitFor([&] { return asked.load() == 2; }));
    stopTickTimer();
    // The ticks of the sleep cut short came together: at least the one after the change.
    EXPECT_GE(ticks.load(), 2);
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
