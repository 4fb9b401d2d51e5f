#pragma once
// The on-screen clock: the time of day in a fixed place, redrawn from the timer tick (18.2 times a
// second, on the platform's timer) so that it keeps time while the program does anything else.
// It writes only its own cells and never moves the cursor or changes the current colour.
#include <cstdint>
#include <functional>

#include "tui/clock_time.h"

namespace tolmak {

// Stores the settings; ignored while the clock runs (the tick reads them).
void ClockSetup(int hours24, int seconds, int interval, int row, int column, int attribute,
                int direct);
// Starts (non-zero, nothing when running) or stops (zero, nothing when stopped) the clock;
// stopping leaves its cells blank in its attribute.
void ClockSwitch(int on);

struct ClockSettings {
    ClockFormat format;
    int row = 1;
    int column = 0;  // 0: right-aligned, ending one column before the right edge
    int attribute = 7;
    int interval = 9;
    bool direct = true;
};
ClockSettings clockSettings();
bool clockRunning();
// The column of the first clock cell while it runs.
int clockStartColumn();

// The tick handler itself, for tests that drive it without the timer.
void clockTick();
// After a tick: how many of the coming ticks would redraw just what the clock's cells hold (none
// when they hold something else), so that the timer can sleep through them.
int clockQuietTicks();
// Where the tick reads the BIOS tick count (the time of day unless a test sets another).
void setClockTickSource(std::function<std::uint32_t()> source);

// For tests: stopped, settings at their start values.
void resetClock();

}  // namespace tolmak
