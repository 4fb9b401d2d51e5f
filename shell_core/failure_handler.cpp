#include "shell_core/failure_handler.h"

#include <cstdio>
#include <exception>
#include <string>

#include "link/line_driver.h"
#include "platform/exit_hooks.h"
#include "shell_core/front_end.h"
#include "shell_core/settings.h"

namespace tolmak {

namespace {

constexpr int kFatalCount = 10;  // the failure that finds more than this many ends the program

std::function<void(int)>& fatalEnd() {
    static std::function<void(int)> end = [](int code) { endProgram(code); };
    return end;
}

}  // namespace

void setFatalEnd(std::function<void(int)> end) {
    fatalEnd() = std::move(end);
}

bool HandleFailure(int number) {
    // Files are owned by their readers and closed as the failure unwinds them.
    if (gShell.ErrorCount > kFatalCount) {
        // No chip is left with its supply or programming voltage on, whatever follows.
        writeIdleLines();
        // The number is printed with the blank that stands for its sign.
        const std::string line =
            "ERROR " + std::string(number >= 0 ? " " : "") + std::to_string(number);
        frontEnd().fatalScreen(line);
        // The terminal is put back first, so the line stays readable after the program ends.
        runExitHooks();
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        fatalEnd()(1);
        return false;
    }
    if (number == kFailureKeyEventNotAvailable) {
        gShell.ExtendedKeysPresent = 0;
        return true;
    }
    if (number == kFailureFileNotFound || number == kFailureInputPastEnd) {
        try {
            WriteSettings();
        } catch (const Failure&) {
            // A settings file that cannot be written is not a new failure of its own here.
        }
    }
    ++gShell.ErrorCount;
    return false;
}

void runGuarded(const std::function<void()>& step) {
    for (;;) {
        int number = 0;
        try {
            step();
            return;
        } catch (const Failure& failure) {
            number = failure.number();
        } catch (const std::exception&) {
            number = kFailureInternal;
        }
        if (!HandleFailure(number)) return;
    }
}

}  // namespace tolmak
