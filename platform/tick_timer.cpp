#include "platform/tick_timer.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace tolmak {

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
bool gEnabled = true;
bool gInHandler = false;
bool gRunning = false;
bool gStopRequested = false;
bool gManual = false;
std::function<void()> gHandler;
std::thread gThread;

// Runs the handler once, unless interrupts are disabled; then the tick waits as a pending
// interrupt waits for the flag.
void tickOnce(std::unique_lock<std::mutex>& lock) {
    gChanged.wait(lock, [] { return gEnabled || gStopRequested; });
    if (gStopRequested || !gHandler) return;
    gInHandler = true;
    auto handler = gHandler;
    lock.unlock();
    handler();
    lock.lock();
    gInHandler = false;
    gChanged.notify_all();
}

void timerThread() {
    // Signals belong to the program's own thread, as they did before the timer existed.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / kTimerTicksPerSecond));
    auto next = Clock::now() + period;
    std::unique_lock lock(gMutex);
    while (!gStopRequested) {
        if (gChanged.wait_until(lock, next, [] { return gStopRequested; })) break;
        next += period;
        // A tick that fell far behind (a stopped process) is not made up for in a burst.
        if (Clock::now() > next + 10 * period) next = Clock::now() + period;
        tickOnce(lock);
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

void disableInterrupts() {
    std::unique_lock lock(gMutex);
    gChanged.wait(lock, [] { return !gInHandler; });
    gEnabled = false;
}

void enableInterrupts() {
    std::lock_guard lock(gMutex);
    gEnabled = true;
    gChanged.notify_all();
}

bool interruptsEnabled() {
    std::lock_guard lock(gMutex);
    return gEnabled;
}

void setManualTimerTicks(bool manual) {
    std::lock_guard lock(gMutex);
    gManual = manual;
}

void deliverTimerTicks(int count) {
    std::unique_lock lock(gMutex);
    for (int i = 0; i < count && gRunning && gEnabled; ++i) tickOnce(lock);
}

}  // namespace tolmak
