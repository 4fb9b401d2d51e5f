#pragma once
// The PC timer tick: a handler called 18.2 times a second on a timer thread of its own, as the
// timer interrupt would call it between any two steps of the program. While the interrupt flag is
// clear (platform/interrupts.h) the tick is held off; it runs once the flag is set again.
//
// An idle program should not wake 18 times a second for ticks that change nothing. The handler's
// owner may say how many of the coming ticks would leave the screen as it is (the quiet ticks);
// the thread then sleeps through them and delivers them together, in order, when the first tick
// that matters is due. A change of the screen by anyone else ends such a sleep: the ticks passed
// over run at the next tick, as they would have.
#include <chrono>
#include <functional>

#include "platform/interrupts.h"

namespace tolmak {

inline constexpr double kTimerTicksPerSecond = 1193182.0 / 65536.0;

// How many of the ticks after the one just delivered would leave the screen as it is; 0 or less
// means the next tick is needed.
using QuietTicks = std::function<int()>;

// Installs the handler and starts the ticks (a running timer just gets the new handler).
void startTickTimer(std::function<void()> handler, QuietTicks quietTicks = {});
// Stops the ticks; when it returns, no handler runs any more.
void stopTickTimer();
bool tickTimerRunning();

// The screen changed: a sleep through quiet ticks ends at the next tick. Any thread may call it;
// a call from the handler itself (its own drawing) changes nothing.
void screenChangedForTicks();

// The tick times of the timer thread: a fixed grid of periods, with quiet ticks passed over and
// delivered together. Kept apart from the thread so that it can be tried with any time.
class TickSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    TickSchedule(Clock::time_point start, Clock::duration period);
    // When the thread wakes for the next ticks, with that many quiet ticks passed over.
    Clock::time_point wakeAt(int quiet) const;
    // A sleep that ended early at `now`: the first tick due at or after it.
    Clock::time_point resumeAt(Clock::time_point now) const;
    // Delivers the ticks due by `at` (a time wakeAt or resumeAt gave) and moves past them: how
    // many there are. Ticks far behind (a stopped process) are not made up for in a burst.
    int deliver(Clock::time_point at, Clock::time_point now);
    Clock::time_point nextTick() const { return next_; }

  private:
    Clock::duration period_;
    Clock::time_point next_;
};

// Clears the interrupt flag for its lifetime and then puts it back as it was.
class InterruptsOff {
  public:
    InterruptsOff() : saved_(clearInterruptFlag()) {}
    ~InterruptsOff() { restoreInterruptFlag(saved_); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

  private:
    ProcessorFlags saved_;
};

// For tests: with manual ticks no thread is started, and deliverTimerTicks runs the installed
// handler the given number of times on the caller's thread (none while interrupts are disabled).
void setManualTimerTicks(bool manual);
void deliverTimerTicks(int count);

}  // namespace tolmak
