#pragma once
// The PC timer tick: a handler called 18.2 times a second on a timer thread of its own, as the
// timer interrupt would call it between any two steps of the program. While the interrupt flag is
// clear (platform/interrupts.h) the tick is held off; it runs once the flag is set again.
#include <functional>

#include "platform/interrupts.h"

namespace tolmak {

inline constexpr double kTimerTicksPerSecond = 1193182.0 / 65536.0;

// Installs the handler and starts the ticks (a running timer just gets the new handler).
void startTickTimer(std::function<void()> handler);
// Stops the ticks; when it returns, no handler runs any more.
void stopTickTimer();
bool tickTimerRunning();

// Clears the interrupt flag for its lifetime and then puts it back as it was.
class InterruptsOff {
  public:
    InterruptsOff() : saved_(saveAndDisableInterrupts()) {}
    ~InterruptsOff() { restoreInterrupts(saved_); }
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
