#include "tui/clock.h"

#include <mutex>
#include <optional>

#include "platform/exit_hooks.h"
#include "platform/text_screen.h"
#include "platform/tick_timer.h"
#include "platform/time_of_day.h"

namespace tolmak {

namespace {

constexpr int kMaxInterval = 255;
constexpr int kDefaultInterval = 9;
// The most ticks the timer may sleep through at once (about two seconds), so that it still looks
// at the screen now and then when the text changes only once a minute.
constexpr int kMostQuietTicks = 36;

ClockSettings gClockSettings;
bool gRunning = false;
int gStartColumn = 0;
int gCountdown = 0;
bool gExitHookRegistered = false;
bool gExiting = false;  // on the way out (maybe in a signal handler): never wait for the grid
std::function<std::uint32_t()> gTickSource = biosTicksSinceMidnight;
// What the last redraw wrote and the tick count it showed (the timer thread's own); empty when
// the last redraw could not write.
std::string gDrawn;
std::uint32_t gDrawnTicks = 0;

bool isTextMode(int mode) {
    return (mode >= 0 && mode <= 3) || mode == 7;
}

// Like the timer interrupt, the tick never waits for the program: when the program is writing
// to the screen at this moment, this redraw is left to the next tick.
bool writeCells(const std::string& text, bool fromTick) {
    const auto attr = static_cast<std::uint8_t>(gClockSettings.attribute);
    std::optional<ScreenAccess> screenHolder;
    if (fromTick)
        screenHolder.emplace(std::try_to_lock);
    else
        screenHolder.emplace();
    ScreenAccess& screen = *screenHolder;
    if (!screen.owns()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        screen.put(gClockSettings.row, gStartColumn + static_cast<int>(i),
                   static_cast<std::uint8_t>(text[i]), attr);
    return true;
}

bool cellsHoldDrawnText() {
    ScreenAccess screen(std::try_to_lock);
    if (!screen.owns()) return false;
    const auto attr = static_cast<std::uint8_t>(gClockSettings.attribute);
    for (std::size_t i = 0; i < gDrawn.size(); ++i) {
        const TextCell cell = screen.cell(gClockSettings.row, gStartColumn + static_cast<int>(i));
        if (cell.ch != static_cast<std::uint8_t>(gDrawn[i]) || cell.attr != attr) return false;
    }
    return true;
}

}  // namespace

void ClockSetup(int hours24, int seconds, int interval, int row, int column, int attribute,
                int direct) {
    if (gRunning) return;
    ClockSettings s;
    s.format.seconds = seconds != 0;
    if (hours24 != 0) {
        s.format.suffixOffset = 0;
        s.format.length = s.format.seconds ? 8 : 5;
    } else {
        s.format.suffixOffset = s.format.seconds ? 8 : 5;
        s.format.length = s.format.seconds ? 10 : 7;
    }
    if (interval >= 256) interval = kMaxInterval;
    if (interval == 0) interval = kDefaultInterval;
    s.interval = interval;
    if (row == 0 && column == 0) {
        row = 1;
        column = 0;
    }
    s.row = row;
    s.column = column;
    s.attribute = attribute & 0xFF;
    s.direct = direct != 0;
    gClockSettings = s;
}

void clockTick() {
    if (--gCountdown != 0) return;
    // The retrace wait of indirect writing has no effect here: there is no snow to avoid.
    gDrawn.clear();
    if (isTextMode(videoMode())) {
        const std::uint32_t ticks = gTickSource();
        const std::string text = clockText(ticks, gClockSettings.format);
        if (writeCells(text, true)) {
            gDrawn = text;
            gDrawnTicks = ticks;
        }
    }
    gCountdown = gClockSettings.interval;
}

int clockQuietTicks() {
    if (gDrawn.empty() || !cellsHoldDrawnText()) return 0;
    // The redraws to come fall on the ticks countdown, countdown + interval, ...
    int quiet = 0;
    for (int ahead = gCountdown; ahead <= kMostQuietTicks; ahead += gClockSettings.interval) {
        if (clockText(gDrawnTicks + static_cast<std::uint32_t>(ahead), gClockSettings.format) !=
            gDrawn)
            return ahead - 1;
        quiet = ahead;
    }
    return quiet;
}

void ClockSwitch(int on) {
    if (on != 0) {
        if (gRunning) return;
        gStartColumn = gClockSettings.column == 0 ? videoColumns() - gClockSettings.format.length
                                                  : gClockSettings.column;
        gCountdown = 1;
        {
            InterruptsOff off;
            gRunning = true;
        }
        gDrawn.clear();
        startTickTimer(clockTick, clockQuietTicks);
        if (!gExitHookRegistered) {
            gExitHookRegistered = true;
            registerExitHook(kExitRankClock, [] {
                gExitHookRegistered = false;
                gExiting = true;
                ClockSwitch(0);
                gExiting = false;
            });
        }
        return;
    }
    if (!gRunning) return;
    stopTickTimer();
    gRunning = false;
    writeCells(std::string(static_cast<std::size_t>(gClockSettings.format.length), ' '), gExiting);
}

ClockSettings clockSettings() {
    return gClockSettings;
}
bool clockRunning() {
    return gRunning;
}
int clockStartColumn() {
    return gStartColumn;
}

void setClockTickSource(std::function<std::uint32_t()> source) {
    gTickSource =
        source ? std::move(source) : std::function<std::uint32_t()>(biosTicksSinceMidnight);
}

void resetClock() {
    ClockSwitch(0);
    gClockSettings = ClockSettings{};
    gTickSource = biosTicksSinceMidnight;
}

}  // namespace tolmak
