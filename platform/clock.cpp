#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace tolmak {

std::uint64_t MonotonicClock::nowNanoseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

namespace {
MonotonicClock gMonotonic;
// Chosen on the program's thread at start-up, read from any thread.
std::atomic<Clock*> gActive{&gMonotonic};
}  // namespace

Clock& activeClock() {
    return *gActive.load(std::memory_order_acquire);
}

void setActiveClock(Clock* clock) {
    gActive.store(clock ? clock : &gMonotonic, std::memory_order_release);
}

}  // namespace tolmak
