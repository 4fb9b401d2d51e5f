#include "fullscreen/text_front_end.h"

#include <algorithm>

#include "fullscreen/box_window.h"
#include "fullscreen/buffer_views.h"
#include "fullscreen/device_chooser.h"
#include "fullscreen/error_list.h"
#include "fullscreen/file_dialogs.h"
#include "fullscreen/main_menu.h"
#include "fullscreen/status_panel.h"
#include "fullscreen/view_state.h"
#include "operations/operation_frame.h"
#include "platform/keyboard_bios.h"
#include "platform/time_of_day.h"
#include "shell_core/message_box.h"
#include "tui/clock.h"
#include "tui/controls.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace tolmak {

namespace {

// A text written into a row of window 7 replaces what the row held before, so that a shorter
// text leaves nothing of a longer one behind.
void blankWindowRow(int row) {
    const WindowRecord* w = windowRecord(kDialogWindow);
    const int inside = w->right - w->left - 1;
    if (inside <= 0) return;
    printAt(w->top + row - 1, w->left + 1, std::string(static_cast<std::size_t>(inside), ' '),
            WindowPalette.textForeground, WindowPalette.textBackground);
}

// The buttons of a box; `shift` is how far a widened box's left edge moved out, so that the
// buttons keep their places on the screen, beneath the centred lines.
void defineButtons(BoxMode mode, int shift) {
    if (mode == kModeEscOnly) {
        WindowPrint(kDialogWindow, 7, 1, "<ESC>", kPlaceCentred);
        ButtonDefine(kDialogWindow, 1, 0, 9, 9 + shift, "", kKeyReceiver);
    } else if (mode == kModeContinueExit) {
        ButtonDefine(kDialogWindow, 1, 1, 7, 8 + shift, "Continue", kPushButton);
        ButtonDefine(kDialogWindow, 2, 0, 7, 25 + shift, "Exit", kPushButton);
    } else if (mode == kModeOkCancel) {
        ButtonDefine(kDialogWindow, 1, 1, 7, 25 + shift, "OK", kPushButton);
        ButtonDefine(kDialogWindow, 2, 0, 7, 11 + shift, "Cancel", kPushButton);
    } else {
        ButtonDefine(kDialogWindow, 1, 1, 7, 19 + shift, "OK", kPushButton);
    }
}

int runButtons(BoxMode mode) {
    const bool twoButtons = isTwoButtonMode(mode);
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

}  // namespace

TextFrontEnd& textFrontEnd() {
    static TextFrontEnd front;
    return front;
}

void SetWindowColours(int textColour) {
    WindowColours(kBlack, kLightGrey, textColour, kLightGrey, kBlack, kLightGrey, kLightCyan,
                  kCyan);
}

int TextFrontEnd::messageBox(int kind, BoxMode mode, const std::string& line1,
                             const std::string& line2, const std::string& line3) {
    SetWindowColours(kBlack);
    // A line longer than the box's inside (a path in a cause, say) widens the box about its
    // centre, up to the width of the screen, instead of being cut.
    const std::size_t longest = std::max({line1.size(), line2.size(), line3.size()});
    constexpr int kInside = 39, kMargin = 2;
    const int grow = std::max(0, (static_cast<int>(longest) + kMargin - kInside + 1) / 2);
    const int left = std::max(1, 20 - grow);
    WindowDefine(kDialogWindow, left, std::min(80, 60 + grow), 7, 15, boxTitle(kind), 1,
                 kFrameDouble);
    WindowOpen(kDialogWindow);
    WindowPrint(kDialogWindow, 3, 1, line1, kPlaceCentred);
    WindowPrint(kDialogWindow, 4, 1, line2, kPlaceCentred);
    WindowPrint(kDialogWindow, 5, 1, line3, kPlaceCentred);
    int result = 0;
    if (!isButtonMode(mode)) {
        WaitSeconds(mode);
    } else {
        defineButtons(mode, 20 - left);
        result = runButtons(mode);
    }
    WindowClose(kDialogWindow);
    return result;
}

void TextFrontEnd::progressBox(const std::string& text, double seconds) {
    if (text != "off") {
        SetWindowColours(kBlack);
        if (!ProgressOpen) {
            WindowDefine(kDialogWindow, 24, 56, 8, 14, "Info", 1, kFrameDouble);
            WindowOpen(kDialogWindow);
        }
        blankWindowRow(kProgressTextRow);
        WindowPrint(kDialogWindow, kProgressTextRow, 1, text, kPlaceCentred);
        progressTotal_ = 0;
        return;
    }
    WaitSeconds(seconds);
    WindowClose(kDialogWindow);
}

void TextFrontEnd::progressValue(int value) {
    blankWindowRow(kProgressValueRow);
    const double elapsed = secondsElapsed(progressStarted_, secondsSinceMidnight());
    WindowPrint(kDialogWindow, kProgressValueRow, 1,
                progressCountText(value, progressTotal_, elapsed), kPlaceCentred);
}

void TextFrontEnd::progressTotal(int total) {
    progressTotal_ = total;
    progressStarted_ = secondsSinceMidnight();
}

bool TextFrontEnd::cancelRequested() {
    constexpr std::uint16_t kEscape = 0x1B;
    const auto word = peekKeyWord();
    if (!word || (*word & 0xFF) != kEscape) return false;
    readKeyWord();
    return true;
}

void TextFrontEnd::bell() {
    ConsolePrint("\a");
}

std::string TextFrontEnd::fileNameDialog(const std::string& title, const std::string& initialText) {
    return text::FileNameDialog(title, initialText);
}

std::string TextFrontEnd::fileListDialog(const std::string& title, const std::string& pattern) {
    return text::FileListDialog(title, pattern);
}

PromptAnswer TextFrontEnd::insertPrompt(const InsertPicture& picture) {
    return text::InsertPrompt(picture);
}

PromptAnswer TextFrontEnd::codeProtectWarning(bool showNextTime) {
    return text::CodeProtectWarning(showNextTime);
}

PromptAnswer TextFrontEnd::otherPartWarning(const std::string& line1, const std::string& line2,
                                            const std::string& line3) {
    return text::OtherPartWarning(line1, line2, line3);
}

bool TextFrontEnd::offerSavedCalibration(const std::string& line1, const std::string&,
                                         const std::string& saved) {
    return MessageBox(kBoxWarning, kModeOkCancel, line1, "saved " + saved,
                      "OK puts it in, Cancel stops") == 0;
}

void TextFrontEnd::errorList(const std::vector<std::string>& lines) {
    text::ErrorList(lines);
}

void TextFrontEnd::deviceChooser(const std::vector<std::string>& names) {
    text::DeviceChooser(names);
}

bool TextFrontEnd::viewsToTop(bool program, bool data) {
    const bool scrolled = (program && gViews.ProgViewTop != 0) || (data && gViews.DataViewTop != 0);
    if (program) gViews.ProgViewTop = 0;
    if (data) gViews.DataViewTop = 0;
    return scrolled;
}

void TextFrontEnd::showProgramView(int mode) {
    text::ShowProgramView(mode);
}

void TextFrontEnd::showDataView() {
    text::ShowDataView();
}

void TextFrontEnd::statusPanel() {
    text::StatusPanel();
}

void TextFrontEnd::deviceMadeCurrent(const std::string& name, bool hasData, bool showName) {
    setDataMenuEntries(hasData);
    if (showName) showDeviceOnTopLine(name);
}

void TextFrontEnd::fatalScreen(const std::string& line) {
    ClockSwitch(false);
    ClearScreen(kLightGrey, kBlack);
    ConsolePrint(line);
}

}  // namespace tolmak
