#include "platform/clock.h"

#include <chrono>

namespace tolmak {

std::uint64_t MonotonicClock::nowNanoseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

namespace {
MonotonicClock gMonotonic;
Clock* gActive = &gMonotonic;
}  // namespace

Clock& activeClock() {
    return *gActive;
}

void setActiveClock(Clock* clock) {
    gActive = clock ? clock : &gMonotonic;
}

}  // namespace tolmak
