#pragma once
// The PC timer tick: a handler called 18.2 times a second on a timer thread of its own, as the
// timer interrupt would call it between any two steps of the program. "Interrupts disabled" holds
// the tick off: while they are disabled no handler runs, and disabling waits for a running one.
#include <functional>

namespace tolmak {

inline constexpr double kTimerTicksPerSecond = 1193182.0 / 65536.0;

// Installs the handler and starts the ticks (a running timer just gets the new handler).
void startTickTimer(std::function<void()> handler);
// Stops the ticks; when it returns, no handler runs any more.
void stopTickTimer();
bool tickTimerRunning();

void disableInterrupts();
void enableInterrupts();
bool interruptsEnabled();

class InterruptsOff {
  public:
    InterruptsOff() { disableInterrupts(); }
    ~InterruptsOff() { enableInterrupts(); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;
};

// For tests: with manual ticks no thread is started, and deliverTimerTicks runs the installed
// handler the given number of times on the caller's thread.
void setManualTimerTicks(bool manual);
void deliverTimerTicks(int count);

}  // namespace tolmak
