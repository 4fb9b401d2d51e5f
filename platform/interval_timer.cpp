#include "platform/interval_timer.h"

#include "platform/clock.h"

namespace tolmak {

namespace {

struct Channel0 {
    bool latched = false;
    std::uint16_t latch = 0;
    bool highNext = false;  // the read flip-flop: low byte first, then high byte
};
Channel0 gChannel;

}  // namespace

std::uint64_t timerInputClocksAt(std::uint64_t ns) {
    constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
    return (ns / kNsPerSecond) * kTimerInputHz + (ns % kNsPerSecond) * kTimerInputHz / kNsPerSecond;
}

std::uint16_t timerCountAt(std::uint64_t ns) {
    // Counting down by 2 from the full count of 65536 (which reads as 0).
    return static_cast<std::uint16_t>(0u - 2u * static_cast<std::uint32_t>(timerInputClocksAt(ns)));
}

double timerStepsToNanoseconds(double steps) {
    return steps / 2.0 * 1e9 / kTimerInputHz;
}

void timerPortWrite(std::uint16_t port, std::uint8_t value) {
    // Only the latch command for channel 0 is used; the program never reprograms the timer.
    if (port == kTimerModePort && (value & 0xF0) == kTimerLatchChannel0 && !gChannel.latched) {
        gChannel.latch = timerCountAt(activeClock().nowNanoseconds());
        gChannel.latched = true;
        gChannel.highNext = false;
    }
}

std::uint8_t timerPortRead(std::uint16_t port) {
    if (port != kTimerChannel0Port) return 0xFF;
    const std::uint16_t count =
        gChannel.latched ? gChannel.latch : timerCountAt(activeClock().nowNanoseconds());
    std::uint8_t byte;
    if (!gChannel.highNext) {
        byte = static_cast<std::uint8_t>(count & 0xFF);
        gChannel.highNext = true;
    } else {
        byte = static_cast<std::uint8_t>(count >> 8);
        gChannel.highNext = false;
        gChannel.latched = false;
    }
    return byte;
}

}  // namespace tolmak
