#include "shell/message_box.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/display.h"
#include "platform/time_of_day.h"
#include "shell/key_events.h"
#include "tui/controls.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

bool ProgressOpen = false;

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr auto kWaitStep = std::chrono::milliseconds(10);

WaitMode gWaitMode = WaitMode::ByDisplay;
double gWaited = 0;

bool drawn() {
    return displayKind() != DisplayKind::None;
}

bool isButtonMode(double mode) {
    return mode == kModeEscOnly || mode == kModeContinueExit || mode == kModeOkCancel ||
           mode == kModeOk;
}

// A text written into a row of window 7 replaces what the row held before, so that a shorter
// text leaves nothing of a longer one behind.
void blankWindowRow(int row) {
    const WindowRecord* w = windowRecord(kBoxWindow);
    const int inside = w->right - w->left - 1;
    if (inside <= 0) return;
    printAt(w->top + row - 1, w->left + 1, std::string(static_cast<std::size_t>(inside), ' '),
            WindowPalette.textForeground, WindowPalette.textBackground);
}

void defineButtons(double mode) {
    if (mode == kModeEscOnly) {
        WindowPrint(kBoxWindow, 7, 1, "<ESC>", kPlaceCentred);
        ButtonDefine(kBoxWindow, 1, 0, 9, 9, "", kKeyReceiver);
    } else if (mode == kModeContinueExit) {
        ButtonDefine(kBoxWindow, 1, 1, 7, 8, "Continue", kPushButton);
        ButtonDefine(kBoxWindow, 2, 0, 7, 25, "Exit", kPushButton);
    } else if (mode == kModeOkCancel) {
        ButtonDefine(kBoxWindow, 1, 1, 7, 25, "OK", kPushButton);
        ButtonDefine(kBoxWindow, 2, 0, 7, 11, "Cancel", kPushButton);
    } else {
        ButtonDefine(kBoxWindow, 1, 1, 7, 19, "OK", kPushButton);
    }
}

int runButtons(double mode) {
    const bool twoButtons = mode == kModeContinueExit || mode == kModeOkCancel;
    int focus = 1;
    int result = 0;
    for (;;) {
        ControlRun(focus);
        if (ControlResult(0) != 2) continue;
        switch (ControlResult(2)) {
            case kExitEnter:
                // Only the two-button modes have a button 2 of their own; in the others the
                // record may still hold an earlier dialog's button, and the result stays 0.
                if (twoButtons) result = ButtonState(2) == 1 ? 1 : 0;
                if (mode != kModeEscOnly) return result;
                break;
            case kExitEsc:
                if (mode == kModeEscOnly) return result;
                break;
            case kExitTab:
                if (twoButtons) {
                    ButtonToggle(1);
                    ButtonToggle(2);
                    focus = ButtonState(1) == 1 ? 1 : 2;
                }
                break;
            default:
                break;
        }
    }
}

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
        case kBoxBlank:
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

int MessageBox(int kind, double mode, const std::string& line1, const std::string& line2,
               const std::string& line3) {
    shownMessages().push_back({kind, mode, line1, line2, line3});
    DisableKeyEvents();
    if (!drawn()) {
        if (!isButtonMode(mode)) WaitSeconds(mode);  // returns at once; only counted
        EnableKeyEvents();
        return 0;
    }
    SetWindowColours(kBlack);
    // A line longer than the box's inside (a path in a cause, say) widens the box about its
    // centre, up to the width of the screen, instead of being cut.
    const std::size_t longest = std::max({line1.size(), line2.size(), line3.size()});
    constexpr int kInside = 39, kMargin = 2;
    const int grow = std::max(0, (static_cast<int>(longest) + kMargin - kInside + 1) / 2);
    WindowDefine(kBoxWindow, std::max(1, 20 - grow), std::min(80, 60 + grow), 7, 15, boxTitle(kind),
                 1, kFrameDouble);
    WindowOpen(kBoxWindow);
    WindowPrint(kBoxWindow, 3, 1, line1, kPlaceCentred);
    WindowPrint(kBoxWindow, 4, 1, line2, kPlaceCentred);
    WindowPrint(kBoxWindow, 5, 1, line3, kPlaceCentred);
    int result = 0;
    if (!isButtonMode(mode)) {
        WaitSeconds(mode);
    } else {
        defineButtons(mode);
        result = runButtons(mode);
    }
    WindowClose(kBoxWindow);
    EnableKeyEvents();
    return result;
}

void ProgressBox(const std::string& text, double seconds) {
    shownProgress().push_back(text);
    if (text != "off") {
        if (drawn()) {
            SetWindowColours(kBlack);
            if (!ProgressOpen) {
                WindowDefine(kBoxWindow, 24, 56, 8, 14, "Info", 1, kFrameDouble);
                WindowOpen(kBoxWindow);
            }
            blankWindowRow(3);
            WindowPrint(kBoxWindow, 3, 1, text, kPlaceCentred);
        }
        ProgressOpen = true;
        return;
    }
    WaitSeconds(seconds);
    // Closing a window that is not open would restore a rectangle that was never saved.
    if (ProgressOpen && drawn()) WindowClose(kBoxWindow);
    ProgressOpen = false;
}

void ProgressValue(int value) {
    if (!ProgressOpen || !drawn()) return;
    blankWindowRow(5);
    WindowPrint(kBoxWindow, 5, 1, progressValueText(value), kPlaceCentred);
}

void SetWindowColours(int textColour) {
    WindowColours(kBlack, kLightGrey, textColour, kLightGrey, kBlack, kLightGrey, kLightCyan,
                  kCyan);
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
    ProgressOpen = false;
    gWaitMode = WaitMode::ByDisplay;
    gWaited = 0;
}

}  // namespace tolmak
