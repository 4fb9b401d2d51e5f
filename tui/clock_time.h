#pragma once
// The clock's time computation from the BIOS tick count, kept apart from the timer so that it can
// be called directly.
#include <cstdint>
#include <string>

namespace tolmak {

struct ClockFormat {
    int suffixOffset = 8;  // 0 none (24-hour), 5 after hh:mm, 8 after hh:mm:ss
    int length = 10;       // 5, 7, 8 or 10
    bool seconds = true;
};

struct ClockTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// Hours, minutes and (when wanted) seconds from ticks since midnight, with the carries that the
// tick arithmetic needs: half the count divided by 32771 gives hours, the rest by 546 minutes,
// that rest by 9 seconds.
ClockTime clockTimeFromTicks(std::uint32_t ticks, bool withSeconds);

// The characters the clock shows for the tick count in the format.
std::string clockText(std::uint32_t ticks, const ClockFormat& format);

}  // namespace tolmak
