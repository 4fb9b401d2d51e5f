#include "shell_core/message_box.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/display.h"
#include "platform/time_of_day.h"
#include "shell_core/front_end.h"
#include "shell_core/key_events.h"

namespace tolmak {

bool ProgressOpen = false;

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr auto kWaitStep = std::chrono::milliseconds(10);

WaitMode gWaitMode = WaitMode::ByDisplay;
double gWaited = 0;

bool realWaits() {
    switch (gWaitMode) {
        case WaitMode::Real:
            return true;
        case WaitMode::Skip:
            return false;
        case WaitMode::ByDisplay:
            break;
    }
    return displayKind() == DisplayKind::Terminal;
}

}  // namespace

bool isButtonMode(BoxMode mode) {
    return mode == kModeEscOnly || mode == kModeContinueExit || mode == kModeOkCancel ||
           mode == kModeOk;
}

bool isTwoButtonMode(BoxMode mode) {
    return mode == kModeContinueExit || mode == kModeOkCancel;
}

std::string boxTitle(int kind) {
    switch (kind) {
        case kBoxMessage:
            return "Message ";
        case kBoxError:
            return "Error ";
        case kBoxWarning:
            return "Warning ";
        case kBoxInfo:
            return "Info ";
        case kBoxInformation:
            return "Information ";
        case kBoxAbout:
            return "About ";
        case kBoxBlankTitle:
            return " ";
        default:
            return "";
    }
}

std::string progressValueText(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

double secondsElapsed(double startSeconds, double nowSeconds) {
    double elapsed = nowSeconds - startSeconds;
    if (elapsed < 0) elapsed += kSecondsPerDay;
    return elapsed;
}

std::vector<ShownMessage>& shownMessages() {
    static std::vector<ShownMessage> log;
    return log;
}

std::vector<std::string>& shownProgress() {
    static std::vector<std::string> log;
    return log;
}

int MessageBox(int kind, BoxMode mode, const std::string& line1, const std::string& line2,
               const std::string& line3) {
    shownMessages().push_back({kind, mode, line1, line2, line3});
    KeyEventsOff keysOff;
    return frontEnd().messageBox(kind, mode, line1, line2, line3);
}

bool hasHint(const BoxText& hint) {
    return !hint.line1.empty() || !hint.line2.empty() || !hint.line3.empty();
}

void ShowFailure(const FailureReport& report) {
    shownMessages().push_back({report.kind, report.mode, report.title, "", report.line3});
    if (hasHint(report.hint)) {
        const BoxText& h = report.hint;
        shownMessages().push_back({h.kind, h.mode, h.line1, h.line2, h.line3});
    }
    KeyEventsOff keysOff;
    frontEnd().failureBox(report);
}

int GivenValueBox(BoxMode mode, const std::string& line1, const std::string& line2,
                  const std::string& line3) {
    shownMessages().push_back({kBoxInfo, mode, line1, line2, line3});
    KeyEventsOff keysOff;
    return frontEnd().givenValueBox(mode, line1, line2, line3);
}

void ProgressBox(const std::string& text, double seconds) {
    shownProgress().push_back(text);
    if (text != "off") {
        frontEnd().progressBox(text, seconds);
        ProgressOpen = true;
        return;
    }
    // "off" only closes a box that is open; its hold is the front end's to take.
    if (ProgressOpen) {
        frontEnd().progressBox(text, seconds);
    } else {
        WaitSeconds(seconds);
    }
    ProgressOpen = false;
}

void ProgressTotal(int total) {
    if (!ProgressOpen) return;
    frontEnd().progressTotal(total);
}

bool CancelRequested() {
    return frontEnd().cancelRequested();
}

std::string progressCountText(int value, int total, double elapsedSeconds) {
    if (total <= 0) return progressValueText(value);
    std::string text = progressValueText(value) + " of " + progressValueText(total);
    constexpr double kPaceKnownAfter = 1.0;
    if (value > 0 && value < total && elapsedSeconds >= kPaceKnownAfter) {
        const double left = elapsedSeconds * (total - value) / value;
        text += ", " + std::to_string(static_cast<long>(std::ceil(left))) + " s left";
    }
    return text;
}

void ProgressValue(int value) {
    if (!ProgressOpen) return;
    frontEnd().progressValue(value);
}

void WaitSeconds(double seconds) {
    if (!(seconds > 0)) return;
    gWaited += seconds;
    if (!realWaits()) return;
    const double start = secondsSinceMidnight();
    while (secondsElapsed(start, secondsSinceMidnight()) < seconds)
        std::this_thread::sleep_for(kWaitStep);
}

void setWaitMode(WaitMode mode) {
    gWaitMode = mode;
}
double waitedSeconds() {
    return gWaited;
}

void resetBoxes() {
    shownMessages().clear();
    shownProgress().clear();
    recordingFrontEnd().clear();
    ProgressOpen = false;
    gWaitMode = WaitMode::ByDisplay;
    gWaited = 0;
}

}  // namespace tolmak
