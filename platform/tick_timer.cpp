#include "platform/tick_timer.h"

#include <pthread.h>

#include <chrono>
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

std::mutex gMutex;
std::condition_variable gChanged;
bool gRunning = false;
bool gStopRequested = false;
bool gManual = false;
std::function<void()> gHandler;
std::thread gThread;

void runHandler(std::unique_lock<std::mutex>& lock) {
    auto handler = gHandler;
    lock.unlock();
    if (handler) handler();
    lock.lock();
}

void timerThread() {
    // Signals belong to the program's own thread, as they did before the timer existed.
    sigset_t all;
    sigfillset(&all);
    allowCrashSignals(all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / kTimerTicksPerSecond));
    auto next = Clock::now() + period;
    std::unique_lock lock(gMutex);
    while (!gStopRequested) {
        if (gChanged.wait_until(lock, next, [] { return gStopRequested; })) break;
        next += period;
        // Ticks that fell far behind (a stopped process) are not made up for in a burst.
        if (Clock::now() > next + 10 * period) next = Clock::now() + period;
        // A tick that comes while interrupts are disabled waits for them, as a pending interrupt.
        while (!interruptsEnabled() && !gStopRequested) gChanged.wait_for(lock, kHeldOffRetry);
        if (gStopRequested) break;
        runHandler(lock);
    }
}

}  // namespace

void startTickTimer(std::function<void()> handler) {
    std::unique_lock lock(gMutex);
    gHandler = std::move(handler);
    if (gRunning) return;
    gRunning = true;
    gStopRequested = false;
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
}

bool tickTimerRunning() {
    std::lock_guard lock(gMutex);
    return gRunning;
}

void setManualTimerTicks(bool manual) {
    std::lock_guard lock(gMutex);
    gManual = manual;
}

void deliverTimerTicks(int count) {
    std::unique_lock lock(gMutex);
    for (int i = 0; i < count && gRunning && interruptsEnabled(); ++i) runHandler(lock);
}

}  // namespace tolmak
