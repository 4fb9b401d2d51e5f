#include "platform/tick_timer.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/exit_hooks.h"
#include "platform/interrupts.h"

namespace tolmak {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kHeldOffRetry = std::chrono::milliseconds(1);
// Behind by more than this many ticks, the timer starts afresh instead of catching up.
constexpr int kMostTicksMadeUp = 10;

std::mutex gMutex;
std::condition_variable gChanged;
bool gRunning = false;
bool gStopRequested = false;
bool gManual = false;
// While the thread sleeps through quiet ticks, a screen change ends the sleep.
bool gWatchingScreen = false;
bool gScreenChanged = false;
std::function<void()> gHandler;
QuietTicks gQuietTicks;
std::thread gThread;

void runHandler(std::unique_lock<std::mutex>& lock, int times) {
    auto handler = gHandler;
    lock.unlock();
    if (handler)
        for (int i = 0; i < times; ++i) handler();
    lock.lock();
}

int askQuietTicks(std::unique_lock<std::mutex>& lock) {
    auto quiet = gQuietTicks;
    if (!quiet) return 0;
    lock.unlock();
    const int ticks = quiet();
    lock.lock();
    return std::max(ticks, 0);
}

void timerThread() {
    // Signals belong to the program's own thread, as they did before the timer existed.
    sigset_t all;
    sigfillset(&all);
    allowCrashSignals(all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / kTimerTicksPerSecond));
    TickSchedule schedule(Clock::now(), period);
    int quiet = 0;
    std::unique_lock lock(gMutex);
    while (!gStopRequested) {
        Clock::time_point at = schedule.wakeAt(quiet);
        gChanged.wait_until(lock, at, [] { return gStopRequested || gScreenChanged; });
        if (gStopRequested) break;
        if (gScreenChanged && Clock::now() < at) {
            at = schedule.resumeAt(Clock::now());
            gChanged.wait_until(lock, at, [] { return gStopRequested; });
            if (gStopRequested) break;
        }
        gWatchingScreen = false;
        gScreenChanged = false;
        const int due = schedule.deliver(at, Clock::now());
        // A tick that comes while interrupts are disabled waits for them, as a pending interrupt.
        while (!interruptsEnabled() && !gStopRequested) gChanged.wait_for(lock, kHeldOffRetry);
        if (gStopRequested) break;
        runHandler(lock, due);
        // Watching starts before the question, so that a change while it is answered counts.
        gWatchingScreen = true;
        quiet = askQuietTicks(lock);
        if (quiet == 0) gWatchingScreen = false;
    }
    gWatchingScreen = false;
}

}  // namespace

TickSchedule::TickSchedule(Clock::time_point start, Clock::duration period)
    : period_(period), next_(start + period) {}

TickSchedule::Clock::time_point TickSchedule::wakeAt(int quiet) const {
    return next_ + std::max(quiet, 0) * period_;
}

TickSchedule::Clock::time_point TickSchedule::resumeAt(Clock::time_point now) const {
    if (now <= next_) return next_;
    const auto periods = (now - next_ + period_ - Clock::duration(1)) / period_;
    return next_ + periods * period_;
}

int TickSchedule::deliver(Clock::time_point at, Clock::time_point now) {
    const int due = static_cast<int>((at - next_) / period_) + 1;
    next_ = at + period_;
    if (now > next_ + kMostTicksMadeUp * period_) {
        next_ = now + period_;
        return 1;
    }
    return due;
}

void startTickTimer(std::function<void()> handler, QuietTicks quietTicks) {
    std::unique_lock lock(gMutex);
    gHandler = std::move(handler);
    gQuietTicks = std::move(quietTicks);
    if (gRunning) return;
    gRunning = true;
    gStopRequested = false;
    gWatchingScreen = false;
    gScreenChanged = false;
    if (!gManual) gThread = std::thread(timerThread);
}

void stopTickTimer() {
    std::thread thread;
    {
        std::unique_lock lock(gMutex);
        if (!gRunning) return;
        gStopRequested = true;
        gChanged.notify_all();
        thread = std::move(gThread);
    }
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    std::lock_guard lock(gMutex);
    gRunning = false;
    gHandler = nullptr;
    gQuietTicks = nullptr;
}

bool tickTimerRunning() {
    std::lock_guard lock(gMutex);
    return gRunning;
}

void screenChangedForTicks() {
    std::lock_guard lock(gMutex);
    if (!gWatchingScreen || gScreenChanged) return;
    gScreenChanged = true;
    gChanged.notify_all();
}

void setManualTimerTicks(bool manual) {
    std::lock_guard lock(gMutex);
    gManual = manual;
}

void deliverTimerTicks(int count) {
    std::unique_lock lock(gMutex);
    for (int i = 0; i < count && gRunning && interruptsEnabled(); ++i) runHandler(lock, 1);
}

}  // namespace tolmak
