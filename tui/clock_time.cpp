#include "tui/clock_time.h"

namespace tolmak {

namespace {
constexpr std::uint32_t kHalfTicksPerHour = 32771;  // 8003h
constexpr std::uint32_t kHalfTicksPerMinute = 546;
constexpr std::uint32_t kHalfTicksPerSecond = 9;

void putTwoDigits(std::string& text, std::size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
}
}  // namespace

ClockTime clockTimeFromTicks(std::uint32_t ticks, bool withSeconds) {
    const std::uint32_t half = ticks / 2;
    ClockTime t;
    t.hours = static_cast<int>(half / kHalfTicksPerHour);
    const std::uint32_t inHour = half % kHalfTicksPerHour;
    t.minutes = static_cast<int>(inHour / kHalfTicksPerMinute);
    if (withSeconds)
        t.seconds = static_cast<int>((inHour % kHalfTicksPerMinute) / kHalfTicksPerSecond);
    while (t.seconds >= 60) {
        t.seconds -= 60;
        ++t.minutes;
    }
    while (t.minutes >= 60) {
        t.minutes -= 60;
        ++t.hours;
    }
    if (t.hours >= 24) t.hours = 0;
    return t;
}

std::string clockText(std::uint32_t ticks, const ClockFormat& format) {
    std::string text = "00:00:00xm";
    ClockTime t = clockTimeFromTicks(ticks, format.seconds);
    if (format.seconds) putTwoDigits(text, 6, t.seconds);
    putTwoDigits(text, 3, t.minutes);
    if (format.suffixOffset != 0) {
        const char* suffix = "am";
        if (t.hours >= 12) {
            suffix = "pm";
            if (t.hours > 12) t.hours -= 12;
        } else if (t.hours == 0) {
            t.hours = 12;
        }
        const auto at = static_cast<std::size_t>(format.suffixOffset);
        text[at] = suffix[0];
        text[at + 1] = suffix[1];
    }
    putTwoDigits(text, 0, t.hours);
    if (text[0] == '0') text[0] = ' ';
    return text.substr(0, static_cast<std::size_t>(format.length));
}

}  // namespace tolmak
